// What one frame costs through the exported functions, with the network
// stood in for on the host:
//  - FOV: frames 100 and 101 of vtest (768 x 576, RGB), flowMode 0 (refined)
//    and 1 (the network's flow copied out); the model replays a DIS flow
//    (preset fast) of the same pair, computed once at start.
//  - QBHD: the same pair scaled to 1472 x 1120 gray, with the zero engine.
// Besides the time per frame, the counters pre_ms, model_ms and post_ms are
// the library's own step times, read from its timing lines.
// The two memory-bound QBHD steps are also timed alone, each beside the plain
// form it replaced: the frames to float tensors, and the flow to the host.
//   mv_frame_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "hilog/log_capture.h"
#include "motion_vector.h"
#include "npu/npu_host.h"
#include "securec.h"
#include "refine/simd/stream_copy.h"

namespace {

namespace fs = std::filesystem;
namespace hilog = OHOS::HiviewDFX::host;

constexpr int FOV_W = 768;
constexpr int FOV_H = 576;
constexpr int QBHD_W = 1472;
constexpr int QBHD_H = 1120;
constexpr const char *MODEL_DIR = "vendor/etc/camera/cnnmodel/motionvector";

[[noreturn]] void Fail(const std::string &what)
{
    std::fprintf(stderr, "mv_frame_bench: %s\n", what.c_str());
    std::exit(1);
}

cv::Mat ReadFrame(const char *name)
{
    const std::string path = std::string(MV_BENCH_FRAMES_DIR) + "/" + name;
    cv::Mat frame = cv::imread(path, cv::IMREAD_COLOR);
    if (frame.empty() || frame.cols != FOV_W || frame.rows != FOV_H) {
        Fail("cannot read a 768 x 576 frame from " + path);
    }
    return frame;
}

std::vector<uint8_t> Bytes(const cv::Mat &image)
{
    const cv::Mat continuous = image.isContinuous() ? image : image.clone();
    const uint8_t *begin = continuous.ptr<uint8_t>(0);
    return std::vector<uint8_t>(begin, begin + continuous.total() * continuous.elemSize());
}

void WriteFile(const fs::path &path, const void *data, size_t bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file.write(static_cast<const char *>(data), static_cast<std::streamsize>(bytes));
    if (!file.good()) {
        Fail("cannot write " + path.string());
    }
}

void WriteText(const fs::path &path, const std::string &text)
{
    WriteFile(path, text.data(), text.size());
}

// The coarse flow the FOV network would give for the pair: u plane, then v plane.
std::vector<float> DisFlow(const cv::Mat &first, const cv::Mat &second)
{
    cv::Mat gray0;
    cv::Mat gray1;
    cv::cvtColor(first, gray0, cv::COLOR_BGR2GRAY);
    cv::cvtColor(second, gray1, cv::COLOR_BGR2GRAY);
    cv::Mat flow;
    cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_FAST)->calc(gray0, gray1, flow);
    cv::Mat planes[2];
    cv::split(flow, planes);
    std::vector<float> uv;
    for (const cv::Mat &plane : planes) {
        const float *begin = plane.ptr<float>(0);
        uv.insert(uv.end(), begin, begin + plane.total());
    }
    return uv;
}

std::string ModelText(int channels, int height, int width, const std::string &engine)
{
    const std::string shape = std::to_string(height) + " " + std::to_string(width) + "\n";
    const std::string input = "input 1 " + std::to_string(channels) + " " + shape;
    return input + input + "output 1 2 " + shape + "engine " + engine + "\n";
}

// Both frame pairs, and the host root with both model files, made once.
struct Scene {
    std::vector<uint8_t> fov[2];
    std::vector<uint8_t> qbhd[2];

    Scene()
    {
        cv::setNumThreads(1);
        const cv::Mat first = ReadFrame("frame_0100.png");
        const cv::Mat second = ReadFrame("frame_0101.png");
        const cv::Mat *frames[2] = {&first, &second};
        for (int i = 0; i < 2; i++) {
            cv::Mat rgb;
            cv::cvtColor(*frames[i], rgb, cv::COLOR_BGR2RGB);
            fov[i] = Bytes(rgb);
            cv::Mat scaled;
            cv::Mat gray;
            cv::resize(*frames[i], scaled, cv::Size(QBHD_W, QBHD_H), 0, 0, cv::INTER_LINEAR);
            cv::cvtColor(scaled, gray, cv::COLOR_BGR2GRAY);
            qbhd[i] = Bytes(gray);
        }

        const fs::path models = fs::path(MV_BENCH_HOST_ROOT) / MODEL_DIR;
        fs::remove_all(MV_BENCH_HOST_ROOT);
        const std::vector<float> flow = DisFlow(first, second);
        WriteFile(models / "fov_flow.raw", flow.data(), flow.size() * sizeof(float));
        WriteText(models / "MotionVector_fov.om", ModelText(3, FOV_H, FOV_W, "replay fov_flow.raw"));
        WriteText(models / "MotionVector_qbhd.om", ModelText(1, QBHD_H, QBHD_W, "zero"));
        npu_host::SetHostRoot(MV_BENCH_HOST_ROOT);
        hilog::SetStderrLevel(hilog::Level::None);
    }
};

const Scene &TheScene()
{
    static const Scene scene;
    return scene;
}

MVFovParamIn Record(const std::vector<uint8_t> (&frames)[2], int width, int height, int algoStat, int flowMode)
{
    MVFovParamIn param{};
    param.frameWidth = width;
    param.frameHeight = height;
    param.frameStride = width;
    param.imageBuffer[0].data = const_cast<uint8_t *>(frames[0].data());
    param.imageBuffer[1].data = const_cast<uint8_t *>(frames[1].data());
    param.AlgoStat = algoStat;
    param.flowMode = flowMode;
    return param;
}

