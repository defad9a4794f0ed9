// The coupled SOR of SorCoupledSlow on bands stored along steep diagonals,
// and the flow update after it.
//
// Slot d of band k holds the pixels (8k + j, d - 2j) in its lanes j. Within
// one sweep these eight pixels do not depend on one another, and their
// neighbours are slots too: left is slot d - 1, right slot d + 1, up slot d - 2
// moved one lane (lane 0 from lane 7 of slot d + 14 of the band above), down
// slot d + 2 moved one lane the other way (lane 7 from lane 0 of slot d - 14 of
// the band below). So a sweep over a band walks its slots left to right, and a
// slot waits for the new values of the slot before only through its left
// neighbours, which enter its sum last; its upper neighbours were made two
// slots earlier. A link that does not exist has weight +0 and a neighbour of
// +0, and x - (+0 x +0) is x for every x, so every pixel sums exactly the
// terms of the row-by-row sweep. Columns 0 .. 3 and 760 .. 767 sum their
// neighbours in the order up, left, down, right (UpdatePixel), the others in
// the order up, down, right, left (SorCoupleSlowMiddle); the slots that hold
// both kinds choose per lane, and keep +0 in the lanes outside the image.
//
// Compiled once per kernel target: include only from a kernels_*.cpp file.
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

namespace sor_detail {

// The slots whose lanes all lie in columns 4 .. 759; the others hold an edge
// column or a lane outside the image.
constexpr int kFirstMiddleSlot = sor::kLeadColumns + layout::kLaneStep * (kBandRows - 1);
constexpr int kLastMiddleSlot = sor::kMiddleEnd;
// Lane 0 of the slot holds the row below the band above's lane 7 at slot
// d + kBandAbove; lane 7 holds the row above the band below's lane 0 at slot
// d - kBandAbove.
constexpr int kBandAbove = layout::kLaneStep * (kBandRows - 1);

inline const float *Slot(const float *band, int d) { return band + static_cast<size_t>(d + layout::kSlotBase) * layout::kSlotFloats; }
inline float *Slot(float *band, int d) { return band + static_cast<size_t>(d + layout::kSlotBase) * layout::kSlotFloats; }
inline const float *CoefficientSlot(const float *band, int d)
{
    return band + static_cast<size_t>(d + layout::kSlotBase) * layout::kCoefficients * layout::kSlotFloats;
}

} // namespace sor_detail

// The eight planes of a band, eight padded rows each, into the band's slots:
// eight slots at a time, by loading each row shifted by its lane's columns and
// turning the 8 x 8 block. planes[p] is column 0 of plane p's first row; its
// rows lie kPitch apart. A target may bring its own (pack_band_neon-inl.h).
#if !MV_SIMD_NEON
inline void PackBand(const float *const (&planes)[layout::kBandPlanes], float *coefficients)
{
    using namespace sor_detail;
    for (int d0 = -layout::kSlotBase; d0 + kLanes <= layout::kSlots - layout::kSlotBase; d0 += kLanes) {
        float *slots = coefficients + static_cast<size_t>(d0 + layout::kSlotBase) * layout::kCoefficients * kLanes;
#pragma GCC unroll 8
        for (int plane = 0; plane < layout::kBandPlanes; ++plane) {
            const float *rows = planes[plane];
            Vec8 block[kLanes];
            LoadTransposed8x8(rows + d0, layout::kPitch - layout::kLaneStep, block);
#pragma GCC unroll 8
            for (int i = 0; i < kLanes; ++i) {
                Store(slots + (i * layout::kCoefficients + plane) * kLanes, block[i]);
            }
        }
    }
}
#endif

// The increments of one band and the bands above and below (a band of zeros
// at the image's top and bottom).
struct BandIncrements {
    float *du;
    float *dv;
    const float *duAbove;
    const float *dvAbove;
    const float *duBelow;
    const float *dvBelow;
};

