// The SOR's slots on NEON (see RelaxSlot in sor_bands-inl.h): one band walks
// its slots with pointers that step one slot at a time, and every load and
// store of a slot is one instruction at a constant or register offset from
// them, each slot's eight coefficients eight pairs of vectors. A slot's old
// values are loaded once, as the lower neighbours of the slot two before;
// they then serve as the right neighbours of the slot before and as its own
// old values. With the slots' lanes in the order of slots_neon-inl.h, even
// lanes first, the upper and the lower neighbours each take one EXT.
//
// Included by kernels-inl.h for the paired target on NEON (MV_SIMD_NEON),
// after sor_bands-inl.h.
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

namespace sor_walk_detail {

// A band's walk: its pointers at slot d, and where the neighbours of the
// bands above and below lie from them.
// Per edge slot (those before kFirstMiddleSlot and after kLastMiddleSlot),
// the masks of SlotEdgeMasks as floats' bits, all ones or zeros: the lanes
// inside the image, then those in its edge columns.
constexpr int kEdgeMaskFloats = 2 * kLanes;
constexpr int kEdgeSlots = sor_detail::kFirstMiddleSlot + (layout::kLastSlot - sor_detail::kLastMiddleSlot);
// Row e + 1 for edge slot e; row 0, before them, is where a walk from the
// first edge slot starts (see SlotWalk).
struct EdgeMaskTable {
    uint32_t bits[1 + kEdgeSlots][kEdgeMaskFloats];
};
constexpr EdgeMaskTable MakeEdgeMasks()
{
    EdgeMaskTable table{};
    for (int e = 0; e < kEdgeSlots; ++e) {
        const int d = e < sor_detail::kFirstMiddleSlot ? e : e - sor_detail::kFirstMiddleSlot + sor_detail::kLastMiddleSlot + 1;
        for (int j = 0; j < kLanes; ++j) {
            const int column = d - layout::kLaneStep * j;
            const bool inside = column >= 0 && column <= kWidth - 1;
            const bool edge = column < sor::kLeadColumns || column > sor::kMiddleEnd;
            table.bits[1 + e][SlotLanePosition(j)] = inside ? 0xFFFFFFFFu : 0u;
            table.bits[1 + e][kLanes + SlotLanePosition(j)] = edge ? 0xFFFFFFFFu : 0u;
        }
    }
    return table;
}
alignas(64) inline constexpr EdgeMaskTable kEdgeMasks = MakeEdgeMasks();

// The row of kEdgeMasks before that of slot d, an edge slot.
inline const float *EdgeMasksBefore(int d)
{
    const int e = d < sor_detail::kFirstMiddleSlot ? d : d - sor_detail::kLastMiddleSlot - 1 + sor_detail::kFirstMiddleSlot;
    return reinterpret_cast<const float *>(kEdgeMasks.bits[e]);
}

// A band's walk about to relax slot d. Its pointers are at slot d - 1, and
// each slot's first access of each moves it on by one slot (LDP and STP
// with pre-index), so that the walk takes no add to step them: the up
// links' coefficients of slot d - 1 (the slot's others lie from -48 to +8
// floats from its own), its increments, and in edge slots its row of
// kEdgeMasks.
struct SlotWalk {
    const float *band;  // the band's coefficients, which the loads from upWeights read
    const float *upWeights;
    float *du;
    float *dv;
    ptrdiff_t duAboveBytes;  // from du to lanes 4 .. 7 of slot d + 14 of the band above
    ptrdiff_t dvAboveBytes;
    ptrdiff_t duBelowBytes;  // from du to lanes 0 .. 3 of slot d - 14 of the band below
    ptrdiff_t dvBelowBytes;
    const float *edgeMasks;
};
constexpr int kCoefficientSlotFloats = layout::kCoefficients * layout::kSlotFloats;

inline ptrdiff_t BytesFrom(const float *from, const float *to)
{
    return reinterpret_cast<const char *>(to) - reinterpret_cast<const char *>(from);
}

MV_HOT_INLINE simd::Vec4 LoadAt(const float *p, ptrdiff_t bytes)
{
    return simd::Load(reinterpret_cast<const float *>(reinterpret_cast<const char *>(p) + bytes));
}

template <bool kEdge>
inline SlotWalk WalkFrom(const float *coefficients, const BandIncrements &b, int d)
{
    using namespace sor_detail;
    float *du = Slot(b.du, d - 1);
    float *dv = Slot(b.dv, d - 1);
    return SlotWalk{coefficients,
                    CoefficientSlot(coefficients, d - 1) + layout::kUp * kLanes,
                    du,
                    dv,
                    BytesFrom(du, Slot(b.duAbove, d + kBandAbove) + 4),
                    BytesFrom(dv, Slot(b.dvAbove, d + kBandAbove) + 4),
                    BytesFrom(du, Slot(b.duBelow, d - kBandAbove)),
                    BytesFrom(dv, Slot(b.dvBelow, d - kBandAbove)),
                    kEdge ? EdgeMasksBefore(d) : nullptr};
}

// The eight floats at p + kOffset as a pair.
template <int kOffset>
MV_HOT_INLINE Vec8 PairAt(const float *p)
{
    Vec8 v;
    simd::LoadPairAt<kOffset>(p, v.lo, v.hi);
    return v;
}

// What a band's walk keeps of the old values just ahead of it: the terms
// (omega - 1) x old of the slot to relax, formed while they were the slot
// before's right neighbours, and the next slot's values, its right
// neighbours. The terms, not the values: a value loaded for the lower
// neighbours so lives in a register for two slots, not three, and the
// registers keep their roles from one pair of slots to the next.
struct OldSlots {
    Vec8 termU;
    Vec8 termV;
    Vec8 rightU;
    Vec8 rightV;
};

MV_HOT_INLINE Vec8 OldTerm(Vec8 old) { return Mul(old, Set1(sor::kOmegaMinusOne)); }

// The walk's slot + kSlot as UpdateSlot reads it, each value loaded where it
// is asked for: the coefficients as pairs; the upper neighbours, the slot
// before the last moved up a lane with lane 0 from the band above; after the
// first sweep its lower neighbours, the old values of slot d + 2 moved down a
// lane with lane 7 from the band below (those values are kept in next for
// the walk), and the slot's old values' terms and right neighbours as the
// walk has them (+0 in the first sweep).
// Lanes j are floats SlotLanePosition(j): moved by one lane, the odd lanes
// are the even ones as they are, and the even lanes the odd ones moved by
// one float, with the neighbouring band's lane at the end.
template <bool kFirstSweep, bool kEdge>
struct WalkedSlot {
    // Copies, not references: through a reference GCC keeps the walk and
    // the chain in memory. The walk's pointers are at the slot, but du and
    // dv, which its store moves on, at the slot before.
    SlotWalk w;
    Vec8 upWeight;
    Vec8 uBefore;
    Vec8 vBefore;
    OldSlots old;
    Mask8 inside;      // edge slots only
    Mask8 edgeColumn;  // edge slots only
    mutable Vec8 nextU;
    mutable Vec8 nextV;

