#include "api_fixture.h"

#include <cstring>

namespace mv_test {

::testing::AssertionResult ApiTest::HoldsReplayedFlow(const FlowBuffer &buffer) const
{
    if (buffer.out.flowImg.flowWidth != QBHD_W || buffer.out.flowImg.flowHeight != QBHD_H ||
        buffer.out.flowImg.flowChannel != 2) {
        return ::testing::AssertionFailure() << "geometry " << buffer.out.flowImg.flowWidth << " x "
                                             << buffer.out.flowImg.flowHeight << " x "
                                             << buffer.out.flowImg.flowChannel;
    }
    if (std::memcmp(buffer.storage.data(), flow.data(), QBHD_FLOW_BYTES) != 0) {
        for (size_t k = 0; k < QBHD_FLOW_FLOATS; k++) {
            if (std::memcmp(&buffer.storage[k], &flow[k], sizeof(float)) != 0) {
                return ::testing::AssertionFailure() << "flow differs first at float " << k << ": "
                                                     << buffer.storage[k] << " instead of " << flow[k];
            }
        }
    }
    if (!buffer.GuardIntact()) {
        return ::testing::AssertionFailure() << "written past the flow";
    }
    return ::testing::AssertionSuccess();
}

std::vector<Expected> QbhdStartLines()
{
    return {{Level::Info, "Enter::OnCreate"},
            {Level::Debug,
             "AlgoStat = 1, modelPath = /vendor/etc/camera/cnnmodel/motionvector/MotionVector_qbhd.om."},
            {Level::Info, "Enter::MvModelManager"},
            {Level::Info, "QBHD model, no need to create Pre and Post Process"},
            {Level::Info, "Enter::OnInit"},
            {Level::Info, "MotionVectorAlgo:LoadModel Time_Cost(%lld)us."},
            {Level::Info, "MotionVectorAlgo:startMotionVector cost(%lld)us."}};
}

std::vector<Expected> FovStartLines()
{
    return {{Level::Info, "Enter::OnCreate"},
            {Level::Debug, "AlgoStat = 0, modelPath = /vendor/etc/camera/cnnmodel/motionvector/MotionVector_fov.om."},
            {Level::Info, "Enter::MvModelManager"},
            {Level::Info, "Enter::OnInit"},
            {Level::Info, "MotionVectorAlgo:LoadModel Time_Cost(%lld)us."},
            {Level::Info, "MotionVectorAlgo:startMotionVector cost(%lld)us."}};
}

std::vector<Expected> StopLines()
{
    return {{Level::Info, "enter destory process"},
            {Level::Info, "Enter::OnDeInit"},
            {Level::Info, "MotionVectorAlgo:UnLoadModel Time_Cost(%lld)us."},
            {Level::Info, "Enter::OnDestory"},
            {Level::Info, "Enter::~MotionVectorAlgo"},
            {Level::Info, "Enter::~MvModelManager"},
            {Level::Info, "MotionVectorAlgo: stopMotionVector(%lld)us."}};
}

std::vector<Expected> StopLinesWithoutModelManager()
{
    return {{Level::Info, "enter destory process"},
            {Level::Info, "Enter::OnDeInit"},
            {Level::Info, "Enter::OnDestory"},
            {Level::Info, "Enter::~MotionVectorAlgo"},
            {Level::Info, "MotionVectorAlgo: stopMotionVector(%lld)us."}};
}

std::vector<Expected> QbhdTensorCreationLines()
{
    return {{Level::Info, "inputTensor: index:[0], N[1], C[1], h[1120], w[1472]"},
            {Level::Info, "inputTensor: index:[1], N[1], C[1], h[1120], w[1472]"},
            {Level::Info, "Create tensor succ."}};
}

std::vector<Expected> QbhdFrameSteps(bool firstFrame)
{
    std::vector<Expected> lines;
    if (firstFrame) {
        lines = QbhdTensorCreationLines();
    }
    lines.push_back({Level::Info, "MotionVectorAlgo:PreProcess Time_Cost(%lld)us."});
    if (firstFrame) {
        lines.push_back({Level::Info, "outputtensor: tensor index:[0], n[1], c[2], h[1120], w[1472]"});
    }
    lines.push_back({Level::Info, "runAippModel return value:[0], run Mvmodel success"});
    lines.push_back({Level::Info, "MotionVectorAlgoQBHD: model Time_Cost(%lld)us."});
    lines.push_back({Level::Info, "postprocess QBHD finish"});
    lines.push_back({Level::Info, "MotionVectorAlgoQBHD:PostProcess Time_Cost(%lld)us."});
    return lines;
}

std::vector<Expected> FrameLines(int format, const std::vector<Expected> &steps, bool total)
{
    std::vector<Expected> lines {{Level::Debug, "format: " + std::to_string(format) + "."}};
    lines.insert(lines.end(), steps.begin(), steps.end());
    if (total) {
        lines.push_back({Level::Info, "Total process time = %lld us."});
    }
    lines.push_back({Level::Info, "MotionVectorAlgo: OnProcess(%lld)us."});
    lines.push_back({Level::Info, "MotionVectorAlgo: processMotionVector(%lld)us."});
    return lines;
}

std::vector<Expected> Concat(std::initializer_list<std::vector<Expected>> parts)
{
    std::vector<Expected> lines;
    for (const std::vector<Expected> &part : parts) {
        lines.insert(lines.end(), part.begin(), part.end());
    }
    return lines;
}

} // namespace mv_test
