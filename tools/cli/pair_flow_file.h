// Which flow file belongs to a pair: its ground truth (--truth) or the flow
// its refinement starts from (--init-flow).
#ifndef MV_TOOLS_PAIR_FLOW_FILE_H
#define MV_TOOLS_PAIR_FLOW_FILE_H

#include <string>

namespace mvtool {

// `given` as given on the command line: a file stands for every pair; a
// folder holds one file per pair, named after the pair's first frame with
// its extension replaced: `.flo` (frames/frame_0007.png ->
// GIVEN/frame_0007.flo, the way Middlebury and Sintel name their flows), or
// else a KITTI flow: GIVEN/frame_0007.png as KITTI names them, or
// GIVEN/frame_0007_kitti.png as this tool does. A name without a file of any
// of these gives the .flo path, which the reader then reports missing.
std::string PairFlowFile(const std::string &given, const std::string &firstFrame);

} // namespace mvtool

#endif
