// The SOR's middle slots on NEON (see RelaxSlot in sor_bands-inl.h): one band
// walks its slots with pointers that step one slot at a time, and every load
// and store of a slot is one instruction at a constant or register offset
// from them, each slot's eight coefficients four pairs of vectors.
//
// Included by kernels-inl.h for the paired target on NEON (MV_SIMD_NEON),
// after sor_bands-inl.h.
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

namespace sor_walk_detail {

// A band's walk: its pointers at slot d, and where the neighbours of the
// bands above and below lie from them.
struct SlotWalk {
    const float *coefficients;
    float *du;
    float *dv;
    ptrdiff_t duAboveBytes;  // from du to lanes 4 .. 7 of slot d + 14 of the band above
    ptrdiff_t dvAboveBytes;
    ptrdiff_t duBelowBytes;  // from du to lanes 0 .. 3 of slot d - 14 of the band below
    ptrdiff_t dvBelowBytes;
};

inline ptrdiff_t BytesFrom(const float *from, const float *to)
{
    return reinterpret_cast<const char *>(to) - reinterpret_cast<const char *>(from);
}

MV_HOT_INLINE simd::Vec4 LoadAt(const float *p, ptrdiff_t bytes)
{
    return simd::Load(reinterpret_cast<const float *>(reinterpret_cast<const char *>(p) + bytes));
}

inline SlotWalk WalkFrom(const float *coefficients, const BandIncrements &b, int d)
{
    using namespace sor_detail;
    float *du = Slot(b.du, d);
    float *dv = Slot(b.dv, d);
    return SlotWalk{CoefficientSlot(coefficients, d),
                    du,
                    dv,
                    BytesFrom(du, Slot(b.duAbove, d + kBandAbove) + 4),
                    BytesFrom(dv, Slot(b.dvAbove, d + kBandAbove) + 4),
                    BytesFrom(du, Slot(b.duBelow, d - kBandAbove)),
                    BytesFrom(dv, Slot(b.dvBelow, d - kBandAbove))};
}

// The eight floats at p + kOffset as a pair.
template <int kOffset>
MV_HOT_INLINE Vec8 PairAt(const float *p)
{
    Vec8 v;
    simd::LoadPairAt<kOffset>(p, v.lo, v.hi);
    return v;
}

// The walk's slot + kSlot as UpdateSlot reads it, each value loaded where it
// is asked for: the coefficients as pairs; the upper neighbours, the slot
// before the last moved up a lane with lane 0 from the band above; after the
// first sweep its lower neighbours, slot d + 2 moved down a lane with lane 7
// from the band below, and the slot's old values and right neighbours as
// the walk has loaded them (+0 in the first sweep).
template <bool kFirstSweep, int kSlot>
struct WalkedSlot {
    static constexpr int kCoefficientsAt = kSlot * layout::kCoefficients * layout::kSlotFloats;
    static constexpr int kAt = kSlot * layout::kSlotFloats;
    // Copies, not references: through a reference GCC keeps the walk and
    // the chain in memory.
    SlotWalk w;
    Vec8 uBefore;
    Vec8 vBefore;
    Vec8 oldU;
    Vec8 oldV;
    Vec8 rightU;
    Vec8 rightV;

    template <int kCoefficient>
    Vec8 Weight() const
    {
        return PairAt<kCoefficientsAt + kCoefficient * kLanes>(w.coefficients);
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
        u = kFirstSweep ? Zero() : DownOf(w.du, w.duBelowBytes);
        v = kFirstSweep ? Zero() : DownOf(w.dv, w.dvBelowBytes);
    }
    void Right(Vec8 &u, Vec8 &v) const
    {
        u = rightU;
        v = rightV;
    }
    void Old(Vec8 &u, Vec8 &v) const
    {
        u = oldU;
        v = oldV;
    }