// The coefficients of one slot.
struct SlotCoefficients {
    Vec8 a11;
    Vec8 a12;
    Vec8 a22;
    Vec8 b1;
    Vec8 b2;
    Vec8 right;
    Vec8 up;
    Vec8 down;
};

MV_HOT_INLINE SlotCoefficients LoadSlotCoefficients(const float *c)
{
    return SlotCoefficients{Load(c + layout::kA11 * kLanes), Load(c + layout::kA12 * kLanes),
                            Load(c + layout::kA22 * kLanes), Load(c + layout::kB1 * kLanes),
                            Load(c + layout::kB2 * kLanes),  Load(c + layout::kRight * kLanes),
                            Load(c + layout::kUp * kLanes),  Load(c + layout::kDown * kLanes)};
}


// One band's sweep: its coefficients, the increments it reads and writes,
// whether it is the band's first sweep and, for a first sweep, whether the
// band's link weights are all finite.
struct SweepTask {
    const float *coefficients;
    BandIncrements increments;
    bool firstSweep;
    bool finiteLinks;
};

// What a sweep over a band's slots carries from one slot to the next: the new
// values of the last slot (the next one's left neighbours) and of the slot
// before (moved one lane, the next one's upper neighbours), and the last
// slot's right link, the next one's left link.
struct SlotChain {
    Vec8 u;
    Vec8 v;
    Vec8 uBefore;
    Vec8 vBefore;
    Vec8 rightWeight;
};

// The lanes of slot d whose columns d - 2j lie inside the image, and those
// in its first kLeadColumns or after kMiddleEnd.
MV_HOT_INLINE void SlotEdgeMasks(int d, Mask8 &inside, Mask8 &edgeColumn)
{
    const Vec8 column = Sub(Set1(static_cast<float>(d)), Mul(Iota(), Set1(static_cast<float>(layout::kLaneStep))));
    inside = And(GreaterEqual(column, Zero()), LessEqual(column, Set1(static_cast<float>(kWidth - 1))));
    edgeColumn = Or(Less(column, Set1(sor::kLeadColumns - 0.5f)), Greater(column, Set1(sor::kMiddleEnd + 0.5f)));
}

// The values a slot's update reads besides the chain, all loaded before it:
// its coefficients, its upper neighbours and, after the first sweep, its
// right and lower neighbours and its own old values (+0 in the first sweep).
// UpdateSlot asks for each as it needs it (Weight, Up, Down, Right, and the
// old values' terms OldTerms), so that a source may also load it then, or
// have it ready (see sor_walk_neon-inl.h).
struct LoadedSlot {
    SlotCoefficients k;
    Vec8 upU;
    Vec8 upV;
    Vec8 rightU;
    Vec8 rightV;
    Vec8 downU;
    Vec8 downV;
    Vec8 oldU;
    Vec8 oldV;

    template <int kCoefficient>
    Vec8 Weight() const
    {
        static_assert(kCoefficient == layout::kRight || kCoefficient == layout::kUp || kCoefficient == layout::kDown,
                      "a link");
        return kCoefficient == layout::kRight ? k.right : kCoefficient == layout::kUp ? k.up : k.down;
    }
    Vec8 A11() const { return k.a11; }
    Vec8 A12() const { return k.a12; }
    Vec8 A22() const { return k.a22; }
    Vec8 B1() const { return k.b1; }
    Vec8 B2() const { return k.b2; }
    void Up(Vec8 &u, Vec8 &v) const { u = upU, v = upV; }
    void Down(Vec8 &u, Vec8 &v) const { u = downU, v = downV; }
    void Right(Vec8 &u, Vec8 &v) const { u = rightU, v = rightV; }
    // The old values times omega - 1.
    void OldTerms(Vec8 &u, Vec8 &v) const
    {
        u = Mul(oldU, Set1(sor::kOmegaMinusOne));
        v = Mul(oldV, Set1(sor::kOmegaMinusOne));
    }
    // An edge slot's lanes inside the image, and those in its edge columns.
    static void EdgeMasks(int d, Mask8 &inside, Mask8 &edgeColumn) { SlotEdgeMasks(d, inside, edgeColumn); }
};

