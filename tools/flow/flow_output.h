// The tool's output files of one flow: PREFIX.flo and PREFIX.png, or one of them.
#ifndef MV_TOOLS_FLOW_OUTPUT_H
#define MV_TOOLS_FLOW_OUTPUT_H

#include <string>

#include "flow/flow_field.h"

namespace mvtool {

// Which of the two files to write (--no-flo, --no-png); neither only when
// the run writes arrows.
struct OutputSelection {
    bool flo = true;
    bool png = true;
};

// Creates the folder of `prefix` when needed, then writes the selected files:
// the .flo file and the colour picture (normalised by `maxFlow`, or by the
// flow's own maximum when it is 0; not even made without `png`), with the
// colour key in its corner when `drawKey` is set. Each is written under a
// temporary name and renamed when all are complete; on a failure none is
// left.
bool WriteFlowOutputs(const std::string &prefix, const Flow &flow, float maxFlow, const OutputSelection &outputs,
                      bool drawKey, std::string *error);

// Removes the selected files of PREFIX again.
void RemoveFlowOutputs(const std::string &prefix, const OutputSelection &outputs);

// "PREFIX.flo and PREFIX.png", "PREFIX.flo" or "PREFIX.png"; with an empty
// prefix ".flo and .png", ".flo" or ".png"; empty when neither is selected
// (--arrows alone).
std::string OutputFilesText(const std::string &prefix, const OutputSelection &outputs);

} // namespace mvtool

#endif