// Mean of the numbers in the lines that match `format` (one %lld), in ms.
double MeanMs(const std::vector<hilog::LogRecord> &records, const char *format)
{
    long long sum = 0;
    long long count = 0;
    for (const hilog::LogRecord &record : records) {
        long long us = 0;
        if (std::sscanf(record.text.c_str(), format, &us) == 1) {
            sum += us;
            count++;
        }
    }
    return count > 0 ? static_cast<double>(sum) / static_cast<double>(count) / 1000.0 : 0.0;
}

// Runs the frame of `param` over and over on one instance. The first frame,
// which also makes the tensors, is left out of the timing.
void RunFrames(benchmark::State &state, const MVFovParamIn &param, size_t flowFloats, const char *modelLine,
               const char *postLine)
{
    MvHandle handle = nullptr;
    if (StartMotionVector(&handle, &param) != 0) {
        StopMotionVector(&handle);
        state.SkipWithError("StartMotionVector failed");
        return;
    }
    std::vector<float> flow(flowFloats);
    MVFovParamOut out{};
    out.flowImg.flowPtr = flow.data();
    if (ProcessMotionVector(handle, &param, &out) != 0) {
        StopMotionVector(&handle);
        state.SkipWithError("the first frame failed");
        return;
    }

    hilog::StartCapture();
    for (auto _ : state) {
        if (ProcessMotionVector(handle, &param, &out) != 0) {
            state.SkipWithError("ProcessMotionVector failed");
            break;
        }
        benchmark::DoNotOptimize(flow.data());
        benchmark::ClobberMemory();
    }
    const std::vector<hilog::LogRecord> records = hilog::StopCapture();
    StopMotionVector(&handle);

    state.counters["pre_ms"] = MeanMs(records, "MotionVectorAlgo:PreProcess Time_Cost(%lld)us.");
    state.counters["model_ms"] = MeanMs(records, modelLine);
    state.counters["post_ms"] = MeanMs(records, postLine);
}

void BM_FovFrame(benchmark::State &state)
{
    const Scene &scene = TheScene();
    const int flowMode = static_cast<int>(state.range(0));
    RunFrames(state, Record(scene.fov, FOV_W, FOV_H, MV_ALGO_FOV, flowMode), 2 * static_cast<size_t>(FOV_W) * FOV_H,
              "MotionVectorAlgo: model Time_Cost(%lld)us.", "MotionVectorAlgo:PostProcess Time_Cost(%lld)us.");
}
BENCHMARK(BM_FovFrame)->ArgName("flowMode")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QbhdFrame(benchmark::State &state)
{
    const Scene &scene = TheScene();
    RunFrames(state, Record(scene.qbhd, QBHD_W, QBHD_H, MV_ALGO_QBHD, 0), 2 * static_cast<size_t>(QBHD_W) * QBHD_H,
              "MotionVectorAlgoQBHD: model Time_Cost(%lld)us.", "MotionVectorAlgoQBHD:PostProcess Time_Cost(%lld)us.");
}
BENCHMARK(BM_QbhdFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr size_t QBHD_PIXELS = static_cast<size_t>(QBHD_W) * QBHD_H;
constexpr size_t QBHD_FLOW_BYTES = 2 * QBHD_PIXELS * sizeof(float);

// Buffers as the runtime makes its tensors: zeroed, exactly their size.
std::unique_ptr<unsigned char[]> TensorMemory(size_t bytes)
{
    return std::unique_ptr<unsigned char[]>(new unsigned char[bytes]());
}

enum Variant : int64_t { PLAIN = 0, STREAMING = 1 };

// Both frames into two input tensors: the byte-by-byte loop, or streaming stores.
void BM_QbhdFramesToTensors(benchmark::State &state)
{
    const Scene &scene = TheScene();
    std::unique_ptr<unsigned char[]> memory[2] = {TensorMemory(QBHD_PIXELS * sizeof(float)),
                                                  TensorMemory(QBHD_PIXELS * sizeof(float))};
    for (auto _ : state) {
        for (int i = 0; i < 2; i++) {
            float *tensor = reinterpret_cast<float *>(memory[i].get());
            const uint8_t *frame = scene.qbhd[i].data();
            if (state.range(0) == STREAMING) {
                MotionVector::simd::StreamBytesToFloats(tensor, frame, QBHD_PIXELS);
            } else {
                for (size_t k = 0; k < QBHD_PIXELS; k++) {
                    tensor[k] = static_cast<float>(frame[k]);
                }
            }
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_QbhdFramesToTensors)->ArgName("streaming")->Arg(PLAIN)->Arg(STREAMING)->Unit(benchmark::kMillisecond);

// The output tensor's 13 MB flow to the host's buffer: memcpy_s, or streaming stores.
void BM_QbhdFlowToHost(benchmark::State &state)
{
    std::unique_ptr<unsigned char[]> output = TensorMemory(QBHD_FLOW_BYTES);
    std::vector<float> host(2 * QBHD_PIXELS, 1.0f);
    for (auto _ : state) {
        if (state.range(0) == STREAMING) {
            MotionVector::simd::StreamCopy(host.data(), output.get(), QBHD_FLOW_BYTES);
        } else if (memcpy_s(host.data(), QBHD_FLOW_BYTES, output.get(), QBHD_FLOW_BYTES) != EOK) {
            state.SkipWithError("memcpy_s failed");
            break;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_QbhdFlowToHost)->ArgName("streaming")->Arg(PLAIN)->Arg(STREAMING)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