// The new values of slot d of a band, which the chain then carries. In the
// first sweep the old values of the slot and of its right and lower
// neighbours are the cleared increments, +0; with finite link weights
// (kFiniteLinks) their products are zeros, and the sums leave them out (see
// below).
template <bool kFirstSweep, bool kEdgeSlot, bool kFiniteLinks, class Source>
MV_HOT_INLINE void UpdateSlot(const Source &s, SlotChain &chain, int d)
{
    const Vec8 wLeft = chain.rightWeight;
    const Vec8 zero = Zero();
    // The neighbours' products are summed as they are, and the sum is added
    // to b: ((0 - p1) - p2) - ... is, rounding to nearest being symmetric,
    // the negation of (p1 + p2) + ... down to the NaN it carries, except that
    // it is +0 where the sum is a zero of either sign. So b minus the one
    // equals b plus the other wherever b is not -0, and b1, b2 never are:
    // the data term makes them as 0 - x, which is not -0, and SubLaplacian
    // only adds and subtracts terms, which keeps a value that is not -0 so.
    // For the same reason a sum may leave out a term that is a zero: that
    // changes it at most in the sign of a zero result. In the first sweep
    // with finite link weights the right and lower neighbours' products are
    // such zeros, and both orders of the sum come down to up + left.
    constexpr bool kZeroTermsLeftOut = kFirstSweep && kFiniteLinks;
    const Vec8 wUp = s.template Weight<layout::kUp>();
    Vec8 upU;
    Vec8 upV;
    s.Up(upU, upV);
    const Vec8 upTermU = Mul(wUp, upU);
    const Vec8 upTermV = Mul(wUp, upV);
    const Vec8 wRight = s.template Weight<layout::kRight>();
    Vec8 downU = zero;
    Vec8 downV = zero;
    Vec8 rightU = zero;
    Vec8 rightV = zero;
    Vec8 wDown = zero;
    Vec8 accU;
    Vec8 accV;
    if (kZeroTermsLeftOut) {
        accU = Add(upTermU, Mul(wLeft, chain.u));
        accV = Add(upTermV, Mul(wLeft, chain.v));
    } else {
        wDown = s.template Weight<layout::kDown>();
        s.Down(downU, downV);
        s.Right(rightU, rightV);
        accU = Add(Add(Add(upTermU, Mul(wDown, downU)), Mul(wRight, rightU)), Mul(wLeft, chain.u));
        accV = Add(Add(Add(upTermV, Mul(wDown, downV)), Mul(wRight, rightV)), Mul(wLeft, chain.v));
    }
    Mask8 inside;
    if (kEdgeSlot) {
        Mask8 edgeColumn;
        s.EdgeMasks(d, inside, edgeColumn);
        if (!kZeroTermsLeftOut) {
            const Vec8 edgeU = Add(Add(Add(upTermU, Mul(wLeft, chain.u)), Mul(wDown, downU)), Mul(wRight, rightU));
            const Vec8 edgeV = Add(Add(Add(upTermV, Mul(wLeft, chain.v)), Mul(wDown, downV)), Mul(wRight, rightV));
            accU = Select(edgeColumn, edgeU, accU);
            accV = Select(edgeColumn, edgeV, accV);
        }
    }
    const Vec8 su = Add(s.B1(), accU);
    const Vec8 sv = Add(s.B2(), accV);
    const Vec8 omega = Set1(sor::kOmega);
    const Vec8 a12 = s.A12();
    // In the first sweep the old values are +0, and so are their terms.
    Vec8 oldTermU = zero;
    Vec8 oldTermV = zero;
    if (!kFirstSweep) {
        s.OldTerms(oldTermU, oldTermV);
    }
    Vec8 newU = Sub(Mul(Sub(Mul(su, s.A22()), Mul(sv, a12)), omega), oldTermU);
    Vec8 newV = Sub(Mul(Sub(Mul(sv, s.A11()), Mul(su, a12)), omega), oldTermV);
    if (kEdgeSlot) {
        newU = IfThenElseZero(inside, newU);
        newV = IfThenElseZero(inside, newV);
    }
    chain.uBefore = chain.u;
    chain.vBefore = chain.v;
    chain.u = newU;
    chain.v = newV;
    chain.rightWeight = wRight;
}

