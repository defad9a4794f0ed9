/*
 * Hands out frames one at a time from either a sorted list of files or an open video, behind the
 * same calls. Open decides which of the two it is and sets the count; Next and Skip then branch on
 * that choice. Both advance one shared position, which is the index into the file list, the number
 * in a video frame's name and the total that the note on short videos compares with the declared
 * count.
 */
#include "frames/frame_sequence.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include <opencv2/videoio/registry.hpp>

#include "frames/natural_order.h"

namespace mvtool {
namespace {

namespace fs = std::filesystem;

bool HasPictureExtension(const fs::path &path)
{
    static const char *const extensions[] = {".png", ".jpg", ".jpeg", ".ppm", ".pgm", ".pnm",
                                             ".bmp", ".tif", ".tiff", ".webp"};
    // Lowercased before the lookup, so A.JPG matches ".jpg". The lambda takes unsigned char
    // because std::tolower is undefined for negative values other than EOF.
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(std::begin(extensions), std::end(extensions), extension) != std::end(extensions);
}

std::vector<std::string> ListFiles(const std::string &folder, bool picturesOnly)
{
    std::vector<fs::path> files;
    std::error_code failure;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder, failure)) {
        const fs::path &path = entry.path();
        const std::string name = path.filename().string();
        // is_regular_file follows symbolic links, so a link to a picture is listed, while
        // subfolders are passed over.
        if (!entry.is_regular_file(failure) || name.empty() || name[0] == '.') {
            continue;
        }
        if (!picturesOnly || HasPictureExtension(path)) {
            files.push_back(path);
        }
    }
    // All in one folder: their names alone decide.
    std::sort(files.begin(), files.end(), [](const fs::path &a, const fs::path &b) {
        return NaturalLess(a.filename().string(), b.filename().string());
    });
    std::vector<std::string> paths;
    for (const fs::path &file : files) {
        paths.push_back(file.string());
    }
    return paths;
}

} // namespace

std::vector<std::string> ListPictureFiles(const std::string &folder)
{
    return ListFiles(folder, true);
}

std::unique_ptr<FrameSequence> FrameSequence::Open(const std::string &path, const RawLayout *raw, std::string *error)
{
    // The constructor is private, which std::make_unique could not call.
    std::unique_ptr<FrameSequence> sequence(new FrameSequence());
    std::error_code failure;
    if (fs::is_directory(path, failure)) {
        // Raw frames have no telling extension, so with a layout every visible regular file is
        // taken. A folder with no match still opens, with a count of 0, and the first Next reports
        // the end.
        sequence->files_ = ListFiles(path, raw == nullptr);
        sequence->count_ = static_cast<int>(sequence->files_.size());
        if (raw != nullptr) {
            sequence->raw_ = true;
            // The layout is copied, so the caller's object need not outlive this call.
            sequence->rawLayout_ = *raw;
        }
        return sequence;
    }
    if (!fs::is_regular_file(path, failure)) {
        *error = "cannot read the sequence " + path + ": no such folder or file";
        return nullptr;
    }
    if (raw != nullptr) {
        *error = "--raw reads a folder of raw frames, not a video: " + path;
        return nullptr;
    }
    // FFmpeg reads video files. Letting OpenCV probe every backend also tries
    // camera plugins, which is slow and leaks inside their libraries.
    const int backend = cv::videoio_registry::hasBackend(cv::CAP_FFMPEG) ? cv::CAP_FFMPEG : cv::CAP_ANY;
    if (!sequence->video_.open(path, backend) || !sequence->video_.isOpened()) {
        *error = "cannot open " + path + " as a video";
        return nullptr;
    }
    sequence->isVideo_ = true;
    // A negative count from the container becomes 0, the value for unknown.
    sequence->count_ = std::max(0, static_cast<int>(sequence->video_.get(cv::CAP_PROP_FRAME_COUNT)));
    return sequence;
}

bool FrameSequence::Next(cv::Mat *frame, std::string *name, std::string *error)
{
    error->clear();
    if (isVideo_) {
        // A new Mat for each call: assigning a Mat shares its pixels, so with a reused buffer the
        // next read could overwrite a frame the caller still holds.
        cv::Mat decoded;
        if (!video_.read(decoded) || decoded.empty()) {
            // The error stays empty, so a read that fails partway looks like the end of the video;
            // ShortVideoNote lets the caller tell the difference by the count.
            return false;
        }
        *frame = decoded.channels() == 3 ? decoded : cv::Mat();
        if (frame->empty()) {
            *error = "video frame " + std::to_string(next_) + " is not a colour frame";
            return false;
        }
        *name = "video frame " + std::to_string(next_);
        ++next_;
        return true;
    }
    if (next_ >= static_cast<int>(files_.size())) {
        return false;
    }
    // The position moves before loading, so after a file that fails to load the next call goes on
    // to the following one.
    const std::string &file = files_[next_++];
    *name = file;
    return LoadFrame(file, raw_ ? &rawLayout_ : nullptr, frame, error);
}

bool FrameSequence::Skip()
{
    if (isVideo_) {
        // grab advances the video without handing over a picture, and counting it keeps later
        // frame numbers right: after two skips Next names its frame "video frame 2".
        if (!video_.grab()) {
            return false;
        }
        ++next_;
        return true;
    }
    if (next_ >= static_cast<int>(files_.size())) {
        return false;
    }
    // The file itself is not opened, so a missing or damaged one is passed over without an error.
    ++next_;
    return true;
}

std::string FrameSequence::ShortVideoNote() const
{
    // An unknown count of 0 can never exceed next_, so it gives no note. With 300 declared and 297
    // passed, skipped frames included, the note names both numbers.
    if (!isVideo_ || next_ >= count_) {
        return "";
    }
    return "the video ended after " + std::to_string(next_) + " frames; its container declares " +
           std::to_string(count_);
}

} // namespace mvtool
