// Everything the tool writes of one pair beside PREFIX, apart from the
// run's index files: the flow file and picture, the arrows and the error
// map. They stand or go together.
#ifndef MV_TOOLS_PAIR_OUTPUTS_H
#define MV_TOOLS_PAIR_OUTPUTS_H

#include <cstddef>
#include <string>

#include <opencv2/core.hpp>

#include "cli/cli_options.h"
#include "flow/flow_arrows.h"
#include "flow/flow_field.h"

namespace mvtool {

struct PairPictures {
    float colourScale = 1.0f;   // pixels at the key's rim
    ArrowStyle arrows;          // with --arrows
};

// PREFIX_arrows.png and PREFIX_error.png.
std::string ArrowsPath(const std::string &prefix);
std::string ErrorMapPath(const std::string &prefix);

// Writes the selected flow file and picture (WriteFlowOutputs), then
// PREFIX_arrows.png on `firstFrame` with --arrows and PREFIX_error.png
// against `truth` with --error-map. When one cannot be written, those
// already written go again (a file that was at a name before is left
// alone) and `error` says why. `kittiClamped` as for WriteFlowOutputs.
bool WritePairOutputs(const Options &options, const std::string &prefix, const cv::Mat &firstFrame,
                      const Flow &flow, const Flow *truth, const PairPictures &pictures, size_t *kittiClamped,
                      std::string *error);

// Removes everything WritePairOutputs wrote, when a later step fails.
void RemovePairOutputs(const Options &options, const std::string &prefix);

} // namespace mvtool

#endif
