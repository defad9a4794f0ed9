// The variational refinement of a dense flow field between two gray images:
// a fixed workspace of 24 planes allocated once, the two derivative kernels,
// and the passes of one refinement run.
//
// The planes all share one geometry with stride == width. The SOR sweep works
// on 768 x 576 planes only; the other passes follow the planes' fields, and the
// data term needs an element count that is a multiple of 4.
#ifndef MV_REFINE_MV_REFINE_H
#define MV_REFINE_MV_REFINE_H

#include <cstddef>
#include <memory>

#include "refine/fast/fast_kernels.h"
#include "refine/mv_conv.h"
#include "refine/mv_gray_im.h"
#include "refine/variational_param.h"

namespace MotionVector {

namespace sor {
struct Planes;
}

// Samples src bilinearly at (c + flowX, r + flowY) into dst; mask is 1 where
// that position lies inside the image, 0 elsewhere.
void ImageWarp(MvGrayIm &dst, MvGrayIm &mask, MvGrayIm const &src, MvGrayIm const &flowX, MvGrayIm const &flowY);
// Its scalar twin: the same operations pixel by pixel, without logging.
void ImageWarpScalar(MvGrayIm &dst, MvGrayIm &mask, MvGrayIm const &src, MvGrayIm const &flowX,
                     MvGrayIm const &flowY);

// The workspace's memory: one allocation for all 24 planes. Plane i starts
// i cache lines after i whole planes, so that planes whose size is a multiple
// of the page size do not all fall on the same cache sets, which a pass over
// a dozen planes at once would otherwise thrash. The arena's whole 2 MiB
// pages are offered to the kernel for huge pages (see AdviseHugePages).
class MvWorkspaceArena {
public:
    static constexpr int kPlanes = 24;
    static constexpr size_t kStaggerFloats = 16;  // one cache line

    // Throws std::bad_alloc when the memory cannot be had, also for a negative
    // or oversized plane.
    MvWorkspaceArena(int width, int height);
    float *Plane(int index) const { return base_ + static_cast<size_t>(index) * (planeFloats_ + kStaggerFloats); }
    // Bytes allocated for the whole workspace.
    size_t Bytes() const { return allocatedFloats_ * sizeof(float); }

private:
    size_t planeFloats_;
    size_t allocatedFloats_;
    std::unique_ptr<float[]> memory_;
    float *base_;
};

class MvRefine {
    // First member: built before the planes that view it, released after them.
    MvWorkspaceArena arena_;

public:
    // Rows first. Throws std::bad_alloc if the workspace cannot be allocated.
    MvRefine(int height, int width);
    ~MvRefine() = default;
    MvRefine(const MvRefine &) = delete;
    MvRefine &operator=(const MvRefine &) = delete;

    // Refines flowU, flowV in place against im0 and im1; both images are left
    // presmoothed. A 768 x 576 workspace runs the fused kernels (fast/),
    // which give the bits of the pass-by-pass refinement; any other runs the
    // passes one by one. 0; -1 after an Error line when the derivative
    // kernels could not be prepared (no memory for their taps): then nothing
    // is refined and every plane is left as it was.
    int Process(VariationalParam &param);
    // Process, then the refined flow into outU and outV as CopyCanonicalNan
    // writes it (every NaN as MV_CANONICAL_NAN_BITS). The fused kernels write
    // it with the last outer iteration's flow update. 0, or -1 as Process,
    // and then outU and outV are not written.
    int ProcessAndCopyOut(VariationalParam &param, float *outU, float *outV);
    // The same refinement pass by pass, always: the reference of the fused
    // kernels. Results, result codes and log lines are those of Process.
    int ProcessReference(VariationalParam &param);
    void ComputeOneLevel(VariationalParam const &param);

    // The kernel target of the fused refinement: the best available one by
    // default. Returns false, and keeps the target, if it is not available.
    bool SetKernelTarget(fast::KernelTarget target);
    fast::KernelTarget KernelTargetInUse() const { return kernelTarget_; }
    // Whether the fused kernels can run on this workspace.
    bool RunsFused() const;
    // Process runs the passes one by one, as ProcessReference does, while
    // this is set (tests and fuzzing reach the reference through the whole
    // frame path this way); off by default. The same bits either way.
    void SetPassByPass(bool passByPass) { passByPass_ = passByPass; }
    // Whether Process takes the fused kernels: they can run and are not set aside.
    bool TakesFusedKernels() const { return !passByPass_ && RunsFused(); }

