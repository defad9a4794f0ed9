// Timing of MvRefine::Process on generated 768 x 576 frames: on every fused
// kernel target, pass by pass (ProcessReference), each group of fused passes,
// and beside OpenCV's VariationalRefinement (one fixed-point iteration, five
// SOR sweeps, omega 1.9, one thread) on the same frames and initial flow,
// including the ratio of the two timed alternately in one benchmark, on every
// kernel target. Also the pass-by-pass kernels one by one and their scalar
// twins.
//
// Both sides are timed on compute alone: OpenCV's refinement allocates and
// frees its buffers on every call, and under glibc's default heap trimming
// each call maps them again (about 1,700 page faults, 2-3 ms). main keeps the
// heap (mallopt, as GLIBC_TUNABLES=glibc.malloc.mmap_threshold=33554432:
// glibc.malloc.trim_threshold=1073741824 would) and says so in the context
// lines of the output. The library allocates nothing while it refines.
//   mv_refine_bench [--benchmark_filter=...]   (scripts/bench.sh runs it pinned)
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/video/tracking.hpp>

#include "refine/fast/fast_kernels.h"
#include "hilog/log_capture.h"
#include "common/mv_clock.h"
#include "refine/mv_refine.h"
#include "scene_refine.h"

namespace {

using namespace MotionVector;
using mv_synthetic::FlowKind;
using mv_synthetic::Motion;

// The sizes must agree with the planes of the workspace made in Refined, whose constructor takes
// the height first: the copies below move kPixels = 442368 floats per plane without asking the
// workspace for its size.
constexpr int W = 768;
constexpr int H = 576;
constexpr size_t kPixels = static_cast<size_t>(W) * H;

// The frames and initial flow of every benchmark.
struct Inputs {
    std::vector<float> first = mv_synthetic::SceneFrame(201, W, H, Motion::Same);
    std::vector<float> second = mv_synthetic::SceneFrame(201, W, H, Motion::Rotate);
    // Holds 2 * kPixels floats, the whole u plane and then the whole v plane; LoadInputs and
    // OpenCvRefinement both split it at kPixels.
    std::vector<float> flow = mv_synthetic::InitialFlow(201, W, H, FlowKind::Smooth);
};

const Inputs &TheInputs()
{
    // Built on the first call and shared afterwards. The callers reach it before their timed
    // loops, through Refined or OpenCvRefinement, so making the scene is not part of a
    // measurement.
    static Inputs inputs;
    return inputs;
}

// Puts the workspace back to unsmoothed frames and the coarse flow. Process presmooths the images
// and refines the flow in place, so without this a second call would start from the first one's
// result and measure a different problem.
void LoadInputs(MvRefine &refine)
{
    const Inputs &in = TheInputs();
    std::copy(in.first.begin(), in.first.end(), refine.im0.data);
    std::copy(in.second.begin(), in.second.end(), refine.im1.data);
    std::copy(in.flow.begin(), in.flow.begin() + kPixels, refine.flowU.data);
    std::copy(in.flow.begin() + kPixels, in.flow.end(), refine.flowV.data);
}

// A workspace holding the state of one refinement: every plane realistic.
MvRefine &Refined()
{
    static MvRefine *refine = [] {
        OHOS::HiviewDFX::host::SetStderrLevel(OHOS::HiviewDFX::host::Level::None);
        auto *r = new MvRefine(H, W);
        LoadInputs(*r);
        VariationalParam param = BuiltInVariationalParam();
        r->Process(param);
        return r;
    }();
    return *refine;
}

// Copies the five planes of the linear system into one block, plane i starting at i * kPixels: b1,
// the fourth, starts at 3 * 442368 = 1327104. RestoreSystem relies on the same order of planes.
void SaveSystem(MvRefine &r, std::vector<float> &saved)
{
    saved.resize(5 * kPixels);
    const MvGrayIm *planes[] = {&r.a11, &r.a12, &r.a22, &r.b1, &r.b2};
    for (int i = 0; i < 5; ++i) {
        std::memcpy(saved.data() + i * kPixels, planes[i]->data, kPixels * sizeof(float));
    }
}

// Needs a vector filled by SaveSystem, since the copies read 5 * kPixels floats without checking
// its size.
void RestoreSystem(MvRefine &r, const std::vector<float> &saved)
{
    MvGrayIm *planes[] = {&r.a11, &r.a12, &r.a22, &r.b1, &r.b2};
    for (int i = 0; i < 5; ++i) {
        std::memcpy(planes[i]->data, saved.data() + i * kPixels, kPixels * sizeof(float));
    }
}

void BM_Process(benchmark::State &state)
{
    MvRefine &r = Refined();
    VariationalParam param = BuiltInVariationalParam();
    for (auto _ : state) {
        state.PauseTiming();
        LoadInputs(r);
        state.ResumeTiming();
        r.Process(param);
        benchmark::DoNotOptimize(r.flowU.data[0]);
    }
    state.SetLabel(fast::KernelsFor(r.KernelTargetInUse()).name);
}
BENCHMARK(BM_Process)->Unit(benchmark::kMillisecond);

// Process on one kernel target (0 paired, 1 AVX2, 2 AVX-512), or pass by
// pass (3).
void BM_ProcessOn(benchmark::State &state)
{
    MvRefine &r = Refined();
    const fast::KernelTarget before = r.KernelTargetInUse();
    const bool reference = state.range(0) == 3;
    const fast::KernelTarget targets[] = {fast::KernelTarget::kPaired, fast::KernelTarget::kAvx2,
                                          fast::KernelTarget::kAvx512, fast::KernelTarget::kPaired};
    const fast::KernelTarget target = targets[state.range(0)];
    if (!reference && !r.SetKernelTarget(target)) {
        state.SkipWithError("kernel target not available here");
        return;
    }
    VariationalParam param = BuiltInVariationalParam();
    for (auto _ : state) {
        state.PauseTiming();
        LoadInputs(r);
        state.ResumeTiming();
        reference ? r.ProcessReference(param) : r.Process(param);
        benchmark::DoNotOptimize(r.flowU.data[0]);
    }
    state.SetLabel(reference ? "pass by pass" : fast::KernelsFor(target).name);
    r.SetKernelTarget(before);
}
BENCHMARK(BM_ProcessOn)->ArgName("paired_avx2_avx512_reference")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// OpenCV's variational refinement on the same frames (as 8-bit gray, which it
// takes) and the same initial flow.
struct OpenCvRefinement {
    // Parentheses: braces would take the sizes as the elements of a matrix.
    OpenCvRefinement() : first(H, W, CV_8UC1), second(H, W, CV_8UC1), initial(H, W, CV_32FC2)
    {
        cv::setNumThreads(1);
        const Inputs &in = TheInputs();
        for (size_t i = 0; i < kPixels; ++i) {
            // The cast drops the fraction, so 17.9 becomes 17; the values must lie within 0 to 255
            // for it to be defined. Indexing data as one flat run works because a matrix that
            // allocates its own memory is continuous.
            first.data[i] = static_cast<uint8_t>(in.first[i]);
            second.data[i] = static_cast<uint8_t>(in.second[i]);
            // OpenCV keeps the two components of a pixel side by side, while the inputs hold whole
            // planes. Pixel 3 thus fills elements 6 and 7 from flow[3] and flow[442371].
            initial.ptr<float>()[2 * i] = in.flow[i];
            initial.ptr<float>()[2 * i + 1] = in.flow[kPixels + i];
        }
        // The refinement object already exists here: its member initializer runs before the
        // constructor's body.
        refinement->setFixedPointIterations(1);
        refinement->setSorIterations(5);
        refinement->setOmega(1.9f);
    }
    cv::Mat first;
    cv::Mat second;
    // Kept unchanged as the starting point; the benchmarks copy it to flow, which calc then
    // overwrites.
    cv::Mat initial;
    cv::Mat flow;
    cv::Ptr<cv::VariationalRefinement> refinement = cv::VariationalRefinement::create();
};

// The groups of fused passes of one Process, as counters in milliseconds per
// frame: both presmoothings, the edge weight, and the outer iteration's parts.
// kAfterOpenCv: each frame after OpenCV's refinement (untimed), so that the
// stages find the caches as BM_OpenCvOverProcess leaves them.
template <bool kAfterOpenCv>
void BM_FusedStages(benchmark::State &state)
{
    MvRefine &r = Refined();
    const fast::Kernels &kernels = fast::KernelsFor(r.KernelTargetInUse());
    // The filters, weights and sweeps that Process takes: one run prepares
    // the derivative kernels and the weights, the Gaussian is made as it does.
    VariationalParam param = BuiltInVariationalParam();
    LoadInputs(r);
    r.Process(param);
    int halfLength = 0;
    float *half = MvRefine::GenerateGaussianFilter(param.sigma, halfLength);
    MvConv gauss;
    gauss.PrepairConv(halfLength, half, true);
    delete[] half;
    if (gauss.order != 2) {
        state.SkipWithError("the fused presmoothing takes five taps only");
        return;
    }
    // The fused kernels' scratch memory is the workspace's last eight planes.
    float *scratch = r.ix.data;
    double presmooth = 0;
    double edge = 0;
    fast::IterationTimes sum;
    OpenCvRefinement peer;
    for (auto _ : state) {
        state.PauseTiming();
        if (kAfterOpenCv) {
            peer.initial.copyTo(peer.flow);
            peer.refinement->calc(peer.first, peer.second, peer.flow);
        }
        LoadInputs(r);
        state.ResumeTiming();
        timespec start = MvNow();
        const bool im0Bounded = kernels.presmooth(r.im0.data, gauss.coeffs, scratch);
        const bool im1Bounded = kernels.presmooth(r.im1.data, gauss.coeffs, scratch);
        presmooth += static_cast<double>(MvElapsedNs(start));
        start = MvNow();
        const bool edgeWeightFinite =
            kernels.edgeWeight(r.im0.data, r.derivConv5.coeffs, im0Bounded, r.dpsisWeight.data, scratch);
        edge += static_cast<double>(MvElapsedNs(start));
        const fast::IterationPlanes planes{r.im0.data,          r.im1.data,         r.dpsisWeight.data,
                                           r.flowU.data,        r.flowV.data,       r.derivConv5.coeffs,
                                           r.derivConv3.coeffs, r.halfSmoothWeight, r.dataFactor,
                                           param.sorIterations, edgeWeightFinite,   im0Bounded && im1Bounded};
        fast::IterationTimes times;
        kernels.outerIteration(planes, scratch, times);
        sum.warp += times.warp;
        sum.smoothness += times.smoothness;
        sum.derivatives += times.derivatives;
        sum.dataTerm += times.dataTerm;
        sum.subLaplacianU += times.subLaplacianU + times.subLaplacianV;
        sum.matrices += times.matrices;
        sum.sweeps += times.sweeps;
        sum.flowUpdate += times.flowUpdate;
        benchmark::DoNotOptimize(r.flowU.data[0]);
    }
    const double frames = static_cast<double>(state.iterations()) * 1e6;
    state.counters["presmooth_ms"] = presmooth / frames;
    state.counters["edge_weight_ms"] = edge / frames;
    state.counters["warp_ms"] = static_cast<double>(sum.warp) / frames;
    state.counters["link_weights_ms"] = static_cast<double>(sum.smoothness) / frames;
    state.counters["gradients_ms"] = static_cast<double>(sum.derivatives) / frames;
    state.counters["data_term_ms"] = static_cast<double>(sum.dataTerm) / frames;
    state.counters["divergence_ms"] = static_cast<double>(sum.subLaplacianU) / frames;
    state.counters["matrices_ms"] = static_cast<double>(sum.matrices) / frames;
    state.counters["sweeps_ms"] = static_cast<double>(sum.sweeps) / frames;
    state.counters["flow_update_ms"] = static_cast<double>(sum.flowUpdate) / frames;
    state.SetLabel(kernels.name);
}
BENCHMARK(BM_FusedStages<false>)->Name("BM_FusedStages")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FusedStages<true>)->Name("BM_FusedStagesAfterOpenCv")->Unit(benchmark::kMillisecond);

