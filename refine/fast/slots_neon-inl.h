// The band's slots on NEON, without turning 8 x 8 blocks in registers.
//
// On NEON a slot's eight floats hold its even lanes first, then its odd
// ones: rows 0, 2, 4, 6 in its first four-lane vector, rows 1, 3, 5, 7 in
// its second (SlotLanePosition). The SOR moves a slot's lanes by one row for
// its upper and lower neighbours; in this order half of that move is the
// other half of the slot as it is, and the other half one EXT with the
// neighbouring band's lane (sor_walk_neon-inl.h). Every lane still holds the
// same pixel's value, computed the same way: the order is only where it is
// kept.
//
// Slot d holds in lane j row j's element at column d - 2j, so four rows j,
// each loaded from its column d - 2j, hold in lane i the lanes j of slot
// d + i:
//  - PackBand stores those with one four-lane store (ST4 of one lane) per
//    slot: six instructions for sixteen floats, where the block's turn
//    takes sixteen;
//  - AddBandIncrement deals the increments of four slots back out into such
//    rows with two four-vector loads and a lane shuffle per row.
//
// Included by kernels-inl.h for the paired target on NEON (MV_SIMD_NEON),
// after sor_bands-inl.h.
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

// Where lane j of a slot lies among its eight floats: the even lanes, then
// the odd ones.
constexpr int SlotLanePosition(int j) { return (j & 1) * 4 + j / 2; }

// Rows h, h + 2, h + 4, h + 6 of one plane (its row 0 at `plane`, rows
// kPitch apart), the lanes of one parity, into floats 4h .. 4h + 3 of that
// plane's vectors in every slot, eight slots a step.
MV_HOT_INLINE void PackPlaneHalf(const float *plane, int h, float *coefficient)
{
    constexpr int kStep = 8;
    constexpr ptrdiff_t kSlotPitchBytes =
        static_cast<ptrdiff_t>(layout::kCoefficients) * layout::kSlotFloats * static_cast<ptrdiff_t>(sizeof(float));
    static_assert(SlotLanePosition(1) == 4 && SlotLanePosition(2) == 1, "rows h + 2j in floats 4h + j");
    const auto row = [plane, h](int j) {
        const int y = 2 * j + h;
        return plane + static_cast<ptrdiff_t>(y) * layout::kPitch - layout::kSlotBase - layout::kLaneStep * y;
    };
    const float *r0 = row(0);
    const float *r1 = row(1);
    const float *r2 = row(2);
    const float *r3 = row(3);
    float *slot = coefficient + 4 * h;  // lanes 4h .. of slot -kSlotBase
    // Three steps an iteration: the loop's test and branch are then a
    // twentieth of its instructions, not a seventh.
    static_assert(layout::kSlots % (3 * kStep) == 0, "whole steps");
    const float *const end = r0 + layout::kSlots;
    while (r0 != end) {
        simd::TurnFourRowsOfEight(r0, r1, r2, r3, slot, kSlotPitchBytes);
        simd::TurnFourRowsOfEight(r0, r1, r2, r3, slot, kSlotPitchBytes);
        simd::TurnFourRowsOfEight(r0, r1, r2, r3, slot, kSlotPitchBytes);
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

namespace slots_detail {

// Row j's four new values at columns first .. first + 3, into the flow and,
// where out is not null, into out as CopyCanonicalNan writes them: only the
// columns inside the row, all of them where kInside.
template <bool kInside>
MV_HOT_INLINE void UpdateRow(float *flow, float *out, int first, simd::Vec4 increment, simd::Vec4 nan, float nanScalar)
{
    if (kInside || (first >= 0 && first + 4 <= kWidth)) {
        const simd::Vec4 sum = simd::Add(simd::Load(flow + first), increment);
        simd::Store(flow + first, sum);
        if (out != nullptr) {
            simd::Store(out + first, simd::Select(simd::LessEqual(sum, sum), sum, nan));
        }
        return;
    }
    // A row that the four columns leave or do not reach: lane by lane, only
    // those inside.
    alignas(16) float lanes[4];
    simd::Store(lanes, increment);
    const int begin = first < 0 ? -first : 0;
    const int end = first + 4 > kWidth ? kWidth - first : 4;
    for (int i = begin; i < end; ++i) {
        const int column = first + i;
        flow[column] = flow[column] + lanes[i];
        if (out != nullptr) {
            out[column] = CanonicalNanScalar(flow[column], nanScalar);
        }
    }
}

// The slots d0 .. d0 + 3 into the band's rows: kInside where every row's
// four columns d0 - 2j .. lie inside it. One load deals two slots' 16 floats
// out so that vector k holds floats k and k + 4 of both in turn, lanes 2k
// and 2k + 1 (SlotLanePosition); the even lanes of two such vectors are then
// row 2k's four values, the odd ones row 2k + 1's.
template <bool kInside>
MV_HOT_INLINE void UpdateFourSlots(const float *increment, float *flow, float *out, int d0, simd::Vec4 nan,
                                   float nanScalar)
{
    const float *slot = sor_detail::Slot(increment, d0);
    const simd::Vec4x4 first = simd::LoadDealtFour(slot);
    const simd::Vec4x4 second = simd::LoadDealtFour(slot + 2 * layout::kSlotFloats);
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        const simd::Vec4 a{first.raw.val[k]};
        const simd::Vec4 b{second.raw.val[k]};
        const int even = 2 * k;
        const int odd = 2 * k + 1;
        const ptrdiff_t evenRow = static_cast<ptrdiff_t>(even) * kWidth;
        const ptrdiff_t oddRow = static_cast<ptrdiff_t>(odd) * kWidth;
        UpdateRow<kInside>(flow + evenRow, out != nullptr ? out + evenRow : nullptr, d0 - layout::kLaneStep * even,
                           simd::EvenLanes(a, b), nan, nanScalar);
        UpdateRow<kInside>(flow + oddRow, out != nullptr ? out + oddRow : nullptr, d0 - layout::kLaneStep * odd,
                           simd::OddLanes(a, b), nan, nanScalar);
    }
}

// The slots from d0 on, eight a step, while every row's eight columns
// d0 - 2j .. lie inside it: four loads deal out four pairs of slots as in
// UpdateFourSlots, and each row's flow is read and written in place, and
// its copy written, as streams of pairs (see Rewriter). kCopyOut: out is
// not null. Returns the first slot after them.
template <bool kCopyOut>
__attribute__((noinline)) int UpdateInnerSlots(const float *increment, float *flow, float *out, int d0, int end)
{
    const float *slot = sor_detail::Slot(increment, d0);
    const auto at = [d0](float *rows, int j) {
        return rows + static_cast<ptrdiff_t>(j) * kWidth + d0 - layout::kLaneStep * j;
    };
    Rewriter flowRow[kBandRows] = {Rewriter(at(flow, 0)), Rewriter(at(flow, 1)), Rewriter(at(flow, 2)),
                                   Rewriter(at(flow, 3)), Rewriter(at(flow, 4)), Rewriter(at(flow, 5)),
                                   Rewriter(at(flow, 6)), Rewriter(at(flow, 7))};
    float *const noCopy = flow;  // never written without kCopyOut
    float *const copy = kCopyOut ? out : noCopy;
    Writer outRow[kBandRows] = {Writer(at(copy, 0)), Writer(at(copy, 1)), Writer(at(copy, 2)), Writer(at(copy, 3)),
                                Writer(at(copy, 4)), Writer(at(copy, 5)), Writer(at(copy, 6)), Writer(at(copy, 7))};
    const Splat nan = SplatOf(CanonicalNanValue());
#pragma GCC unroll 2
    for (; d0 + kLanes <= end; d0 += kLanes) {
        const simd::Vec4x4 a = simd::LoadDealtFour(slot);
        const simd::Vec4x4 b = simd::LoadDealtFour(slot + 2 * layout::kSlotFloats);
        const simd::Vec4x4 c = simd::LoadDealtFour(slot + 4 * layout::kSlotFloats);
        const simd::Vec4x4 d = simd::LoadDealtFour(slot + 6 * layout::kSlotFloats);
        slot += kLanes * layout::kSlotFloats;
        const auto update = [&](int j, Vec8 increment) __attribute__((always_inline)) {
            Vec8 sum = Add(flowRow[j].Get(), increment);
            flowRow[j].Put(sum);
            if (kCopyOut) {
                outRow[j].Put(CanonicalNan(sum, Vec8{nan.v, nan.v}));
            }
        };
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            const simd::Vec4 ak{a.raw.val[k]};
            const simd::Vec4 bk{b.raw.val[k]};
            const simd::Vec4 ck{c.raw.val[k]};
            const simd::Vec4 dk{d.raw.val[k]};
            update(2 * k, Vec8{simd::EvenLanes(ak, bk), simd::EvenLanes(ck, dk)});
            update(2 * k + 1, Vec8{simd::OddLanes(ak, bk), simd::OddLanes(ck, dk)});
        }
    }
    return d0;
}

} // namespace slots_detail