    void ComputeDpsisWeight(MvGrayIm &image, MvConv &conv, MvGrayIm &weight);
    void ComputeSmoothness(MvConv &conv);
    void GetDerivatives(MvGrayIm const &image);
    void ComputeDataAndMatch();
    static void SubLaplacian(MvGrayIm &dst, MvGrayIm &flow, MvGrayIm const &horizWeights,
                             MvGrayIm const &vertWeights);
    void SetAMatrix();
    void SorCoupledSlow(int iterations);
    void SorCoupleSlowMiddle(int &column, int &row, float &prevDu, float &prevDv);
    static float *GenerateGaussianFilter(float sigma, int &halfLength);
    // Bytes of the workspace's planes, allocated once at construction.
    size_t WorkspaceBytes() const { return arena_.Bytes(); }

    // Scalar twins of the four-lane passes: the same single-precision
    // operations element by element, without logging or timing.
    void ComputeSmoothnessScalar(MvConv &conv);
    void ComputeDpsisWeightScalar(MvGrayIm &image, MvConv &conv, MvGrayIm &weight);
    void MeanAndDifference(MvGrayIm const &image);
    void MeanAndDifferenceScalar(MvGrayIm const &image);
    void ComputeDataAndMatchScalar();
    static void SubLaplacianScalar(MvGrayIm &dst, MvGrayIm &flow, MvGrayIm const &horizWeights,
                                   MvGrayIm const &vertWeights);
    void SetAMatrixScalar();
    void SorCoupledSlowScalar(int iterations);
    // The same sweeps one row after the other, the middle groups four lanes
    // at once: what the wavefront of SorCoupledSlow must reproduce.
    void SorCoupledSlowRowByRow(int iterations);
    void SorCoupleSlowMiddleScalar(int &column, int &row, float &prevDu, float &prevDv);

    MvGrayIm im0;
    MvGrayIm im1;
    MvGrayIm flowU;
    MvGrayIm flowV;
    float halfSmoothWeight;
    float dataFactor;
    MvConv derivConv5;
    MvConv derivConv3;
    MvGrayIm du;
    MvGrayIm dv;
    MvGrayIm warpMask;
    MvGrayIm smoothHoriz;
    MvGrayIm smoothVert;
    MvGrayIm a11;
    MvGrayIm a12;
    MvGrayIm a22;
    MvGrayIm b1;
    MvGrayIm b2;
    MvGrayIm dpsisWeight;
    MvGrayIm im1Warped;
    MvGrayIm ix;
    MvGrayIm iy;
    MvGrayIm iz;
    MvGrayIm ixx;
    MvGrayIm ixy;
    MvGrayIm iyy;
    MvGrayIm ixz;
    MvGrayIm iyz;

private:
    // How a run ended: nothing refined (a derivative kernel not ready), the
    // refined flow in flowU and flowV, or that and also copied out.
    enum class RunResult { NotRefined, Refined, CopiedOut };
    // outU, outV: where the last fused outer iteration also writes the
    // refined flow (CopyCanonicalNan), or null.
    RunResult Run(VariationalParam &param, bool fused, float *outU = nullptr, float *outV = nullptr);
    // Returns whether the fused presmoothing ran and found the image bounded.
    bool Presmooth(const MvConv &gauss, MvGrayIm &image, bool fused);
    void OuterIterationPassByPass(VariationalParam const &param);
    bool ComputeOneLevelFused(VariationalParam const &param, float *outU, float *outV);
    void OuterIterationFused(VariationalParam const &param, float *outU, float *outV);
    float *FusedScratch() const { return ix.data; }

    fast::KernelTarget kernelTarget_;
    bool passByPass_ = false;
    // Whether the fused edge weight of this Process found every weight finite.
    bool edgeWeightFinite_ = false;
    // Whether the fused presmoothing of this Process found im0, im1 bounded
    // (below 2^101 in magnitude).
    bool im0Bounded_ = false;
    bool im1Bounded_ = false;
    void ClearDataTerm();
    // flow += increment over the first count elements of both components.
    void AddIncrement(ptrdiff_t count);
    // kLanes: four elements at a time, else one by one.
    template <bool kLanes>
    void FlowDifferences();
    template <bool kLanes>
    void LinkWeights();
    template <bool kLanes>
    void SmoothnessPasses(MvConv &conv);
    template <bool kLanes>
    void EdgeWeightPasses(MvGrayIm &image, MvConv &conv, MvGrayIm &weight);
    sor::Planes SorPlanes();
    void SorSweep(int iterations, bool scalarMiddle);
    void SorWavefront(int iterations);
};

} // namespace MotionVector

#endif