// Half kernels from the centre outwards, so an order of 2 takes three values and an order of 1
// takes two. The magnitudes 2/3 and 1/12 are those of the five-point central difference, and 1/2
// that of the three-point one; the centre weighs nothing in either.
const float kDeriv5Half[] = {0.0f, -0.6666667f, 0.083333336f};
const float kDeriv3Half[] = {0.0f, -0.5f};

// The three parameters are constants of each instantiation, so the choice between the eight calls
// does not depend on anything at run time. BM_Conv<1, false, true>, for example, falls through to
// the last branch and runs ConvVertFast3Scalar. The result goes to ixx and b1 is the source.
template <int kOrder, bool kRows, bool kScalar>
void BM_Conv(benchmark::State &state)
{
    MvRefine &r = Refined();
    MvConv conv;
    conv.PrepairConv(kOrder, kOrder == 2 ? kDeriv5Half : kDeriv3Half, false);
    for (auto _ : state) {
        if (kOrder == 2 && kRows) {
            kScalar ? conv.ConvHorizFast5Scalar(r.ixx, r.b1) : conv.ConvHoriz(r.ixx, r.b1);
        } else if (kOrder == 2) {
            kScalar ? conv.ConvVertFast5Scalar(r.ixx, r.b1) : conv.ConvVert(r.ixx, r.b1);
        } else if (kRows) {
            kScalar ? conv.ConvHorizFast3Scalar(r.ixx, r.b1) : conv.ConvHoriz(r.ixx, r.b1);
        } else {
            kScalar ? conv.ConvVertFast3Scalar(r.ixx, r.b1) : conv.ConvVert(r.ixx, r.b1);
        }
        benchmark::DoNotOptimize(r.ixx.data[0]);
    }
}
BENCHMARK(BM_Conv<2, true, false>)->Name("BM_ConvHorizFast5")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Conv<2, false, false>)->Name("BM_ConvVertFast5")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Conv<1, true, false>)->Name("BM_ConvHorizFast3")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Conv<1, false, false>)->Name("BM_ConvVertFast3")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Conv<2, true, true>)->Name("BM_ConvHorizFast5Scalar")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Conv<2, false, true>)->Name("BM_ConvVertFast5Scalar")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Conv<1, true, true>)->Name("BM_ConvHorizFast3Scalar")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Conv<1, false, true>)->Name("BM_ConvVertFast3Scalar")->Unit(benchmark::kMicrosecond);

