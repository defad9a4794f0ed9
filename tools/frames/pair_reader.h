// The pairs a range chooses, read from a sequence; frames no chosen pair
// needs are passed over without being loaded.
#ifndef MV_TOOLS_PAIR_READER_H
#define MV_TOOLS_PAIR_READER_H

#include <string>

#include <opencv2/core.hpp>

#include "frames/frame_sequence.h"
#include "frames/pair_range.h"

namespace mvtool {

struct FramePair {
    int index = 0;   // the pair's number: the position of its first frame
    cv::Mat first;
    cv::Mat second;
    std::string firstName;    // as FrameSequence::Next names them, for messages
    std::string secondName;
};

class PairReader {
public:
    // `sequence` must outlive the reader and be read by it alone.
    PairReader(FrameSequence *sequence, const PairRange &range);

    // The next chosen pair. False at the end (error left empty) or on a
    // failure (error set). A frame shared by two chosen pairs is read once.
    bool Next(FramePair *pair, std::string *error);

    // Frames passed so far, read or skipped: after the end of a sequence
    // shorter than the range, its length.
    int FramesPassed() const { return position_; }

    // Whether Next stopped at the end of the sequence, rather than after the
    // range's last pair or on a failure.
    bool ReachedEnd() const { return ended_; }

private:
    // Loads frame `position_` and moves on. False at the end or on a failure.
    bool Read(cv::Mat *frame, std::string *name, std::string *error);

    FrameSequence *sequence_;
    PairRange range_;
    int position_ = 0;    // the frame the sequence yields next
    int given_ = 0;       // pairs handed out
    int heldIndex_ = -1;  // the last frame read, kept for the next pair
    bool ended_ = false;
    cv::Mat held_;
    std::string heldName_;
};

} // namespace mvtool

#endif
