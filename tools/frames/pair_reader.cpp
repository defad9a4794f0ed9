/*
 * Reads chosen pairs in one forward pass over a sequence. `position_` must grow by one for each
 * frame read or skipped, since the skipping, the held frame and the reported length all rest on
 * it.
 */
#include "frames/pair_reader.h"

#include <limits>

namespace mvtool {

PairReader::PairReader(FrameSequence *sequence, const PairRange &range) : sequence_(sequence), range_(range) {}

bool PairReader::Read(cv::Mat *frame, std::string *name, std::string *error)
{
    if (!sequence_->Next(frame, name, error)) {
        ended_ = error->empty();
        return false;
    }
    ++position_;
    return true;
}

bool PairReader::Next(FramePair *pair, std::string *error)
{
    error->clear();
    if (range_.count > 0 && given_ >= range_.count) {
        return false;
    }
    const long long first = range_.FirstFrameOf(given_);
    if (first >= std::numeric_limits<int>::max()) {
        ended_ = true;   // past any frame a sequence can count
        return false;
    }
    // With step 1, pair 0 reads frames 0 and 1 and holds 1, where pair 1 starts. With step 3 the
    // next pair starts at 3, so frame 2 is skipped.
    if (first == heldIndex_) {
        pair->first = held_;
        pair->firstName = heldName_;
    } else {
        while (position_ < first) {
            if (!sequence_->Skip()) {
                ended_ = true;
                return false;
            }
            ++position_;
        }
        if (!Read(&pair->first, &pair->firstName, error)) {
            return false;
        }
    }
    if (!Read(&pair->second, &pair->secondName, error)) {
        return false;
    }
    pair->index = static_cast<int>(first);
    // Shares pixels with `pair->second`: a caller writing into them would change the next pair's
    // first frame.
    held_ = pair->second;
    heldName_ = pair->secondName;
    heldIndex_ = position_ - 1;
    ++given_;
    return true;
}

} // namespace mvtool