// Warps im1 by the refined flow that Refined left behind, so the sampling positions are those of a
// real frame. The result goes to im1Warped and warpMask, not to the inputs, so nothing needs
// restoring between calls.
void BM_ImageWarp(benchmark::State &state)
{
    MvRefine &r = Refined();
    for (auto _ : state) {
        ImageWarp(r.im1Warped, r.warpMask, r.im1, r.flowU, r.flowV);
        benchmark::DoNotOptimize(r.im1Warped.data[0]);
    }
}
BENCHMARK(BM_ImageWarp)->Unit(benchmark::kMicrosecond);

void BM_GetDerivatives(benchmark::State &state)
{
    MvRefine &r = Refined();
    for (auto _ : state) {
        r.GetDerivatives(r.im0);
        benchmark::DoNotOptimize(r.iyz.data[0]);
    }
}
BENCHMARK(BM_GetDerivatives)->Unit(benchmark::kMicrosecond);

// Depends on the Process run inside Refined, which prepared derivConv5 and left im0 presmoothed.
void BM_ComputeDpsisWeight(benchmark::State &state)
{
    MvRefine &r = Refined();
    for (auto _ : state) {
        r.ComputeDpsisWeight(r.im0, r.derivConv5, r.dpsisWeight);
        benchmark::DoNotOptimize(r.dpsisWeight.data[0]);
    }
}
BENCHMARK(BM_ComputeDpsisWeight)->Unit(benchmark::kMicrosecond);

