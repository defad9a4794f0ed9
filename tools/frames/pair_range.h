// Which pairs of a sequence a run computes: --start, --count and --step.
#ifndef MV_TOOLS_PAIR_RANGE_H
#define MV_TOOLS_PAIR_RANGE_H

#include <string>

namespace mvtool {

// Pair k of a sequence runs frame k to frame k + 1, k counted from 0 in the
// sequence's order. A range chooses the pairs start, start + step,
// start + 2 step, ... for as long as both frames exist, at most `count` of
// them (0: no limit).
struct PairRange {
    int start = 0;
    int count = 0;
    int step = 1;

    // The first frame of the n-th chosen pair (n from 0).
    long long FirstFrameOf(int n) const { return start + static_cast<long long>(n) * step; }

    // Whether pair k is chosen, leaving the sequence's length aside.
    bool Chooses(long long k) const;

    // How many pairs a sequence of `frames` frames gives.
    int PairsIn(int frames) const;
};

// The largest value --start, --count and --step take.
constexpr int MAX_PAIR_NUMBER = 1000000000;

// Parses a decimal number of digits alone (no sign, no spaces) up to
// MAX_PAIR_NUMBER; `positive` refuses 0 too. False when it is not one.
bool ParsePairNumber(const std::string &text, bool positive, int *value);

// Why a sequence of `frames` frames, named `sequence`, gives no pair under
// `range`: it holds no frame or a single one, or the range starts past its
// last pair.
std::string NoPairText(const PairRange &range, const std::string &sequence, int frames);

} // namespace mvtool

#endif
