// The tool's output files of one flow: PREFIX.flo and PREFIX.png, or one of them.
#ifndef MV_TOOLS_FLOW_OUTPUT_H
#define MV_TOOLS_FLOW_OUTPUT_H

#include <string>

#include "flow/flow_field.h"

namespace mvtool {

// The flow file's format (--format): Middlebury's PREFIX.flo or KITTI's
// 16-bit PNG, PREFIX_kitti.png (PREFIX.png is the picture).
enum class FlowFormat { Flo, Kitti };

// Which of the two files to write (--no-flo, --no-png); neither only when
// the run writes arrows.
struct OutputSelection {
    bool flo = true;    // the flow file, in `format`
    bool png = true;    // the colour picture
    FlowFormat format = FlowFormat::Flo;
};

// PREFIX.flo or PREFIX_kitti.png.
std::string FlowFilePath(const std::string &prefix, const OutputSelection &outputs);

// Creates the folder of `prefix` when needed, then writes the selected files:
// the flow file and the colour picture (normalised by `maxFlow`, or by the
// flow's own maximum when it is 0; not even made without `png`), with the
// colour key in its corner when `drawKey` is set. Each is written under a
// temporary name and renamed when all are complete; on a failure none is
// left. `kittiClamped`, when given, counts the vectors a KITTI file could
// not hold and has clamped.
bool WriteFlowOutputs(const std::string &prefix, const Flow &flow, float maxFlow, const OutputSelection &outputs,
                      bool drawKey, std::string *error, size_t *kittiClamped = nullptr);

// Removes the selected files of PREFIX again.
void RemoveFlowOutputs(const std::string &prefix, const OutputSelection &outputs);

// "PREFIX.flo and PREFIX.png", "PREFIX.flo" or "PREFIX.png" (with KITTI's
// format PREFIX_kitti.png for PREFIX.flo); with an empty prefix ".flo and
// .png", ".flo" or ".png"; empty when neither is selected (--arrows alone).
std::string OutputFilesText(const std::string &prefix, const OutputSelection &outputs);

} // namespace mvtool

#endif