// Uses derivConv3 as that same Process run prepared it. The smoothHoriz and smoothVert planes are
// the weights that BM_SubLaplacian takes.
void BM_ComputeSmoothness(benchmark::State &state)
{
    MvRefine &r = Refined();
    for (auto _ : state) {
        r.ComputeSmoothness(r.derivConv3);
        benchmark::DoNotOptimize(r.smoothHoriz.data[0]);
    }
}
BENCHMARK(BM_ComputeSmoothness)->Unit(benchmark::kMicrosecond);

// Builds the unscaled system from the planes of the refined state. The later benchmarks call it
// for just that purpose, so no save and restore is needed around it.
template <bool kScalar>
void BM_ComputeDataAndMatch(benchmark::State &state)
{
    MvRefine &r = Refined();
    for (auto _ : state) {
        kScalar ? r.ComputeDataAndMatchScalar() : r.ComputeDataAndMatch();
        benchmark::DoNotOptimize(r.a11.data[0]);
    }
}
BENCHMARK(BM_ComputeDataAndMatch<false>)->Name("BM_ComputeDataAndMatch")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComputeDataAndMatch<true>)->Name("BM_ComputeDataAndMatchScalar")->Unit(benchmark::kMicrosecond);

template <bool kScalar>
void BM_SubLaplacian(benchmark::State &state)
{
    MvRefine &r = Refined();
    std::vector<float> saved;
    // The calls change b1, and the loop lets the changes pile up instead of pausing to undo them.
    // Only the values drift, while the number of pixels handled stays the same.
    SaveSystem(r, saved);
    for (auto _ : state) {
        kScalar ? MvRefine::SubLaplacianScalar(r.b1, r.flowU, r.smoothHoriz, r.smoothVert)
                : MvRefine::SubLaplacian(r.b1, r.flowU, r.smoothHoriz, r.smoothVert);
        benchmark::DoNotOptimize(r.b1.data[0]);
    }
    // Hands the system back as it was found, for whichever benchmark uses the shared workspace
    // next.
    RestoreSystem(r, saved);
}
BENCHMARK(BM_SubLaplacian<false>)->Name("BM_SubLaplacian")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SubLaplacian<true>)->Name("BM_SubLaplacianScalar")->Unit(benchmark::kMicrosecond);

