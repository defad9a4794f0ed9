/*
 * Wraps one library instance in an object. The constructor only keeps the model; Start obtains the
 * handle, Process runs a frame pair through it, and the destructor gives it back. Start must have
 * succeeded before Process, which otherwise refuses. Both fill their input record through the same
 * helper, so the geometry given at the start and with each pair agrees.
 */
#include "cli/flow_runner.h"

#include <chrono>
#include <cstring>

namespace mvtool {
namespace {

MVFovParamIn MakeParamIn(Model model)
{
    MVFovParamIn param;
    // Fields not set below, such as the image pointers during Start, reach the library as zero.
    std::memset(&param, 0, sizeof(param));
    const ModelGeometry geometry = GeometryOf(model);
    param.frameWidth = geometry.width;
    param.frameHeight = geometry.height;
    param.frameStride = geometry.width;
    param.AlgoStat = model == Model::Fov ? MV_ALGO_FOV : MV_ALGO_QBHD;
    return param;
}

} // namespace

FlowRunner::FlowRunner(Model model) : model_(model) {}

FlowRunner::~FlowRunner()
{
    if (handle_ != nullptr) {
        StopMotionVector(&handle_);
    }
}

bool FlowRunner::Start(std::string *error)
{
    const MVFovParamIn param = MakeParamIn(model_);
    const int result = StartMotionVector(&handle_, &param);
    if (result != MV_OK) {
        *error = "StartMotionVector failed (" + std::to_string(result) + ") for the " + ModelName(model_) +
                 " model; is its model file under the host root (--host-root)?";
        return false;
    }
    started_ = true;
    return true;
}

bool FlowRunner::Process(const std::vector<uint8_t> &first, const std::vector<uint8_t> &second, int flowMode,
                         Flow *flow, std::string *error)
{
    const ModelGeometry geometry = GeometryOf(model_);
    // Only bare pointers go into the record, so the lengths are checked here. The cast makes the
    // whole product size_t arithmetic.
    const size_t frameBytes = static_cast<size_t>(geometry.width) * geometry.height * geometry.channels;
    if (!started_ || first.size() != frameBytes || second.size() != frameBytes) {
        *error = "internal error: no started instance or frames of the wrong length";
        return false;
    }

    MVFovParamIn in = MakeParamIn(model_);
    // The record's pointers are not const, but the library only reads the frames.
    in.imageBuffer[0].data = const_cast<uint8_t *>(first.data());
    in.imageBuffer[1].data = const_cast<uint8_t *>(second.data());
    // The other model gets mode 0 whatever the caller passed.
    in.flowMode = model_ == Model::Fov ? flowMode : 0;

    // Zeros stay where the library leaves the buffer alone (flow mode 2); the
    // zeroed geometry tells a skipped frame from a processed one.
    flow->width = geometry.width;
    flow->height = geometry.height;
    // Two planes of width x height floats. assign also clears what a Flow reused from the pair
    // before still held, and undoes any resizing of it.
    flow->planes.assign(2 * flow->Pixels(), 0.0f);
    MVFovParamOut out;
    std::memset(&out, 0, sizeof(out));
    out.flowImg.flowPtr = flow->planes.data();

    const auto start = std::chrono::steady_clock::now();
    const int result = ProcessMotionVector(handle_, &in, &out);
    // Stored before the result is checked, so a failed call updates the time too.
    callMilliseconds_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (result != MV_OK) {
        *error = "ProcessMotionVector failed (" + std::to_string(result) + ")";
        return false;
    }
    // Has to come before the general size check, which would report a skipped frame as a flow of
    // 0x0x0.
    if (out.flowImg.flowWidth == 0 && out.flowImg.flowHeight == 0 && out.flowImg.flowChannel == 0) {
        *error = "ProcessMotionVector returned 0 but wrote no flow (the frame was skipped)";
        return false;
    }
    if (out.flowImg.flowWidth != geometry.width || out.flowImg.flowHeight != geometry.height ||
        out.flowImg.flowChannel != 2) {
        *error = "ProcessMotionVector returned a flow of " + std::to_string(out.flowImg.flowWidth) + "x" +
                 std::to_string(out.flowImg.flowHeight) + "x" + std::to_string(out.flowImg.flowChannel) +
                 ", expected " + std::to_string(geometry.width) + "x" + std::to_string(geometry.height) + "x2";
        return false;
    }
    return true;
}

} // namespace mvtool