// On NEON the slots keep their lanes in an order of their own, and their
// walk (sor_walk_neon-inl.h) relaxes them.
#if !MV_SIMD_NEON
// The upper neighbours of a slot: the slot before its left neighbour moved
// up one lane, lane 0 from lane 7 of `above` (slot d + 14 of the band above).
MV_HOT_INLINE Vec8 UpperNeighbours(Vec8 before, const float *above) { return ShiftUpLanes(before, above[7]); }

// Relaxes slot d of a band (see UpdateSlot).
template <bool kFirstSweep, bool kEdgeSlot, bool kFiniteLinks = false>
MV_HOT_INLINE void RelaxSlot(const float *coefficients, const BandIncrements &b, SlotChain &chain, int d)
{
    using namespace sor_detail;
    float *u = Slot(b.du, d);
    float *v = Slot(b.dv, d);
    const Vec8 zero = Zero();
    LoadedSlot s{LoadSlotCoefficients(CoefficientSlot(coefficients, d)),
                 UpperNeighbours(chain.uBefore, Slot(b.duAbove, d + kBandAbove)),
                 UpperNeighbours(chain.vBefore, Slot(b.dvAbove, d + kBandAbove)),
                 zero, zero, zero, zero, zero, zero};
    if (!kFirstSweep) {
        s.rightU = Load(u + kLanes);
        s.rightV = Load(v + kLanes);
        s.downU = WithLastLane(Load(u + 2 * kLanes + 1), Slot(b.duBelow, d - kBandAbove)[0]);
        s.downV = WithLastLane(Load(v + 2 * kLanes + 1), Slot(b.dvBelow, d - kBandAbove)[0]);
        s.oldU = Load(u);
        s.oldV = Load(v);
    }
    UpdateSlot<kFirstSweep, kEdgeSlot, kFiniteLinks>(s, chain, d);
    Store(u, chain.u);
    Store(v, chain.v);
}

// Slot d of each of kCount bands; only the first may be in its first sweep.
template <int kCount, bool kLeadFirstSweep, bool kEdgeSlot, bool kLeadFiniteLinks>
MV_HOT_INLINE void RelaxSlots(const float *const *coefficients, const BandIncrements *b, SlotChain *chain, int d)
{
    RelaxSlot<kLeadFirstSweep, kEdgeSlot, kLeadFiniteLinks>(coefficients[0], b[0], chain[0], d);
#pragma GCC unroll 8
    for (int i = 1; i < kCount; ++i) {
        RelaxSlot<false, kEdgeSlot>(coefficients[i], b[i], chain[i], d);
    }
}
#endif

#if MV_SIMD_NEON
// The slots d .. end - 1, as RelaxSlots relaxes them, on NEON
// (sor_walk_neon-inl.h): edge slots (kEdge) or middle ones. Returns end.
template <int kCount, bool kLeadFirstSweep, bool kLeadFiniteLinks, bool kEdge>
int WalkSlots(const float *const *coefficients, const BandIncrements *b, SlotChain *chain, int d, int end);
#endif

