// One library instance driven exactly as a host process drives it:
// StartMotionVector, ProcessMotionVector per pair, StopMotionVector.
#ifndef MV_TOOLS_FLOW_RUNNER_H
#define MV_TOOLS_FLOW_RUNNER_H

#include <cstdint>
#include <string>
#include <vector>

#include "flow/flow_field.h"
#include "frames/frame_loader.h"
#include "motion_vector.h"

namespace mvtool {

class FlowRunner {
public:
    explicit FlowRunner(Model model);
    ~FlowRunner();   // stops the instance if one was handed out, also after a failed start
    FlowRunner(const FlowRunner &) = delete;
    FlowRunner &operator=(const FlowRunner &) = delete;

    bool Start(std::string *error);

    // Frames as ConvertForModel makes them. `flowMode` is passed to the FOV model.
    bool Process(const std::vector<uint8_t> &first, const std::vector<uint8_t> &second, int flowMode, Flow *flow,
                 std::string *error);

    // The wall time of the last ProcessMotionVector call, in milliseconds.
    double CallMilliseconds() const { return callMilliseconds_; }

private:
    Model model_;
    MvHandle handle_ = nullptr;
    bool started_ = false;
    double callMilliseconds_ = 0.0;
};

} // namespace mvtool

#endif
