// Consecutive frames from a folder of pictures (in natural name order) or a video.
#ifndef MV_TOOLS_FRAME_SEQUENCE_H
#define MV_TOOLS_FRAME_SEQUENCE_H

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "frames/frame_loader.h"

namespace mvtool {

class FrameSequence {
public:
    // A folder yields its picture files (or, with `raw`, all its regular files
    // but hidden ones) in natural name order (NaturalLess: frame_2 before
    // frame_10); anything else is opened as a video.
    static std::unique_ptr<FrameSequence> Open(const std::string &path, const RawLayout *raw, std::string *error);

    // The next frame as LoadFrame gives it, with a name for messages. False at
    // the end (error left empty) or on a failure (error set).
    bool Next(cv::Mat *frame, std::string *name, std::string *error);

    // Passes over the next frame without loading it (a video's is decoded
    // but not converted). False at the end, as Next.
    bool Skip();

    // A folder's files in the order they come; empty for a video.
    const std::vector<std::string> &Files() const { return files_; }
    bool IsVideo() const { return isVideo_; }

    // Frames in the sequence; for a video the container's count, which may be
    // only an estimate (0: unknown).
    int Count() const { return count_; }

    // After Next has returned false without an error: a note when a video
    // ended before the frame count its container declares, else empty.
    std::string ShortVideoNote() const;

private:
    FrameSequence() = default;

    std::vector<std::string> files_;
    bool raw_ = false;
    RawLayout rawLayout_;
    cv::VideoCapture video_;
    bool isVideo_ = false;
    int next_ = 0;
    int count_ = 0;
};

// The picture files of a folder, by extension (case-insensitive), in natural
// name order.
std::vector<std::string> ListPictureFiles(const std::string &folder);

} // namespace mvtool

#endif