// The sweeps of kCount bands in step, slot by slot (see SweepLevel); only
// tasks[0] may be in its first sweep. Each band's sweep is a chain of
// latencies from slot to slot, and in step the core overlaps the chains.
template <int kCount, bool kLeadFirstSweep, bool kLeadFiniteLinks>
inline void SweepBandsInStep(const SweepTask *tasks)
{
    using namespace sor_detail;
    const float *coefficients[kCount];
    BandIncrements b[kCount];
    SlotChain chain[kCount];
#pragma GCC unroll 8
    for (int i = 0; i < kCount; ++i) {
        coefficients[i] = tasks[i].coefficients;
        b[i] = tasks[i].increments;
        chain[i] = SlotChain{Load(Slot(b[i].du, layout::kFirstSlot - 1)), Load(Slot(b[i].dv, layout::kFirstSlot - 1)),
                             Load(Slot(b[i].du, layout::kFirstSlot - 2)), Load(Slot(b[i].dv, layout::kFirstSlot - 2)),
                             Load(CoefficientSlot(coefficients[i], layout::kFirstSlot - 1) + layout::kRight * kLanes)};
    }
    int d = layout::kFirstSlot;
#if MV_SIMD_NEON
    d = WalkSlots<kCount, kLeadFirstSweep, kLeadFiniteLinks, true>(coefficients, b, chain, d, kFirstMiddleSlot);
    d = WalkSlots<kCount, kLeadFirstSweep, kLeadFiniteLinks, false>(coefficients, b, chain, d, kLastMiddleSlot + 1);
    d = WalkSlots<kCount, kLeadFirstSweep, kLeadFiniteLinks, true>(coefficients, b, chain, d, layout::kLastSlot + 1);
#else
    for (; d < kFirstMiddleSlot; ++d) {
        RelaxSlots<kCount, kLeadFirstSweep, true, kLeadFiniteLinks>(coefficients, b, chain, d);
    }
    // Two slots an iteration: the chains' values then change roles between
    // the two copies instead of being moved from register to register.
    for (; d + 1 <= kLastMiddleSlot; d += 2) {
        RelaxSlots<kCount, kLeadFirstSweep, false, kLeadFiniteLinks>(coefficients, b, chain, d);
        RelaxSlots<kCount, kLeadFirstSweep, false, kLeadFiniteLinks>(coefficients, b, chain, d + 1);
    }
    for (; d <= kLastMiddleSlot; ++d) {
        RelaxSlots<kCount, kLeadFirstSweep, false, kLeadFiniteLinks>(coefficients, b, chain, d);
    }
    for (; d <= layout::kLastSlot; ++d) {
        RelaxSlots<kCount, kLeadFirstSweep, true, kLeadFiniteLinks>(coefficients, b, chain, d);
    }
#endif
}

// The sweeps of tasks[0 .. count - 1] in step, count <= kMost.
template <int kMost>
inline void SweepInStep(const SweepTask *tasks, int count)
{
    if constexpr (kMost > 1) {
        if (count < kMost) {
            SweepInStep<kMost - 1>(tasks, count);
            return;
        }
    }
    if (tasks[0].firstSweep && tasks[0].finiteLinks) {
        SweepBandsInStep<kMost, true, true>(tasks);
    } else if (tasks[0].firstSweep) {
        SweepBandsInStep<kMost, true, false>(tasks);
    } else {
        SweepBandsInStep<kMost, false, false>(tasks);
    }
}

// The sweeps of one level: tasks[i] is the band above tasks[i - 1] and one
// sweep further. Band k in sweep s reads, at slot d, lane 0 of slot d - 14 of
// band k + 1 in sweep s - 1, and overwrites slot d, which band k + 1 reads in
// that sweep at its slot d - 14. So band k may sweep in step with band k + 1,
// or any number of slots behind it: the level's sweeps run in step,
// kSweepsInStep at a time.
inline void SweepLevel(const SweepTask *tasks, int count)
{
    for (int i = 0; i < count; i += kSweepsInStep) {
        SweepInStep<kSweepsInStep>(tasks + i, count - i < kSweepsInStep ? count - i : kSweepsInStep);
    }
}

// The values of v, its NaNs as the one NaN of MV_CANONICAL_NAN_BITS (x <= x
// is an ordered comparison: false exactly in the NaN lanes), as
// CopyCanonicalNan writes them.
MV_HOT_INLINE Vec8 CanonicalNan(Vec8 v, Vec8 nan) { return Select(LessEqual(v, v), v, nan); }
inline float CanonicalNanScalar(float x, float nan) { return x <= x ? x : nan; }