// The unscaled systems of the refined state, restored before every call.
template <bool kScalar>
void BM_SetAMatrix(benchmark::State &state)
{
    MvRefine &r = Refined();
    // An earlier benchmark may have left the system scaled, so it is rebuilt before it is saved.
    r.ComputeDataAndMatch();
    std::vector<float> saved;
    SaveSystem(r, saved);
    for (auto _ : state) {
        state.PauseTiming();
        // SetAMatrix works on the system in place; without the restore, the second call would
        // scale planes that are already scaled. The last call's result stays in the workspace,
        // which is why users of the system build their own first.
        RestoreSystem(r, saved);
        state.ResumeTiming();
        kScalar ? r.SetAMatrixScalar() : r.SetAMatrix();
        benchmark::DoNotOptimize(r.a11.data[0]);
    }
}
BENCHMARK(BM_SetAMatrix<false>)->Name("BM_SetAMatrix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetAMatrix<true>)->Name("BM_SetAMatrixScalar")->Unit(benchmark::kMicrosecond);

// The forms of the same solver that are timed against each other, each with five sweeps.
enum class Sor { Wavefront, RowByRow, Scalar };

template <Sor kForm>
void BM_SorCoupledSlow(benchmark::State &state)
{
    MvRefine &r = Refined();
    // Rebuilt here for the same reason as in BM_SetAMatrix, so that the result does not depend on
    // which benchmarks ran before.
    r.ComputeDataAndMatch();
    std::vector<float> saved;
    SaveSystem(r, saved);
    for (auto _ : state) {
        state.PauseTiming();
        RestoreSystem(r, saved);
        // The sweeps update du and dv from their current values, so each call starts again from a
        // zero increment. Otherwise later calls would go on from an already improved solution.
        std::memset(r.du.data, 0, kPixels * sizeof(float));
        std::memset(r.dv.data, 0, kPixels * sizeof(float));
        state.ResumeTiming();
        switch (kForm) {
        case Sor::Wavefront: r.SorCoupledSlow(5); break;
        case Sor::RowByRow: r.SorCoupledSlowRowByRow(5); break;
        case Sor::Scalar: r.SorCoupledSlowScalar(5); break;
        }
        benchmark::DoNotOptimize(r.du.data[0]);
    }
}
BENCHMARK(BM_SorCoupledSlow<Sor::Wavefront>)->Name("BM_SorCoupledSlow")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SorCoupledSlow<Sor::RowByRow>)->Name("BM_SorCoupledSlowRowByRow")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SorCoupledSlow<Sor::Scalar>)->Name("BM_SorCoupledSlowScalar")->Unit(benchmark::kMillisecond);

void BM_OpenCvVariationalRefinement(benchmark::State &state)
{
    OpenCvRefinement peer;
    for (auto _ : state) {
        state.PauseTiming();
        // calc takes its starting flow from the same matrix it writes to, so every call needs a
        // fresh copy. The copy is outside the measured time, as LoadInputs is for Process.
        peer.initial.copyTo(peer.flow);
        state.ResumeTiming();
        peer.refinement->calc(peer.first, peer.second, peer.flow);
        benchmark::DoNotOptimize(peer.flow.data);
    }
}
BENCHMARK(BM_OpenCvVariationalRefinement)->Unit(benchmark::kMillisecond);