    template <int kCoefficient>
    Vec8 Weight() const
    {
        if (kCoefficient == layout::kUp) {
            return upWeight;
        }
        Vec8 v;
        simd::LoadPairAtWithin<(kCoefficient - layout::kUp) * kLanes, layout::kCoefficientBand>(w.upWeights, w.band,
                                                                                               v.lo, v.hi);
        return v;
    }
    Vec8 A11() const { return Weight<layout::kA11>(); }
    Vec8 A12() const { return Weight<layout::kA12>(); }
    Vec8 A22() const { return Weight<layout::kA22>(); }
    Vec8 B1() const { return Weight<layout::kB1>(); }
    Vec8 B2() const { return Weight<layout::kB2>(); }
    void Up(Vec8 &u, Vec8 &v) const
    {
        u = UpOf(w.du, w.duAboveBytes, uBefore);
        v = UpOf(w.dv, w.dvAboveBytes, vBefore);
    }
    void Down(Vec8 &u, Vec8 &v) const
    {
        if (kFirstSweep) {
            u = Zero();
            v = Zero();
            return;
        }
        nextU = PairAt<3 * layout::kSlotFloats>(w.du);
        nextV = PairAt<3 * layout::kSlotFloats>(w.dv);
        u = DownOf(nextU, w.du, w.duBelowBytes);
        v = DownOf(nextV, w.dv, w.dvBelowBytes);
    }
    void Right(Vec8 &u, Vec8 &v) const
    {
        u = old.rightU;
        v = old.rightV;
    }
    void OldTerms(Vec8 &u, Vec8 &v) const
    {
        u = old.termU;
        v = old.termV;
    }
    // Asked for in edge slots only.
    void EdgeMasks(int, Mask8 &in, Mask8 &edge) const
    {
        in = inside;
        edge = edgeColumn;
    }

