#include "frames/frame_loader.h"

#include <fstream>
#include <new>
#include <sys/stat.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "frames/decoder_messages.h"
#include "frames/picture_end.h"
#include "frames/picture_header.h"

namespace mvtool {
namespace {

std::string SizeText(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// A frame must be a regular file; says what else it is otherwise.
bool CheckIsFile(const std::string &path, struct stat *info, std::string *error)
{
    if (stat(path.c_str(), info) != 0) {
        *error = "cannot read " + path + ": no such file";
        return false;
    }
    if (S_ISDIR(info->st_mode)) {
        *error = "cannot read " + path + ": a directory";
        return false;
    }
    if (!S_ISREG(info->st_mode)) {
        *error = "cannot read " + path + ": not a regular file";
        return false;
    }
    return true;
}

// `how` says where the size comes from: "declares" (a header) or "decodes
// to" (a picture whose header is not read ahead).
bool CheckPixels(const std::string &path, int64_t width, int64_t height, const char *how, std::string *error)
{
    // Divides rather than multiplies: declared sizes may be up to 2^32 each.
    if (height <= 0 || width <= MAX_FRAME_PIXELS / height) {
        return true;
    }
    *error = path + " " + how + " " + std::to_string(width) + "x" + std::to_string(height) +
             " pixels, more than a frame may have (" + std::to_string(MAX_FRAME_PIXELS / 1000000) + " megapixels)";
    return false;
}

// cv::imread with the decoder's messages kept from the terminal and handed
// back in `messages`. An exception is an error like any other.
bool DecodeQuietly(const std::string &path, cv::Mat *picture, std::vector<std::string> *messages,
                   std::string *error)
{
    DecoderMessages capture;
    try {
        *picture = cv::imread(path, cv::IMREAD_COLOR);
    } catch (const cv::Exception &failure) {
        *error = "cannot decode " + path + ": " + failure.err;
    } catch (const std::bad_alloc &) {
        *error = "cannot decode " + path + ": out of memory";
    }
    *messages = capture.Take();
    return error->empty();
}

bool LoadRawFrame(const std::string &path, off_t fileBytes, const RawLayout &raw, cv::Mat *frame,
                  std::string *error)
{
    const int channels = raw.format == RawFormat::Rgb ? 3 : 1;
    const size_t expected = static_cast<size_t>(raw.width) * static_cast<size_t>(raw.height) * channels;
    if (!CheckPixels(path, raw.width, raw.height, "declares", error)) {
        return false;
    }
    // Only a file of the right length is read.
    if (static_cast<uintmax_t>(fileBytes) != expected) {
        *error = "raw frame " + path + " has " + std::to_string(fileBytes) + " bytes; " +
                 SizeText(raw.width, raw.height) + (channels == 3 ? " rgb" : " gray") + " takes " +
                 std::to_string(expected);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(expected);
    in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(expected));
    if (static_cast<size_t>(in.gcount()) != expected) {
        *error = "cannot read " + path;
        return false;
    }
    cv::Mat wrapped(raw.height, raw.width, channels == 3 ? CV_8UC3 : CV_8UC1, bytes.data());
    if (channels == 3) {
        cv::cvtColor(wrapped, *frame, cv::COLOR_RGB2BGR);
    } else {
        *frame = wrapped.clone();
    }
    return true;
}

} // namespace

ModelGeometry GeometryOf(Model model)
{
    return model == Model::Fov ? ModelGeometry{768, 576, 3} : ModelGeometry{1472, 1120, 1};
}

const char *ModelName(Model model)
{
    return model == Model::Fov ? "fov" : "qbhd";
}

bool LoadFrame(const std::string &path, const RawLayout *raw, cv::Mat *frame, std::string *error)
{
    struct stat info;
    if (!CheckIsFile(path, &info, error)) {
        return false;
    }
    if (raw != nullptr) {
        return LoadRawFrame(path, info.st_size, *raw, frame, error);
    }
    // The common formats' headers are read here; the others' size is known
    // once decoded, and checked then, before any further copy is made.
    DeclaredSize declared;
    if (ReadDeclaredSize(path, &declared) && !CheckPixels(path, declared.width, declared.height, "declares", error)) {
        return false;
    }
    const PictureFormat format = PictureFormatOf(path);
    std::string cutShort;
    if (!CheckPictureEnd(path, format, &cutShort)) {
        *error = "cannot decode " + path + ": " + cutShort;
        return false;
    }
    cv::Mat picture;
    std::vector<std::string> messages;
    error->clear();
    if (!DecodeQuietly(path, &picture, &messages, error)) {
        return false;
    }
    if (picture.empty()) {
        *error = "cannot decode " + path +
                 (messages.empty() ? " as a picture (for headerless frames use --raw WxH)"
                                   : " as a picture: " + FirstMessage(messages));
        return false;
    }
    // The JPEG decoder warns only about damaged data, which it has filled or
    // guessed (libpng also warns about harmless metadata, such as a colour
    // profile it finds odd, and a PNG's damage is an error anyway).
    if (format == PictureFormat::Jpeg && !messages.empty()) {
        *error = "cannot decode " + path + ": its data is damaged (the decoder says: " + FirstMessage(messages) + ")";
        return false;
    }
    if (!CheckPixels(path, picture.cols, picture.rows, "decodes to", error)) {
        return false;
    }
    *frame = picture;
    return true;
}

bool CheckSameSize(const cv::Mat &first, const cv::Mat &second, const std::string &firstName,
                   const std::string &secondName, std::string *error)
{
    if (first.cols == second.cols && first.rows == second.rows) {
        return true;
    }
    *error = "frames differ in size: " + firstName + " is " + SizeText(first.cols, first.rows) + ", " +
             secondName + " is " + SizeText(second.cols, second.rows);
    return false;
}

bool ConvertForModel(const cv::Mat &frame, Model model, bool resize, std::vector<uint8_t> *bytes,
                     bool *resized, std::string *error)
{
    const ModelGeometry geometry = GeometryOf(model);
    *resized = false;
    cv::Mat sized = frame;
    if (frame.cols != geometry.width || frame.rows != geometry.height) {
        if (!resize) {
            *error = "frame is " + SizeText(frame.cols, frame.rows) + ", the " + ModelName(model) +
                     " model takes " + SizeText(geometry.width, geometry.height) + " (--resize scales it)";
            return false;
        }
        // Area averaging keeps detail when shrinking; it would blur enlargements.
        const bool shrinking = frame.cols >= geometry.width && frame.rows >= geometry.height;
        cv::resize(frame, sized, cv::Size(geometry.width, geometry.height), 0, 0,
                   shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
        *resized = true;
    }

    cv::Mat converted;
    if (geometry.channels == 3) {
        cv::cvtColor(sized, converted, sized.channels() == 1 ? cv::COLOR_GRAY2RGB : cv::COLOR_BGR2RGB);
    } else if (sized.channels() == 3) {
        cv::cvtColor(sized, converted, cv::COLOR_BGR2GRAY);
    } else {
        converted = sized;
    }
    if (!converted.isContinuous()) {
        converted = converted.clone();
    }
    const uint8_t *begin = converted.ptr<uint8_t>(0);
    bytes->assign(begin, begin + converted.total() * converted.elemSize());
    return true;
}

} // namespace mvtool
