// Consecutive frames from a folder of pictures (sorted by name) or a video.
#ifndef MV_TOOLS_FRAME_SEQUENCE_H
#define MV_TOOLS_FRAME_SEQUENCE_H

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "frame_loader.h"

namespace mvtool {

class FrameSequence {
public:
    // A folder yields its picture files (or, with `raw`, all its regular files
    // but hidden ones) in name order; anything else is opened as a video.
    static std::unique_ptr<FrameSequence> Open(const std::string &path, const RawLayout *raw, std::string *error);

    // The next frame as LoadFrame gives it, with a name for messages. False at
    // the end (error left empty) or on a failure (error set).
    bool Next(cv::Mat *frame, std::string *name, std::string *error);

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

// The picture files of a folder, by extension (case-insensitive), sorted by name.
std::vector<std::string> ListPictureFiles(const std::string &folder);

} // namespace mvtool

#endif
