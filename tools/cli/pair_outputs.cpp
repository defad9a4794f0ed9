/*
 * Writes one pair's files in a fixed order, flow outputs, arrows, error map, and when a later step
 * fails takes back what the earlier ones wrote. RemovePairOutputs does the same from outside, for
 * a pair already written.
 */
#include "cli/pair_outputs.h"

#include <cstdio>

#include "flow/error_map.h"
#include "flow/flow_output.h"

namespace mvtool {

std::string ArrowsPath(const std::string &prefix)
{
    return prefix + "_arrows.png";
}

std::string ErrorMapPath(const std::string &prefix)
{
    return prefix + "_error.png";
}

bool WritePairOutputs(const Options &options, const std::string &prefix, const cv::Mat &firstFrame,
                      const Flow &flow, const Flow *truth, const PairPictures &pictures, size_t *kittiClamped,
                      std::string *error)
{
    if (!WriteFlowOutputs(prefix, flow, pictures.colourScale, options.outputs, options.keyInCorner, error,
                          kittiClamped)) {
        return false;
    }
    if (options.arrows && !WriteFlowArrows(ArrowsPath(prefix), firstFrame, flow, pictures.arrows, error)) {
        RemoveFlowOutputs(prefix, options.outputs);
        return false;
    }
    // Without a truth the map is skipped even if asked for, and the pair still counts as written.
    if (options.errorMap && truth != nullptr && !WriteErrorMap(ErrorMapPath(prefix), flow, *truth, error)) {
        RemoveFlowOutputs(prefix, options.outputs);
        if (options.arrows) {
            std::remove(ArrowsPath(prefix).c_str());
        }
        return false;
    }
    return true;
}

// Goes by the options alone and does not know what was really written. Call it only after
// WritePairOutputs has succeeded, or it deletes files that were at these names before.
void RemovePairOutputs(const Options &options, const std::string &prefix)
{
    RemoveFlowOutputs(prefix, options.outputs);
    if (options.arrows) {
        std::remove(ArrowsPath(prefix).c_str());
    }
    if (options.errorMap) {
        std::remove(ErrorMapPath(prefix).c_str());
    }
}

} // namespace mvtool