// flow += increment for the eight rows of a band, from its slots; where out
// is not null, the new values also go there, as CopyCanonicalNan writes them.
inline void AddBandIncrement(const float *increment, float *flow, float *out, int band)
{
    using namespace slots_detail;
    const float nanScalar = CanonicalNanValue();
    const simd::Vec4 nan = simd::Set1(nanScalar);
    const ptrdiff_t start = static_cast<ptrdiff_t>(band) * kBandRows * kWidth;
    float *rows = flow + start;
    float *outRows = out != nullptr ? out + start : nullptr;
    // Row j's columns d0 - 2j .. d0 - 2j + 3 lie inside it for every j
    // where 14 <= d0 <= 764.
    constexpr int kFirstInside = 16;
    constexpr int kLastInside = kWidth - 4;
    static_assert(kFirstInside >= layout::kLaneStep * (kBandRows - 1) && kLastInside % 4 == 0, "the inner steps");
    static_assert((layout::kLastSlot + 1) % 4 == 2, "the last step reaches slot 783, a padding slot");
    int d0 = 0;
    for (; d0 < kFirstInside; d0 += 4) {
        UpdateFourSlots<false>(increment, rows, outRows, d0, nan, nanScalar);
    }
    // Eight slots a step where every row's eight columns lie inside it:
    // d0 <= 760.
    d0 = outRows != nullptr ? UpdateInnerSlots<true>(increment, rows, outRows, d0, kWidth)
                            : UpdateInnerSlots<false>(increment, rows, outRows, d0, kWidth);
    for (; d0 <= kLastInside; d0 += 4) {
        UpdateFourSlots<true>(increment, rows, outRows, d0, nan, nanScalar);
    }
    for (; d0 <= layout::kLastSlot; d0 += 4) {
        UpdateFourSlots<false>(increment, rows, outRows, d0, nan, nanScalar);
    }
}

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
