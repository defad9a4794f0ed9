// A flow computed on frames scaled for the model, brought back to the
// frames' own size.
#ifndef MV_TOOLS_FLOW_RESIZE_H
#define MV_TOOLS_FLOW_RESIZE_H

#include <string>

#include "flow/flow_field.h"

namespace mvtool {

// The size of the written flow when --resize scaled the frames: the input's
// (the default) or the model's.
enum class FlowSize { Input, Model };

// Factors that turn model pixels into input pixels.
struct FlowScale {
    double u = 1.0;   // input width / model width
    double v = 1.0;   // input height / model height
};

FlowScale ScaleToInput(int modelWidth, int modelHeight, int inputWidth, int inputHeight);

// `flow` (in model pixels) at width x height: each plane resized bilinearly
// (cv::resize, INTER_LINEAR, pixel centres aligned as the frames' resize
// aligns them), u multiplied by width / flow.width and v by
// height / flow.height. The same flow when the sizes agree.
Flow ResizeFlowToInput(const Flow &flow, int width, int height);

// How the tool's note on scaled frames goes on, after "scaled the frames from
// 640x480 to 768x576 for the fov model":
//   input: "; the flow is resized back to 640x480, u scaled by 640/768 = 0.8333, v by 480/576 = 0.8333"
//   model: "; the flow stays at 768x576 (--flow-size model): u times 640/768 = 0.8333, v times
//           480/576 = 0.8333 give input pixels"
std::string FlowSizeNote(FlowSize size, int modelWidth, int modelHeight, int inputWidth, int inputHeight);

} // namespace mvtool

#endif
