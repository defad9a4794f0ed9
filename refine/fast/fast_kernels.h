// The fused refinement: kernels that compute, for the 768 x 576 workspace,
// exactly the bits of the pass-by-pass refinement (mv_refine.cpp and
// refine/passes/), with the planes kept in cache.
//
// Two things make them fast. The passes of one outer iteration run together
// over bands of eight rows, so that the derivative planes, the data term and
// the link weights live in short rings of rows instead of full planes. And the
// SOR sweeps keep eight consecutive rows of one anti-diagonal in the eight
// lanes of a vector: pixels (r + j, c - j) of one sweep are independent, and
// every neighbour of such a vector is again such a vector, one diagonal to
// the left or right. Sweep s of band k follows sweep s - 1 of band k + 1, so
// all sweeps run one band apart behind the band the passes have just made.
//
// The kernels exist per target: eight lanes as AVX2 vectors (on AVX-512 with
// the heavier loops on sixteen-lane vectors), or as pairs of four-lane vectors
// (SSE2 on x86_64, NEON on AArch64). Every target gives the same bits; the
// kernels only reorder independent work.
#ifndef MV_REFINE_FAST_FAST_KERNELS_H
#define MV_REFINE_FAST_FAST_KERNELS_H

#include <cstddef>
#include <cstdint>

#include "common/mv_clock.h"
#include "common/mv_geometry.h"
#include "refine/flow_copy.h"

namespace MotionVector {
namespace fast {

// The only geometry the fused kernels handle; stride equals width.
constexpr int kWidth = MV_IN_IMAGE_W;
constexpr int kHeight = MV_IN_IMAGE_H;
constexpr int kBandRows = 8;
constexpr int kBands = kHeight / kBandRows;
// Sweeps per outer iteration that the band schedule keeps in flight; more
// run through the pass-by-pass solver.
constexpr int kMaxSweeps = 8;

static_assert(kHeight % kBandRows == 0, "whole bands");

// Time spent in each group of passes of one outer iteration, in nanoseconds,
// summed over the bands.
struct IterationTimes {
    int64_t warp = 0;
    int64_t smoothness = 0;
    int64_t derivatives = 0;
    // The data term's rows, which also take in the smoothness divergence of
    // both flow components and SetAMatrix: the divergence has no time of its
    // own, and subLaplacianU and subLaplacianV stay 0.
    int64_t dataTerm = 0;
    int64_t subLaplacianU = 0;
    int64_t subLaplacianV = 0;
    // The solver: the store by slot, the sweeps, flow += increment.
    int64_t matrices = 0;
    int64_t sweeps = 0;
    int64_t flowUpdate = 0;
    int64_t Solver() const { return matrices + sweeps + flowUpdate; }

    // The clock at the last boundary between groups of passes: Lap gives
    // the group that ends at the next one the time since, with one reading
    // of the clock per boundary.
    timespec lapStart{};
    void StartLap() { lapStart = MvNow(); }
    void Lap(int64_t &group)
    {
        const timespec now = MvNow();
        group += static_cast<int64_t>(now.tv_sec - lapStart.tv_sec) * 1000000000LL +
                 static_cast<int64_t>(now.tv_nsec - lapStart.tv_nsec);
        lapStart = now;
    }
};

// One outer iteration: warp, link weights, derivatives, data term, the
// smoothness divergence, SetAMatrix, `sweeps` SOR sweeps and flow += increment,
// on row-major 768 x 576 planes.
struct IterationPlanes {
    const float *im0;
    const float *im1;
    const float *edgeWeight;
    float *flowU;
    float *flowV;
    const float *deriv5;  // the five taps of the first-derivative kernel
    const float *deriv3;  // the three taps of the central difference
    float halfSmoothWeight;
    float dataFactor;
    int sweeps;             // 0 .. kMaxSweeps
    bool edgeWeightFinite;  // every value of edgeWeight finite
    bool imagesBounded;     // as presmooth reports, for both images
    // Where the refined flow also goes as CopyCanonicalNan writes it (every
    // NaN as MV_CANONICAL_NAN_BITS), with each band's update; or null.
    float *outU = nullptr;
    float *outV = nullptr;
};

struct Kernels {
    const char *name;
    // The separable five-tap filter `taps` along rows, then along columns,
    // in place. Returns whether every result lies below 2^101 in magnitude
    // (the image is "bounded").
    bool (*presmooth)(float *image, const float *taps, float *scratch);
    // expf(|gradient of image / 255| x -5) x 0.5 with the five-tap
    // derivative `deriv5`; imageBounded as presmooth reported it for image.
    // Returns whether every weight is finite.
    bool (*edgeWeight)(const float *image, const float *deriv5, bool imageBounded, float *weight, float *scratch);
    void (*outerIteration)(const IterationPlanes &planes, float *scratch, IterationTimes &times);
    // The luminance of 768 x 576 pixels of three bytes (red, green, blue).
    void (*luminance)(const uint8_t *rgb, float *plane);
};

enum class KernelTarget {
    kPaired,  // pairs of four-lane vectors: SSE2 or NEON
    kAvx2,
    kAvx512,  // AVX-512F and VL: the AVX2 kernels, their heavier loops on 16 lanes
};

// Whether the build has the target's kernels and the processor runs them.
bool KernelTargetAvailable(KernelTarget target);
// AVX-512 where available, else AVX2, else the paired kernels.
KernelTarget BestKernelTarget();
// The kernels of an available target.
const Kernels &KernelsFor(KernelTarget target);

// Floats of scratch memory every kernel may use, 64-byte aligned.
size_t ScratchFloats();

// The targets' tables, defined in their own translation units.
const Kernels &PairedKernels();
const Kernels &Avx2Kernels();
const Kernels &Avx512Kernels();

} // namespace fast
} // namespace MotionVector

#endif