// OpenCV's refinement and Process one after the other in every iteration, so
// that both see the same machine: the counter ratio is OpenCV's time over
// Process's (take the median over repetitions), on the best kernel target
// (the argument -1) or on one (0 paired, 1 AVX2, 2 AVX-512). The time shown
// is the pair's.
void BM_OpenCvOverProcess(benchmark::State &state)
{
    OpenCvRefinement peer;
    MvRefine &r = Refined();
    const fast::KernelTarget before = r.KernelTargetInUse();
    const fast::KernelTarget targets[] = {fast::KernelTarget::kPaired, fast::KernelTarget::kAvx2,
                                          fast::KernelTarget::kAvx512};
    if (state.range(0) >= 0 && !r.SetKernelTarget(targets[state.range(0)])) {
        state.SkipWithError("kernel target not available here");
        return;
    }
    VariationalParam param = BuiltInVariationalParam();
    int64_t openCvNs = 0;
    int64_t processNs = 0;
    for (auto _ : state) {
        peer.initial.copyTo(peer.flow);
        timespec start = MvNow();
        peer.refinement->calc(peer.first, peer.second, peer.flow);
        const int64_t openCv = MvElapsedNs(start);
        LoadInputs(r);
        start = MvNow();
        r.Process(param);
        const int64_t process = MvElapsedNs(start);
        benchmark::DoNotOptimize(r.flowU.data[0]);
        benchmark::DoNotOptimize(peer.flow.data);
        openCvNs += openCv;
        processNs += process;
        state.SetIterationTime(static_cast<double>(openCv + process) * 1e-9);
    }
    const double frames = static_cast<double>(state.iterations()) * 1e6;
    state.counters["opencv_ms"] = static_cast<double>(openCvNs) / frames;
    state.counters["process_ms"] = static_cast<double>(processNs) / frames;
    state.counters["ratio"] = static_cast<double>(openCvNs) / static_cast<double>(processNs);
    state.SetLabel(fast::KernelsFor(r.KernelTargetInUse()).name);
    r.SetKernelTarget(before);
}
BENCHMARK(BM_OpenCvOverProcess)
    ->ArgName("best_paired_avx2_avx512")
    ->DenseRange(-1, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Process after something that empties the caches of what it left there: 0
// nothing, 1 one line of each of 4,096 pages (the second-level TLB's reach,
// 256 KiB of lines), 2 a 2 MiB buffer written in full (the L2 cache), 3 a
// 64 MiB buffer written in full (the caches and the TLB), 4 OpenCV's
// refinement, 5 ten milliseconds of waiting (what the machine's other work
// takes from the shared cache meanwhile). None of it is timed; the inputs
// are loaded after it, as in BM_OpenCvOverProcess.
void BM_ProcessAfterEviction(benchmark::State &state)
{
    MvRefine &r = Refined();
    VariationalParam param = BuiltInVariationalParam();
    constexpr size_t kPage = 4096;
    const size_t bytes = state.range(0) == 1 ? 4096 * kPage : state.range(0) == 2 ? size_t{2} << 20 : size_t{64} << 20;
    const size_t step = state.range(0) == 1 ? kPage : 64;
    std::vector<unsigned char> buffer(bytes, 1);
    OpenCvRefinement peer;
    for (auto _ : state) {
        state.PauseTiming();
        if (state.range(0) == 4) {
            peer.initial.copyTo(peer.flow);
            peer.refinement->calc(peer.first, peer.second, peer.flow);
        } else if (state.range(0) == 5) {
            const timespec start = MvNow();
            while (MvElapsedNs(start) < 10000000) {
            }
        } else if (state.range(0) > 0) {
            for (size_t i = 0; i < bytes; i += step) {
                buffer[i] = static_cast<unsigned char>(buffer[i] + 1);
            }
            benchmark::ClobberMemory();
        }
        LoadInputs(r);
        state.ResumeTiming();
        r.Process(param);
        benchmark::DoNotOptimize(r.flowU.data[0]);
    }
    state.SetLabel(fast::KernelsFor(r.KernelTargetInUse()).name);
}
BENCHMARK(BM_ProcessAfterEviction)->ArgName("none_tlb_l2_all_opencv_idle")->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// Keeps the heap from being trimmed or served by fresh mappings, so that
// OpenCV's per-call buffers are reused as they would be in a long-lived
// process; returns the line that says so.
const char *KeepHeap()
{
    constexpr int kMmapThreshold = 32 << 20;
    constexpr int kTrimThreshold = 1 << 30;
    const bool kept = mallopt(M_MMAP_THRESHOLD, kMmapThreshold) == 1 && mallopt(M_TRIM_THRESHOLD, kTrimThreshold) == 1;
    return kept ? "kept: mallopt mmap threshold 32 MiB, trim threshold 1 GiB; OpenCV and Process on compute alone"
                : "NOT kept (mallopt failed): OpenCV's times include mapping its buffers again on every call";
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::AddCustomContext("heap", KeepHeap());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
