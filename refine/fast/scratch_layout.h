// Where the fused kernels keep their rows, bands and slots inside the scratch
// memory they are given. Constants only.
//
// Rows: every row buffer has kPitch floats with column 0 at kPad, so that the
// horizontal filters read their clamped edge samples (or zero links) from the
// padding instead of testing for the edges.
//
// Slots: the SOR works on bands of eight rows stored along steep diagonals.
// Slot d of band k holds the eight pixels (8k + j, d - 2j), j = 0 .. 7, as one
// vector; the slots with a pixel inside the image are d = 0 .. 781. Slot d is
// stored at index d + kSlotBase, and the slots around the processed ones exist
// so that every neighbour load stays inside the band.
#ifndef MV_REFINE_FAST_SCRATCH_LAYOUT_H
#define MV_REFINE_FAST_SCRATCH_LAYOUT_H

#include <cstddef>

#include "refine/fast/fast_kernels.h"

namespace MotionVector {
namespace fast {
namespace layout {

constexpr int kPad = 32;
constexpr int kPitch = kPad + kWidth + kPad;
constexpr int kRingRows = 16;  // a power of two: row y lives in row y % kRingRows
constexpr size_t kRing = static_cast<size_t>(kRingRows) * kPitch;
// The rings of the presmoothing and the edge weight, which need five rows.
constexpr int kShortRingRows = 8;

// Lane j of a slot lies kLaneStep columns left of lane j - 1.
constexpr int kLaneStep = 2;
constexpr int kFirstSlot = 0;
constexpr int kLastSlot = kWidth - 1 + kLaneStep * (kBandRows - 1);  // 781
constexpr int kSlotBase = 16;
constexpr int kSlots = kSlotBase + kLastSlot + 1 + 18;  // slots -16 .. 799
constexpr int kSlotFloats = 8;
// Per slot of a band: a11, a12, a22, b1, b2 and the weights of the links to
// the right, up and down, eight lanes each. The left link is the right link
// of the slot before.
enum Coefficient { kA11, kA12, kA22, kB1, kB2, kRight, kUp, kDown, kCoefficients };
constexpr size_t kCoefficientBand = static_cast<size_t>(kSlots) * kCoefficients * kSlotFloats;
constexpr size_t kIncrementBand = static_cast<size_t>(kSlots) * kSlotFloats;
// Bands whose increments are kept: those of the sweeps in flight, the band
// above them and the band whose flow is updated last.
constexpr int kIncrementBands = kMaxSweeps + 2;

// The planes of a band, eight rows each, before they are stored by slot.
// The up links of a row are the down links of the row above, so the up plane
// is the down plane one row higher: the down plane keeps one row above the
// band, the last down row of the band before (+0 above the image).
enum BandPlane { kBandA11, kBandA12, kBandA22, kBandB1, kBandB2, kBandRight, kBandUp, kBandDown, kBandPlanes };
constexpr size_t kBandPlane = static_cast<size_t>(kBandRows) * kPitch;
// Stored: the planes before kBandUp, then the down plane with its row above.
constexpr size_t kBandDownAbove = static_cast<size_t>(kBandUp) * kBandPlane;
constexpr size_t kBandRegion = kBandDownAbove + kPitch + kBandPlane;

// Regions are separated by a few cache lines, each a different number, so
// that the rows of different regions do not share cache sets.
constexpr size_t Stagger(int region) { return 64 + 16 * static_cast<size_t>(region); }

// Gaussian presmoothing: the row-filtered rows.
constexpr size_t kPresmoothRing = 0;
constexpr size_t kPresmoothEnd = kPresmoothRing + kShortRingRows * kPitch;

// Edge weight: the rows of image / 255 and the exponentials' arguments of
// one row.
constexpr size_t kEdgeRing = 0;
constexpr size_t kEdgeArguments = kEdgeRing + kShortRingRows * kPitch + Stagger(0);
constexpr size_t kEdgeEnd = kEdgeArguments + kWidth;

// Outer iteration. The edge weight's ring holds only its last row, padded:
// the others are read from the plane.
enum Ring { kMeanRing, kDiffRing, kGradXRing, kGradYRing, kMaskRing, kFlowURing, kFlowVRing, kEdgeWeightRing, kRings };
constexpr size_t RingStart(int ring) { return static_cast<size_t>(ring) * (kRing + Stagger(ring)); }
constexpr size_t kBandStart = RingStart(kRings);
// The flow's central differences of the link weights: across the row (of u
// and v) at the current row, and along the row at the current and next row.
enum CrossRow { kCrossU, kCrossV, kAlongU, kAlongV, kAlongNextU, kAlongNextV, kCrossRows };
constexpr size_t kCrossStart = kBandStart + kBandRegion + Stagger(3);
constexpr size_t kCoefficientStart = kCrossStart + kCrossRows * kPitch + Stagger(8);
constexpr size_t kIncrementStart = kCoefficientStart + kMaxSweeps * (kCoefficientBand + Stagger(4)) + Stagger(5);
// Per band in the ring: du, then dv.
constexpr size_t kIncrementPair = 2 * kIncrementBand + Stagger(6);
// The band of zeros above and below the image: room for a band of du and
// dv side by side (the AVX-512 solver's slots), of which the eight-row solver
// takes the first half.
constexpr size_t kZeroBand = kIncrementStart + kIncrementBands * kIncrementPair + Stagger(7);
// The terms of the links down of the row made last, of u and of v: the links
// up of the next row, whose divergence subtracts them.
constexpr size_t kVerticalTermsStart = kZeroBand + 2 * kIncrementBand + Stagger(9);
constexpr size_t kIterationEnd = kVerticalTermsStart + 2 * static_cast<size_t>(kWidth);

constexpr size_t kScratchFloats =
    kIterationEnd > kPresmoothEnd ? (kIterationEnd > kEdgeEnd ? kIterationEnd : kEdgeEnd)
                                  : (kPresmoothEnd > kEdgeEnd ? kPresmoothEnd : kEdgeEnd);

static_assert(kPitch % 16 == 0 && kRing % 16 == 0 && kCoefficientBand % 16 == 0 && kIncrementBand % 16 == 0,
              "rows and bands start on cache lines");

} // namespace layout
} // namespace fast
} // namespace MotionVector

#endif