inline float CanonicalNanValue()
{
    float nan;
    __builtin_memcpy(&nan, &MV_CANONICAL_NAN_BITS, sizeof nan);
    return nan;
}

// flow += increment for the eight rows of a band, from its slots: eight slots
// turned give, in vector j, row j's columns d0 - 2j .. d0 - 2j + 7. Where out
// is not null, the new values also go there, as CopyCanonicalNan writes them.
#if !MV_SIMD_NEON
inline void AddBandIncrement(const float *increment, float *flow, float *out, int band)
{
    using namespace sor_detail;
    const float nanScalar = CanonicalNanValue();
    const Vec8 nan = Set1(nanScalar);
    for (int d0 = 0; d0 <= layout::kLastSlot; d0 += kLanes) {
        Vec8 block[kLanes];
        LoadTransposed8x8(Slot(increment, d0), kLanes, block);
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) {
            const size_t rowStart = static_cast<size_t>(band * kBandRows + j) * kWidth;
            float *row = flow + rowStart;
            const int first = d0 - layout::kLaneStep * j;
            if (first >= 0 && first + kLanes <= kWidth) {
                const Vec8 sum = Add(Load(row + first), block[j]);
                Store(row + first, sum);
                if (out != nullptr) {
                    Store(out + rowStart + first, CanonicalNan(sum, nan));
                }
                continue;
            }
            alignas(32) float lanes[kLanes];
            Store(lanes, block[j]);
            for (int i = 0; i < kLanes; ++i) {
                const int column = first + i;
                if (column >= 0 && column < kWidth) {
                    row[column] = row[column] + lanes[i];
                    if (out != nullptr) {
                        out[rowStart + column] = CanonicalNanScalar(row[column], nanScalar);
                    }
                }
            }
        }
    }
}
#endif

// flow += +0 for the rows of a band: what a solve without sweeps adds; out as
// for AddBandIncrement.
inline void AddZeroIncrement(float *flow, float *out, int band)
{
    const size_t start = static_cast<size_t>(band) * kBandRows * kWidth;
    float *rows = flow + start;
    const Vec8 nan = Set1(CanonicalNanValue());
    for (int x = 0; x < kBandRows * kWidth; x += kLanes) {
        const Vec8 sum = Add(Load(rows + x), Zero());
        Store(rows + x, sum);
        if (out != nullptr) {
            Store(out + start + x, CanonicalNan(sum, nan));
        }
    }
}
inline void AddZeroIncrement(float *flow, int band) { AddZeroIncrement(flow, nullptr, band); }

// The slots' packing and flow update that the solver calls: the generic ones
// above, or on NEON those of slots_neon-inl.h, which kernels-inl.h includes
// after this file.
inline void PackBand(const float *const (&planes)[layout::kBandPlanes], float *coefficients);
inline void AddBandIncrement(const float *increment, float *flow, float *out, int band);

// The SOR's bands as the passes make them, eight rows each: where their
// slots live in the scratch memory, and the sweeps and flow updates of each
// level of the outer iteration (see outer_iteration-inl.h). The padding
// slots around the processed ones hold +0 throughout; no kernel writes them.
class EightRowSolver {
public:
    EightRowSolver(float *scratch, int sweeps)
        : scratch_(scratch), sweeps_(sweeps), lag_(sweeps > 1 ? sweeps - 1 : 1), incrementBands_(sweeps + 2)
    {
    }

    // The levels of an outer iteration: one per band, then the last sweeps.
    int Levels() const { return kBands + lag_; }