    // Lanes 1, 3, 5, 7 take lanes 0, 2, 4, 6 of the slot before; lanes 0,
    // 2, 4, 6 take lane 7 of the band above and lanes 1, 3, 5.
    static Vec8 UpOf(const float *slots, ptrdiff_t aboveBytes, Vec8 before)
    {
        return Vec8{simd::ShiftUpFrom(before.hi, LoadAt(slots, aboveBytes)), before.lo};
    }
    // Lanes 0, 2, 4, 6 take lanes 1, 3, 5, 7 of slot d + 2; lanes 1, 3, 5, 7
    // take its lanes 2, 4, 6 and lane 0 of the band below.
    static Vec8 DownOf(Vec8 next, const float *slots, ptrdiff_t belowBytes)
    {
        return Vec8{next.hi, simd::ShiftDownFrom(next.lo, LoadAt(slots, belowBytes))};
    }
};

MV_HOT_INLINE Mask8 MaskOfBits(Vec8 bits)
{
    return Mask8{simd::Mask4{vreinterpretq_u32_f32(bits.lo.raw)}, simd::Mask4{vreinterpretq_u32_f32(bits.hi.raw)}};
}

// Relaxes the walk's slot, as RelaxSlot does, and moves the walk and `old`
// on by one slot: the right neighbours give the terms, and the old values
// of slot + 2, loaded for the lower neighbours, are the right ones. The up
// links' weights, which UpdateSlot asks for first, and the edge masks are
// the loads that step their pointers; the stores step du and dv.
template <bool kFirstSweep, bool kFiniteLinks, bool kEdge>
MV_HOT_INLINE void RelaxWalkSlot(SlotWalk &w, SlotChain &chain, OldSlots &old)
{
    const Vec8 zero = Zero();
    Vec8 upWeight;
    simd::LoadPairPreStep<kCoefficientSlotFloats>(w.upWeights, upWeight.lo, upWeight.hi);
    Mask8 inside{};
    Mask8 edgeColumn{};
    if (kEdge) {
        Vec8 in;
        simd::LoadPairPreStep<kEdgeMaskFloats>(w.edgeMasks, in.lo, in.hi);
        inside = MaskOfBits(in);
        edgeColumn = MaskOfBits(PairAt<kLanes>(w.edgeMasks));
    }
    const WalkedSlot<kFirstSweep, kEdge> slot{w, upWeight, chain.uBefore, chain.vBefore, old, inside, edgeColumn,
                                              zero, zero};
    UpdateSlot<kFirstSweep, kEdge, kFiniteLinks>(slot, chain, 0);
    simd::StorePairPreStep<layout::kSlotFloats>(w.du, chain.u.lo, chain.u.hi);
    simd::StorePairPreStep<layout::kSlotFloats>(w.dv, chain.v.lo, chain.v.hi);
    if (!kFirstSweep) {
        old = OldSlots{OldTerm(old.rightU), OldTerm(old.rightV), slot.nextU, slot.nextV};
    }
}

} // namespace sor_walk_detail

// The slots d .. end - 1 of kCount bands in step, edge slots (kEdge) or
// middle ones, two slots an iteration: the chains' values then change roles
// between the two copies instead of being moved from register to register.
template <int kCount, bool kLeadFirstSweep, bool kLeadFiniteLinks, bool kEdge>
int WalkSlots(const float *const *coefficients, const BandIncrements *b, SlotChain *chain, int d, int end)
{
    using namespace sor_walk_detail;
    // The walks and chains as values of this function: through the
    // caller's arrays GCC would keep the chains in memory.
    SlotWalk walk[kCount];
    SlotChain local[kCount];
    OldSlots old[kCount];
#pragma GCC unroll 8
    for (int i = 0; i < kCount; ++i) {
        walk[i] = WalkFrom<kEdge>(coefficients[i], b[i], d);
        local[i] = chain[i];
        // A first sweep reads the cleared increments, +0, whatever the
        // slots still hold.
        const bool firstSweep = i == 0 && kLeadFirstSweep;
        old[i] = firstSweep ? OldSlots{Zero(), Zero(), Zero(), Zero()}
                            : OldSlots{OldTerm(PairAt<layout::kSlotFloats>(walk[i].du)),
                                       OldTerm(PairAt<layout::kSlotFloats>(walk[i].dv)),
                                       PairAt<2 * layout::kSlotFloats>(walk[i].du),
                                       PairAt<2 * layout::kSlotFloats>(walk[i].dv)};
    }
    static_assert((sor_detail::kFirstMiddleSlot - layout::kFirstSlot) % 2 == 0 &&
                      (sor_detail::kLastMiddleSlot + 1 - sor_detail::kFirstMiddleSlot) % 2 == 0 &&
                      (layout::kLastSlot - sor_detail::kLastMiddleSlot) % 2 == 0,
                  "whole pairs of slots");
    for (int pairs = (end - d) / 2; pairs > 0; --pairs) {
        RelaxWalkSlot<kLeadFirstSweep, kLeadFiniteLinks, kEdge>(walk[0], local[0], old[0]);
#pragma GCC unroll 8
        for (int i = 1; i < kCount; ++i) {
            RelaxWalkSlot<false, false, kEdge>(walk[i], local[i], old[i]);
        }
        RelaxWalkSlot<kLeadFirstSweep, kLeadFiniteLinks, kEdge>(walk[0], local[0], old[0]);
#pragma GCC unroll 8
        for (int i = 1; i < kCount; ++i) {
            RelaxWalkSlot<false, false, kEdge>(walk[i], local[i], old[i]);
        }
        d += 2;
    }
#pragma GCC unroll 8
    for (int i = 0; i < kCount; ++i) {
        chain[i] = local[i];
    }
    return d;
}

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
