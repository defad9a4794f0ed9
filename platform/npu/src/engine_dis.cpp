// The dis engine's plugin (dis_plugin.h): a coarse dense flow from input 0 to
// input 1 computed with OpenCV's DIS optical flow, so a frame pair gives a
// meaningful motion field.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "dis_plugin.h"

namespace npu_host {
namespace {

int PresetValue(const std::string &preset)
{
    if (preset == "ultrafast") {
        return cv::DISOpticalFlow::PRESET_ULTRAFAST;
    }
    if (preset == "medium") {
        return cv::DISOpticalFlow::PRESET_MEDIUM;
    }
    return cv::DISOpticalFlow::PRESET_FAST;
}

// The input as one 8-bit gray plane.
bool ToGray(const TensorView &input, cv::Mat &gray, std::string &error)
{
    const int h = input.shape.h;
    const int w = input.shape.w;
    if (input.image) {
        if (input.format == ORNU_IMAGE_FORMAT_RGB888) {
            cv::cvtColor(cv::Mat(h, w, CV_8UC3, input.data), gray, cv::COLOR_RGB2GRAY);
            return true;
        }
        cv::Mat(h, w, CV_8UC1, input.data).copyTo(gray);
        return true;
    }
    if (input.shape.c != 1) {
        error = "dis: float inputs must have 1 channel";
        return false;
    }
    // Values 0..255, rounded and saturated to 8 bits.
    cv::Mat(h, w, CV_32FC1, input.data).convertTo(gray, CV_8U);
    return true;
}

// Writes `flow` (CV_32FC2 at the input's size) planar into `output`, resized
// and scaled to the output's size: channel 0 horizontal, channel 1 vertical.
void WriteFlow(const cv::Mat &flow, const TensorView &output)
{
    const int h = output.shape.h;
    const int w = output.shape.w;
    cv::Mat sized;
    if (h != flow.rows || w != flow.cols) {
        cv::Mat resized;
        cv::resize(flow, resized, cv::Size(w, h), 0.0, 0.0, cv::INTER_LINEAR);
        // Displacements are in pixels of the output's grid.
        const double scaleX = static_cast<double>(w) / flow.cols;
        const double scaleY = static_cast<double>(h) / flow.rows;
        cv::multiply(resized, cv::Scalar(scaleX, scaleY), sized);
    } else {
        sized = flow;
    }
    std::memset(output.data, 0, output.bytes);
    float *planes = reinterpret_cast<float *>(output.data);
    const size_t plane = static_cast<size_t>(h) * static_cast<size_t>(w);
    cv::Mat horizontal(h, w, CV_32FC1, planes);
    cv::Mat vertical(h, w, CV_32FC1, planes + plane);
    cv::Mat parts[] = {horizontal, vertical};
    cv::split(sized, parts);
}

bool RunDis(const std::string &preset, const std::vector<TensorView> &inputs, const std::vector<TensorView> &outputs,
            std::string &error)
{
    if (inputs.size() != 2 || outputs.empty()) {
        error = "dis: needs two inputs and an output";
        return false;
    }
#if defined(__SANITIZE_THREAD__)
    // OpenCV's worker pool synchronises in code the thread sanitizer does not
    // see; its false reports there would bury real ones, so run sequentially.
    static std::once_flag sequential;
    std::call_once(sequential, [] { cv::setNumThreads(0); });
#endif
    try {
        cv::Mat first;
        cv::Mat second;
        if (!ToGray(inputs[0], first, error) || !ToGray(inputs[1], second, error)) {
            return false;
        }
        cv::Mat flow;
        cv::Ptr<cv::DISOpticalFlow> dis = cv::DISOpticalFlow::create(PresetValue(preset));
        dis->calc(first, second, flow);
        WriteFlow(flow, outputs[0]);
    } catch (const cv::Exception &exception) {
        error = std::string("dis: ") + exception.what();
        return false;
    }
    for (size_t i = 1; i < outputs.size(); ++i) {
        std::memset(outputs[i].data, 0, outputs[i].bytes);
    }
    return true;
}

} // namespace
} // namespace npu_host

extern "C" __attribute__((visibility("default"))) int NpuHostDisRun(const char *preset,
                                                                     const npu_host::TensorView *inputs,
                                                                     size_t inputCount,
                                                                     const npu_host::TensorView *outputs,
                                                                     size_t outputCount, char *error,
                                                                     size_t errorSize)
{
    // Nothing may escape into the runtime, which is built without knowing OpenCV.
    std::string reason;
    bool computed = false;
    try {
        computed = npu_host::RunDis(preset != nullptr ? preset : "",
                                    std::vector<npu_host::TensorView>(inputs, inputs + inputCount),
                                    std::vector<npu_host::TensorView>(outputs, outputs + outputCount), reason);
    } catch (const std::exception &exception) {
        reason = std::string("dis: ") + exception.what();
    }
    if (!computed && error != nullptr && errorSize > 0) {
        const size_t copied = reason.size() < errorSize - 1 ? reason.size() : errorSize - 1;
        std::memcpy(error, reason.data(), copied);
        error[copied] = '\0';
    }
    return computed ? 1 : 0;
}
