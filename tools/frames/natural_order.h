// Natural order of names: runs of digits compare as numbers, so frame_2 comes
// before frame_10.
#ifndef MV_TOOLS_NATURAL_ORDER_H
#define MV_TOOLS_NATURAL_ORDER_H

#include <string>

namespace mvtool {

// Compares `a` and `b` piece by piece. A run of ASCII digits is one piece and
// compares by its value (any length, no overflow); other bytes compare one by
// one as unsigned bytes (so case matters: "B" before "a"). A run of digits
// against another byte compares as a digit would. A name that is a start of
// the other comes first. Names equal in every value differ only in leading
// zeros; at the first run where they do, fewer zeros come first ("f1" before
// "f01"). A strict weak order, total on distinct names, for std::sort.
bool NaturalLess(const std::string &a, const std::string &b);

} // namespace mvtool

#endif