    void ClearSlots() const
    {
        const size_t before = static_cast<size_t>(layout::kSlotBase) * layout::kSlotFloats;
        const size_t afterStart = static_cast<size_t>(layout::kSlotBase + layout::kLastSlot + 1) * layout::kSlotFloats;
        for (int band = 0; band < incrementBands_ && sweeps_ > 0; ++band) {
            ZeroFloats(IncrementU(band), before);
            ZeroFloats(IncrementU(band) + afterStart, layout::kIncrementBand - afterStart);
            ZeroFloats(IncrementV(band), before);
            ZeroFloats(IncrementV(band) + afterStart, layout::kIncrementBand - afterStart);
        }
        ZeroFloats(ZeroBand(), layout::kIncrementBand);
    }

    // Band `band`'s completed planes (see PackBand), and whether all its
    // link weights are finite; bands come in order, one a level.
    void Pack(const float *const (&planes)[layout::kBandPlanes], int band, bool linksFinite)
    {
        PackBand(planes, Coefficients(band));
        newBandLinksFinite_ = linksFinite;
    }

    // Where the flow updates also write the refined flow, as CopyCanonicalNan
    // writes it (null: nowhere).
    void SetCopyOut(float *outU, float *outV)
    {
        outU_ = outU;
        outV_ = outV;
    }

    // After the passes of band `level` (if any): sweep s on band level - s,
    // then the flow update of band level - lag.
    void RunLevel(int level, float *flowU, float *flowV, IterationTimes &times) const
    {
        SweepTask tasks[kMaxSweeps];
        int count = 0;
        for (int s = 0; s < sweeps_; ++s) {
            const int band = level - s;
            if (band >= 0 && band < kBands) {
                tasks[count++] = SweepTask{Coefficients(band), Increments(band), s == 0, s == 0 && newBandLinksFinite_};
            }
        }
        SweepLevel(tasks, count);
        times.Lap(times.sweeps);
        const int done = level - lag_;
        if (done >= 0 && done < kBands) {
            if (sweeps_ > 0) {
                AddBandIncrement(IncrementU(done), flowU, outU_, done);
                AddBandIncrement(IncrementV(done), flowV, outV_, done);
            } else {
                AddZeroIncrement(flowU, outU_, done);
                AddZeroIncrement(flowV, outV_, done);
            }
        }
        times.Lap(times.flowUpdate);
    }

private:
    static void ZeroFloats(float *p, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            p[i] = 0.0f;
        }
    }

    float *Coefficients(int band) const
    {
        return scratch_ + layout::kCoefficientStart +
               static_cast<size_t>(band % sweeps_) * (layout::kCoefficientBand + layout::Stagger(4));
    }
    float *IncrementU(int band) const
    {
        return scratch_ + layout::kIncrementStart + static_cast<size_t>(band % incrementBands_) * layout::kIncrementPair;
    }
    float *IncrementV(int band) const { return IncrementU(band) + layout::kIncrementBand; }
    float *ZeroBand() const { return scratch_ + layout::kZeroBand; }

    BandIncrements Increments(int band) const
    {
        const float *zero = ZeroBand();
        return BandIncrements{IncrementU(band),
                              IncrementV(band),
                              band > 0 ? IncrementU(band - 1) : zero,
                              band > 0 ? IncrementV(band - 1) : zero,
                              band + 1 < kBands ? IncrementU(band + 1) : zero,
                              band + 1 < kBands ? IncrementV(band + 1) : zero};
    }

    float *scratch_;
    const int sweeps_;
    const int lag_;
    const int incrementBands_;
    // Whether every link weight of the band packed last is finite. Only its
    // first sweep, which runs right after it is made, asks.
    bool newBandLinksFinite_ = false;
    float *outU_ = nullptr;
    float *outV_ = nullptr;
};

// Whether a solver writes the host's copy of the flow with its flow updates:
// EightRowSolver does, once given its planes; other solvers do not.
template <class Solver>
inline bool TakesCopyOut(Solver &, float *, float *)
{
    return false;
}
inline bool TakesCopyOut(EightRowSolver &solver, float *outU, float *outV)
{
    solver.SetCopyOut(outU, outV);
    return true;
}

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
