// Which ground-truth file belongs to a pair.
#ifndef MV_TOOLS_TRUTH_FILE_H
#define MV_TOOLS_TRUTH_FILE_H

#include <string>

namespace mvtool {

// `truth` as given with --truth: a .flo file stands for every pair; a folder
// holds one file per pair, named after the pair's first frame with its
// extension replaced by .flo (frames/frame_0007.png -> TRUTH/frame_0007.flo),
// the way Middlebury and Sintel name their flows.
std::string TruthFileFor(const std::string &truth, const std::string &firstFrame);

} // namespace mvtool

#endif