    static Vec8 UpOf(const float *slots, ptrdiff_t aboveBytes, Vec8 before)
    {
        return Vec8{simd::ShiftUpFrom(before.lo, LoadAt(slots + kAt, aboveBytes)),
                    simd::ShiftUpFrom(before.hi, before.lo)};
    }
    static Vec8 DownOf(const float *slots, ptrdiff_t belowBytes)
    {
        return Vec8{simd::Load(slots + kAt + 2 * kLanes + 1),
                    simd::ShiftDownFrom(simd::Load(slots + kAt + 2 * kLanes + 4), LoadAt(slots + kAt, belowBytes))};
    }
};

// Relaxes the walk's slot + kSlot, as RelaxSlot does. oldU and oldV hold
// the slot's old values, loaded as the slot before's right neighbours, and
// take this slot's right neighbours.
template <bool kFirstSweep, bool kFiniteLinks, int kSlot>
MV_HOT_INLINE void RelaxWalkSlot(const SlotWalk &w, SlotChain &chain, Vec8 &oldU, Vec8 &oldV)
{
    constexpr int kAt = kSlot * layout::kSlotFloats;
    const Vec8 zero = Zero();
    const Vec8 rightU = kFirstSweep ? zero : PairAt<kAt + kLanes>(w.du);
    const Vec8 rightV = kFirstSweep ? zero : PairAt<kAt + kLanes>(w.dv);
    UpdateSlot<kFirstSweep, false, kFiniteLinks>(WalkedSlot<kFirstSweep, kSlot>{w, chain.uBefore, chain.vBefore,
                                                                                 kFirstSweep ? zero : oldU,
                                                                                 kFirstSweep ? zero : oldV, rightU, rightV},
                                                 chain, 0);
    oldU = rightU;
    oldV = rightV;
    Store(w.du + kSlot * layout::kSlotFloats, chain.u);
    Store(w.dv + kSlot * layout::kSlotFloats, chain.v);
}

} // namespace sor_walk_detail

// The middle slots of kCount bands in step, two slots an iteration: the
// chains' values then change roles between the two copies instead of being
// moved from register to register.
template <int kCount, bool kLeadFirstSweep, bool kLeadFiniteLinks>
int RelaxMiddleSlots(const float *const *coefficients, const BandIncrements *b, SlotChain *chain, int d)
{
    using namespace sor_walk_detail;
    static_assert((sor_detail::kLastMiddleSlot + 1 - sor_detail::kFirstMiddleSlot) % 2 == 0, "whole pairs");
    // The walks and chains as values of this function: through the
    // caller's arrays GCC would keep the chains in memory.
    SlotWalk walk[kCount];
    SlotChain local[kCount];
    Vec8 oldU[kCount];
    Vec8 oldV[kCount];
#pragma GCC unroll 8
    for (int i = 0; i < kCount; ++i) {
        walk[i] = WalkFrom(coefficients[i], b[i], d);
        local[i] = chain[i];
        oldU[i] = PairAt<0>(walk[i].du);
        oldV[i] = PairAt<0>(walk[i].dv);
    }
    for (; d + 1 <= sor_detail::kLastMiddleSlot; d += 2) {
        RelaxWalkSlot<kLeadFirstSweep, kLeadFiniteLinks, 0>(walk[0], local[0], oldU[0], oldV[0]);
#pragma GCC unroll 8
        for (int i = 1; i < kCount; ++i) {
            RelaxWalkSlot<false, false, 0>(walk[i], local[i], oldU[i], oldV[i]);
        }
        RelaxWalkSlot<kLeadFirstSweep, kLeadFiniteLinks, 1>(walk[0], local[0], oldU[0], oldV[0]);
#pragma GCC unroll 8
        for (int i = 1; i < kCount; ++i) {
            RelaxWalkSlot<false, false, 1>(walk[i], local[i], oldU[i], oldV[i]);
        }
#pragma GCC unroll 8
        for (int i = 0; i < kCount; ++i) {
            walk[i].coefficients += 2 * layout::kCoefficients * layout::kSlotFloats;
            walk[i].du += 2 * layout::kSlotFloats;
            walk[i].dv += 2 * layout::kSlotFloats;
        }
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
