/*
 * Does the integer arithmetic of a pair range: it tests whether a pair belongs to it, counts the
 * pairs a known number of frames gives, parses its numbers and explains an empty result. Division
 * by `step` needs it to be at least 1.
 */
#include "frames/pair_range.h"

namespace mvtool {

bool PairRange::Chooses(long long k) const
{
    if (k < start || (k - start) % step != 0) {
        return false;
    }
    return count == 0 || (k - start) / step < count;
}

int PairRange::PairsIn(int frames) const
{
    const long long pairs = frames - 1LL;   // pair k needs frame k + 1
    if (pairs <= start) {
        return 0;
    }
    // Rounds up: 10 frames make 9 pairs, and start 1 with step 3 gives (9 - 1 + 2) / 3 = 3, the
    // pairs 1, 4 and 7.
    const long long chosen = (pairs - start + step - 1) / step;
    return static_cast<int>(count > 0 && count < chosen ? count : chosen);
}

bool ParsePairNumber(const std::string &text, bool positive, int *value)
{
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const long long parsed = std::stoll(text);
    if (parsed > MAX_PAIR_NUMBER || (positive && parsed == 0)) {
        return false;
    }
    *value = static_cast<int>(parsed);
    return true;
}

std::string NoPairText(const PairRange &range, const std::string &sequence, int frames)
{
    if (frames == 0) {
        return sequence + " holds no frame";
    }
    if (frames == 1) {
        return sequence + " holds a single frame; a pair needs two";
    }
    return "--start " + std::to_string(range.start) + " is past the last pair of " + sequence + ": its " +
           std::to_string(frames) + " frames make pairs 0 to " + std::to_string(frames - 2);
}

} // namespace mvtool
