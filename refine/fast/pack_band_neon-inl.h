// PackBand on NEON: the band's planes into its slots without turning 8 x 8
// blocks in registers. Slot d holds in lane j row j's element at column
// d - 2j, so four rows j, each loaded from its column d - 2j, hold in lane i
// the lanes j of slot d + i, which one four-lane store (StoreLaneOfFour)
// writes: eight instructions for sixteen floats, where the block's turn takes
// sixteen.
//
// Included by kernels-inl.h for the paired target on NEON (MV_SIMD_NEON).
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

// Rows 4h .. 4h + 3 of one plane (its row 0 at `plane`, rows kPitch apart)
// into lanes 4h .. 4h + 3 of that plane's vectors in every slot.
inline void PackPlaneHalf(const float *plane, int h, float *coefficient)
{
    constexpr int kStep = 4;  // slots a step
    constexpr ptrdiff_t kSlotPitch = static_cast<ptrdiff_t>(layout::kCoefficients) * layout::kSlotFloats;
    const float *rows[kStep];
    for (int j = 0; j < kStep; ++j) {
        const int row = 4 * h + j;
        rows[j] = plane + static_cast<ptrdiff_t>(row) * layout::kPitch - layout::kSlotBase - layout::kLaneStep * row;
    }
    float *slot = coefficient + 4 * h;  // lanes 4h .. of slot -kSlotBase
    static_assert(layout::kSlots % kStep == 0, "whole steps");
    // The stores step from slot to slot, as ST4's post-indexed form does.
    for (int d = 0; d < layout::kSlots; d += kStep) {
        const simd::Vec4x4 r = simd::LoadFour(rows[0] + d, rows[1] + d, rows[2] + d, rows[3] + d);
        simd::StoreLaneOfFour<0>(slot, r);
        slot += kSlotPitch;
        simd::StoreLaneOfFour<1>(slot, r);
        slot += kSlotPitch;
        simd::StoreLaneOfFour<2>(slot, r);
        slot += kSlotPitch;
        simd::StoreLaneOfFour<3>(slot, r);
        slot += kSlotPitch;
    }
}

inline void PackBand(const float *const (&planes)[layout::kBandPlanes], float *coefficients)
{
    for (int p = 0; p < layout::kBandPlanes; ++p) {
        for (int h = 0; h < 2; ++h) {
            PackPlaneHalf(planes[p], h, coefficients + p * layout::kSlotFloats);
        }
    }
}

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
