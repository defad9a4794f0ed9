/*
 * Brings a flow computed at the model's frame size to the input's size and words the note about
 * it. ResizeFlowToInput resamples each plane and then multiplies its values by the factors from
 * ScaleToInput; FlowSizeNote prints the same two ratios.
 */
#include "flow/flow_resize.h"

#include <cstdio>

#include <opencv2/imgproc.hpp>

namespace mvtool {
namespace {

// "640/768 = 0.8333"
std::string FactorText(int input, int model)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%d/%d = %.4g", input, model, static_cast<double>(input) / model);
    return text;
}

std::string SizeText(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

FlowScale ScaleToInput(int modelWidth, int modelHeight, int inputWidth, int inputHeight)
{
    return {static_cast<double>(inputWidth) / modelWidth, static_cast<double>(inputHeight) / modelHeight};
}

Flow ResizeFlowToInput(const Flow &flow, int width, int height)
{
    // Equal sizes mean factors of 1, so a plain copy replaces the resampling.
    if (flow.width == width && flow.height == height) {
        return flow;
    }
    const FlowScale scale = ScaleToInput(flow.width, flow.height, width, height);
    Flow resized;
    resized.width = width;
    resized.height = height;
    resized.planes.assign(2 * resized.Pixels(), 0.0f);
    // The planes are wrapped, not copied; cv::resize writes straight into the result.
    const cv::Mat u(flow.height, flow.width, CV_32FC1, const_cast<float *>(flow.U()));
    const cv::Mat v(flow.height, flow.width, CV_32FC1, const_cast<float *>(flow.V()));
    // Size and type already match what cv::resize produces, so it keeps this memory; otherwise it
    // would allocate its own and leave the planes at 0.
    cv::Mat outU(height, width, CV_32FC1, resized.planes.data());
    cv::Mat outV(height, width, CV_32FC1, resized.planes.data() + resized.Pixels());
    cv::resize(u, outU, outU.size(), 0, 0, cv::INTER_LINEAR);
    cv::resize(v, outV, outV.size(), 0, 0, cv::INTER_LINEAR);
    // Displacements are lengths in pixels, so the values must change with the grid: 12 px at width
    // 768 becomes 10 px at width 640.
    outU *= scale.u;
    outV *= scale.v;
    return resized;
}

std::string FlowSizeNote(FlowSize size, int modelWidth, int modelHeight, int inputWidth, int inputHeight)
{
    const std::string u = FactorText(inputWidth, modelWidth);
    const std::string v = FactorText(inputHeight, modelHeight);
    if (size == FlowSize::Input) {
        return "; the flow is resized back to " + SizeText(inputWidth, inputHeight) + ", u scaled by " + u +
               ", v by " + v;
    }
    return "; the flow stays at " + SizeText(modelWidth, modelHeight) + " (--flow-size model): u times " + u +
           ", v times " + v + " give input pixels";
}

} // namespace mvtool
