// The coupled SOR of sor_bands-inl.h on AVX-512 with u and v side by side:
// one sixteen-lane vector holds slot d's eight du lanes, then its eight dv
// lanes. The two halves' formulas are the same operations on other operands
// (u's neighbours and a22 where v has its neighbours and a11), so every
// product and sum of both takes one 512-bit operation where the eight-lane
// sweep takes two: the same bits, with half the multiplications that bound
// the sweep, and the bands, slots and schedule of the eight-row solver.
//
// Its own slots: a band's increments hold per slot du (lanes 0 .. 7), then
// dv, and its coefficients hold per slot a22 and a11 side by side, b1 and b2
// side by side, then a12 and the right, up and down links (kUv* below). The
// lane moves to the upper and lower neighbours are one two-source permute
// each, within the halves: up takes lane 7 of the band above's slot d + 14
// into lanes 0 and 8, down lane 0 of the band below's slot d - 14 into lanes
// 7 and 15.
//
// AVX-512 only: include from kernels_avx512.cpp, after kernels-inl.h.
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

namespace uv_detail {

using sor_detail::kBandAbove;
using sor_detail::kFirstMiddleSlot;
using sor_detail::kLastMiddleSlot;

// Floats per slot: of the increments, and the offsets of the coefficients.
constexpr int kUvLanes = 2 * kLanes;
enum UvCoefficient { kUvA22A11 = 0, kUvB1B2 = 16, kUvA12 = 32, kUvRight = 40, kUvUp = 48, kUvDown = 56 };
static_assert(kUvDown + kLanes == layout::kCoefficients * kLanes, "a slot's coefficients fill its room");
// How many bands' sweeps run in step: a slot's chain of latencies (about
// nineteen cycles) is some four times its share of the multiplier.
constexpr int kUvSweepsInStep = 5;

inline float *IncrementSlot(float *band, int d) { return band + static_cast<ptrdiff_t>(d + layout::kSlotBase) * kUvLanes; }
inline const float *IncrementSlot(const float *band, int d)
{
    return band + static_cast<ptrdiff_t>(d + layout::kSlotBase) * kUvLanes;
}
inline const float *CoefficientSlot(const float *band, int d)
{
    return band + static_cast<ptrdiff_t>(d + layout::kSlotBase) * layout::kCoefficients * kLanes;
}
inline float *CoefficientSlot(float *band, int d)
{
    return band + static_cast<ptrdiff_t>(d + layout::kSlotBase) * layout::kCoefficients * kLanes;
}

// The band planes that share a 512-bit vector of a slot, low half first:
// a22 and a11, b1 and b2, a12 and the right links, the up and down links.
constexpr int kPlanePairs = layout::kBandPlanes / 2;
constexpr int kPairPlanes[kPlanePairs][2] = {{layout::kBandA22, layout::kBandA11},
                                             {layout::kBandB1, layout::kBandB2},
                                             {layout::kBandA12, layout::kBandRight},
                                             {layout::kBandUp, layout::kBandDown}};
static_assert(kUvA22A11 == 0 && kUvB1B2 == 16 && kUvA12 == 32 && kUvRight == 40 && kUvUp == 48 && kUvDown == 56,
              "pair k fills the slot's floats 16k .. 16k + 15");

// Eight vectors turned as 4 x 4 blocks within each 128-bit quad, then
// gathered: first t[c] (t[4 + c]) holds in lane k of quad q lane c of quad q
// of in[k] (in[4 + k]); then out[c] is quad 0 of t[c], quad 0 of t[4 + c],
// quad 2 of t[c], quad 2 of t[4 + c], and out[4 + c] the same of quads 1
// and 3, one two-source permute each. The pack and the flow update share it.
inline __attribute__((always_inline)) void TurnInQuads(const __m512 (&in)[kLanes], __m512 (&out)[kLanes])
{
    __m512 t[kLanes];
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        const __m512 a = _mm512_unpacklo_ps(in[4 * h], in[4 * h + 1]);
        const __m512 b = _mm512_unpackhi_ps(in[4 * h], in[4 * h + 1]);
        const __m512 c = _mm512_unpacklo_ps(in[4 * h + 2], in[4 * h + 3]);
        const __m512 d = _mm512_unpackhi_ps(in[4 * h + 2], in[4 * h + 3]);
        t[4 * h] = _mm512_shuffle_ps(a, c, _MM_SHUFFLE(1, 0, 1, 0));
        t[4 * h + 1] = _mm512_shuffle_ps(a, c, _MM_SHUFFLE(3, 2, 3, 2));
        t[4 * h + 2] = _mm512_shuffle_ps(b, d, _MM_SHUFFLE(1, 0, 1, 0));
        t[4 * h + 3] = _mm512_shuffle_ps(b, d, _MM_SHUFFLE(3, 2, 3, 2));
    }
    const __m512i firstQuads = _mm512_setr_epi32(0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27);
    const __m512i secondQuads = _mm512_setr_epi32(4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28, 29, 30, 31);
#pragma GCC unroll 4
    for (int c = 0; c < 4; ++c) {
        out[c] = _mm512_permutex2var_ps(t[c], firstQuads, t[4 + c]);
        out[4 + c] = _mm512_permutex2var_ps(t[c], secondQuads, t[4 + c]);
    }
}

// Eight slots of two planes at once: vector i gets lane j of slot d0 + i of
// plane low (row j at column d0 + i - 2j), then that of plane high. Row j of
// both planes shares a vector, low then high; the 4 x 4 turns within each
// 128-bit quad leave column c of rows 0 .. 3 in quad 0 (low) and 2 (high)
// of t[c] and rows 4 .. 7 in those of t[4 + c] (column 4 + c in quads 1 and
// 3), which one two-source permute per slot gathers.
inline __attribute__((always_inline)) void LoadTurnedPair(const float *low, const float *high, __m512 (&slots)[kLanes])
{
    constexpr ptrdiff_t kRowStep = layout::kPitch - layout::kLaneStep;
    __m512 rows[kLanes];
#pragma GCC unroll 8
    for (int j = 0; j < kLanes; ++j) {
        rows[j] = _mm512_castpd_ps(_mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_loadu_pd(reinterpret_cast<const double *>(low + j * kRowStep))),
                                                      _mm256_loadu_pd(reinterpret_cast<const double *>(high + j * kRowStep)), 1));
    }
    TurnInQuads(rows, slots);
}

// PackBand into these slots, two planes to a vector.
inline void PackUvBand(const float *const (&planes)[layout::kBandPlanes], float *coefficients)
{
    for (int d0 = -layout::kSlotBase; d0 + kLanes <= layout::kSlots - layout::kSlotBase; d0 += kLanes) {
        float *slots = CoefficientSlot(coefficients, d0);
#pragma GCC unroll 4
        for (int pair = 0; pair < kPlanePairs; ++pair) {
            __m512 block[kLanes];
            LoadTurnedPair(planes[kPairPlanes[pair][0]] + d0, planes[kPairPlanes[pair][1]] + d0, block);
#pragma GCC unroll 8
            for (int i = 0; i < kLanes; ++i) {
                _mm512_store_ps(slots + i * layout::kCoefficients * kLanes + 2 * kLanes * pair, block[i]);
            }
        }
    }
}

inline __m512 Load16(const float *p) { return _mm512_load_ps(p); }
// Eight lanes, in both halves.
inline __m512 LoadTwice(const float *p) { return _mm512_castpd_ps(_mm512_broadcast_f64x4(_mm256_load_pd(reinterpret_cast<const double *>(p)))); }

// What a band's sweep carries from slot to slot (see SlotChain).
struct UvChain {
    __m512 uv;
    __m512 uvBefore;
    __m512 rightWeight;
};

// The increments a band's sweep reads and writes: its own, and the bands'
// above and below (the band of zeros at the image's edges).
struct UvBand {
    const float *coefficients;
    float *increments;
    const float *above;
    const float *below;
};

// RelaxSlot of sor_bands-inl.h with u and v side by side.
template <bool kFirstSweep, bool kEdgeSlot, bool kFiniteLinks = false>
MV_HOT_INLINE void RelaxUvSlot(const UvBand &band, UvChain &chain, int d)
{
    const float *c = CoefficientSlot(band.coefficients, d);
    float *uv = IncrementSlot(band.increments, d);
    const __m512 wUp = LoadTwice(c + kUvUp);
    const __m512 wDown = LoadTwice(c + kUvDown);
    const __m512 wRight = LoadTwice(c + kUvRight);
    const __m512 wLeft = chain.rightWeight;
    // Lane 0 from lane 7 and lane 8 from lane 15 of the second source; the
    // others one lane up within their half.
    const __m512i upIndex = _mm512_setr_epi32(23, 0, 1, 2, 3, 4, 5, 6, 31, 8, 9, 10, 11, 12, 13, 14);
    const __m512 up = _mm512_permutex2var_ps(chain.uvBefore, upIndex, Load16(IncrementSlot(band.above, d + kBandAbove)));
    const __m512 zero = _mm512_setzero_ps();
    __m512 right = zero;
    __m512 down = zero;
    __m512 old = zero;
    if (!kFirstSweep) {
        right = Load16(uv + kUvLanes);
        // Lanes 0 .. 6 and 8 .. 14 one lane down within their half; lane 7
        // from lane 0 and lane 15 from lane 8 of the second source.
        const __m512i downIndex = _mm512_setr_epi32(1, 2, 3, 4, 5, 6, 7, 16, 9, 10, 11, 12, 13, 14, 15, 24);
        down = _mm512_permutex2var_ps(Load16(uv + 2 * kUvLanes), downIndex,
                                      Load16(IncrementSlot(band.below, d - kBandAbove)));
        old = Load16(uv);
    }
    // The sums of sor_bands-inl.h, in its orders.
    constexpr bool kZeroTermsLeftOut = kFirstSweep && kFiniteLinks;
    const __m512 upTerm = _mm512_mul_ps(wUp, up);
    const __m512 leftTerm = _mm512_mul_ps(wLeft, chain.uv);
    __m512 acc;
    if (kZeroTermsLeftOut) {
        acc = _mm512_add_ps(upTerm, leftTerm);
    } else {
        acc = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(upTerm, _mm512_mul_ps(wDown, down)), _mm512_mul_ps(wRight, right)),
                            leftTerm);
    }
    __mmask16 inside = 0xFFFF;
    if (kEdgeSlot) {
        const __m512 laneColumns = _mm512_setr_ps(0.0f, 2.0f, 4.0f, 6.0f, 8.0f, 10.0f, 12.0f, 14.0f, 0.0f, 2.0f, 4.0f,
                                                  6.0f, 8.0f, 10.0f, 12.0f, 14.0f);
        const __m512 column = _mm512_sub_ps(_mm512_set1_ps(static_cast<float>(d)), laneColumns);
        inside = _mm512_cmp_ps_mask(column, zero, _CMP_GE_OQ) &
                 _mm512_cmp_ps_mask(column, _mm512_set1_ps(static_cast<float>(kWidth - 1)), _CMP_LE_OQ);
        if (!kZeroTermsLeftOut) {
            const __mmask16 edgeColumn =
                _mm512_cmp_ps_mask(column, _mm512_set1_ps(sor::kLeadColumns - 0.5f), _CMP_LT_OQ) |
                _mm512_cmp_ps_mask(column, _mm512_set1_ps(sor::kMiddleEnd + 0.5f), _CMP_GT_OQ);
            const __m512 edge = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(upTerm, leftTerm), _mm512_mul_ps(wDown, down)),
                                              _mm512_mul_ps(wRight, right));
            acc = _mm512_mask_blend_ps(edgeColumn, acc, edge);
        }
    }
    // s = (su, sv); u takes su a22 - sv a12, v takes sv a11 - su a12.
    const __m512 s = _mm512_add_ps(Load16(c + kUvB1B2), acc);
    const __m512 swapped = _mm512_shuffle_f32x4(s, s, _MM_SHUFFLE(1, 0, 3, 2));
    const __m512 coupled = _mm512_sub_ps(_mm512_mul_ps(s, Load16(c + kUvA22A11)), _mm512_mul_ps(swapped, LoadTwice(c + kUvA12)));
    __m512 next = _mm512_sub_ps(_mm512_mul_ps(coupled, _mm512_set1_ps(sor::kOmega)),
                                _mm512_mul_ps(old, _mm512_set1_ps(sor::kOmegaMinusOne)));
    if (kEdgeSlot) {
        next = _mm512_maskz_mov_ps(inside, next);
    }
    _mm512_store_ps(uv, next);
    chain.uvBefore = chain.uv;
    chain.uv = next;
    chain.rightWeight = wRight;
}

// A band's chain before its first slot.
inline UvChain StartChain(const UvBand &band)
{
    return UvChain{Load16(IncrementSlot(band.increments, layout::kFirstSlot - 1)),
                   Load16(IncrementSlot(band.increments, layout::kFirstSlot - 2)),
                   LoadTwice(CoefficientSlot(band.coefficients, layout::kFirstSlot - 1) + kUvRight)};
}

template <int kCount, bool kLeadFirstSweep, bool kEdgeSlot, bool kLeadFiniteLinks>
MV_HOT_INLINE void RelaxUvSlots(const UvBand *bands, UvChain *chains, int d)
{
    RelaxUvSlot<kLeadFirstSweep, kEdgeSlot, kLeadFiniteLinks>(bands[0], chains[0], d);
#pragma GCC unroll 8
    for (int i = 1; i < kCount; ++i) {
        RelaxUvSlot<false, kEdgeSlot>(bands[i], chains[i], d);
    }
}

// SweepBandsInStep of sor_bands-inl.h on these slots.
template <int kCount, bool kLeadFirstSweep, bool kLeadFiniteLinks>
inline void SweepUvBandsInStep(const UvBand *tasks)
{
    UvBand bands[kCount];
    UvChain chains[kCount];
#pragma GCC unroll 8
    for (int i = 0; i < kCount; ++i) {
        bands[i] = tasks[i];
        chains[i] = UvChain{Load16(IncrementSlot(bands[i].increments, layout::kFirstSlot - 1)),
                            Load16(IncrementSlot(bands[i].increments, layout::kFirstSlot - 2)),
                            LoadTwice(CoefficientSlot(bands[i].coefficients, layout::kFirstSlot - 1) + kUvRight)};
    }
    int d = layout::kFirstSlot;
    for (; d < kFirstMiddleSlot; ++d) {
        RelaxUvSlots<kCount, kLeadFirstSweep, true, kLeadFiniteLinks>(bands, chains, d);
    }
    for (; d + 1 <= kLastMiddleSlot; d += 2) {
        RelaxUvSlots<kCount, kLeadFirstSweep, false, kLeadFiniteLinks>(bands, chains, d);
        RelaxUvSlots<kCount, kLeadFirstSweep, false, kLeadFiniteLinks>(bands, chains, d + 1);
    }
    for (; d <= kLastMiddleSlot; ++d) {
        RelaxUvSlots<kCount, kLeadFirstSweep, false, kLeadFiniteLinks>(bands, chains, d);
    }
    for (; d <= layout::kLastSlot; ++d) {
        RelaxUvSlots<kCount, kLeadFirstSweep, true, kLeadFiniteLinks>(bands, chains, d);
    }
}

// SweepInStep of sor_bands-inl.h on these slots; only bands[0] may be in its
// first sweep.
template <int kMost>
inline void SweepUvInStep(const UvBand *bands, int count, bool firstSweep, bool finiteLinks)
{
    if constexpr (kMost > 1) {
        if (count < kMost) {
            SweepUvInStep<kMost - 1>(bands, count, firstSweep, finiteLinks);
            return;
        }
    }
    if (firstSweep && finiteLinks) {
        SweepUvBandsInStep<kMost, true, true>(bands);
    } else if (firstSweep) {
        SweepUvBandsInStep<kMost, true, false>(bands);
    } else {
        SweepUvBandsInStep<kMost, false, false>(bands);
    }
}

// Two levels in one pass over the slots: the sweeps of level L at slot d and
// those of level L + 1 at slot d - kLevelLag. Band k's sweeps s (level L)
// and s + 1 (level L + 1) then read its coefficients and increments a few
// kilobytes apart, so that the second reads them from the first-level cache
// instead of from memory shared with the other bands in flight.
//
// Every value a slot reads is the one the level-by-level order gives it:
// the lower levels' sweeps lead by kLevelLag slots, more than the 14 between
// a slot and its neighbours in the bands above and below, and the bands of
// one level run in step as there. A sweep of level L + 1 reads the new upper
// values of level L's band above it at slot d - 2, its own band's old values
// from level L's sweep at d - 16 .. d - 13, and the band below it at d - 30
// from level L + 1; one of level L reads the band below at d - 14 before
// level L + 1 overwrites it.
constexpr int kLevelLag = 16;
// The sweeps of both levels run in groups of at most kTwoLevelsInStep of
// each level, lower sweeps first: sweeps s .. s + 2 of both levels, then
// the next three. A group of sweeps reads the new values of the lower
// sweeps' groups before it, and the next group overwrites nothing it reads.
constexpr int kTwoLevelsInStep = 3;
// With more sweeps the levels run one by one.
constexpr int kTwoLevelsMost = 5;

// The bands of one group of the two-level pass, from the lowest band K of
// the group up: coefficients[c] of band K - c, increments[w] of band
// K + 1 - w (the band of zeros beyond the image). The band at position c
// reads and writes increments[c + 1], and reads increments[c + 2] above it
// and increments[c] below it. One pointer per band, whichever sweeps use it,
// so that the group's pointers stay in registers.
struct UvWindow {
    const float *coefficients[kTwoLevelsInStep + 1];
    float *increments[kTwoLevelsInStep + 3];
};

inline UvBand BandAt(const UvWindow &window, int position)
{
    return UvBand{window.coefficients[position], window.increments[position + 1], window.increments[position + 2],
                  window.increments[position]};
}

// Slot d of level L's bands (kRunFirst), which start at window position
// kFirstAt, and slot d - kLevelLag of level L + 1's (kRunSecond), which start
// at position 0; only each level's first band may be in its first sweep
// (kLead 1), and with all its links finite (kLead 2).
template <int kFirst, int kSecond, int kFirstAt, int kLead, bool kRunFirst, bool kRunSecond,
          bool kEdgeFirst, bool kEdgeSecond>
MV_HOT_INLINE void RelaxTwoLevels(const UvWindow &window, UvChain *firstLast, UvChain *secondLast, int d)
{
    if (kRunFirst) {
#pragma GCC unroll 8
        for (int i = 0; i < kFirst; ++i) {
            if (i == 0) {
                RelaxUvSlot<(kLead > 0), kEdgeFirst, kLead == 2>(BandAt(window, kFirstAt + i), firstLast[i], d);
            } else {
                RelaxUvSlot<false, kEdgeFirst>(BandAt(window, kFirstAt + i), firstLast[i], d);
            }
        }
    }
    if (kRunSecond) {
#pragma GCC unroll 8
        for (int i = 0; i < kSecond; ++i) {
            if (i == 0) {
                RelaxUvSlot<(kLead > 0), kEdgeSecond, kLead == 2>(BandAt(window, i), secondLast[i], d - kLevelLag);
            } else {
                RelaxUvSlot<false, kEdgeSecond>(BandAt(window, i), secondLast[i], d - kLevelLag);
            }
        }
    }
}

// The sweeps of level L (kFirst bands) and L + 1 (kSecond bands) in one
// pass; kLead as for RelaxTwoLevels, for both levels' first bands.
template <int kFirst, int kSecond, int kFirstAt, int kLead>
inline void SweepTwoLevels(const UvWindow &bands)
{
    // A copy that no store through a vector pointer may change: its
    // pointers stay in registers.
    const UvWindow window = bands;
    static_assert(kLevelLag < kFirstMiddleSlot && kLastMiddleSlot + 1 < layout::kLastSlot + 1 - kLevelLag,
                  "the phases below follow one another");
    UvChain firstLast[kFirst > 0 ? kFirst : 1];
    UvChain secondLast[kSecond > 0 ? kSecond : 1];
    for (int i = 0; i < kFirst; ++i) {
        firstLast[i] = StartChain(BandAt(window, kFirstAt + i));
    }
    for (int i = 0; i < kSecond; ++i) {
        secondLast[i] = StartChain(BandAt(window, i));
    }
    // Slots where either level holds an edge slot take the edge form for
    // both, which gives a middle slot the same sums (the code is half the
    // size for a few dozen slots of each sweep).
    constexpr int kSecondStart = layout::kFirstSlot + kLevelLag;
    constexpr int kSecondMiddle = kFirstMiddleSlot + kLevelLag;
    constexpr int kFirstEnd = layout::kLastSlot + 1;
    constexpr int kSecondEnd = layout::kLastSlot + 1 + kLevelLag;
#define MV_TWO_LEVELS_PHASE(end, runFirst, runSecond, edgeFirst, edgeSecond)                                    \
    for (; d < (end); ++d) {                                                                                     \
        RelaxTwoLevels<kFirst, kSecond, kFirstAt, kLead, runFirst, runSecond, edgeFirst, edgeSecond>( \
            window, firstLast, secondLast, d);                                                                   \
    }
    int d = layout::kFirstSlot;
    MV_TWO_LEVELS_PHASE(kSecondStart, true, false, true, true)
    MV_TWO_LEVELS_PHASE(kSecondMiddle, true, true, true, true)
    MV_TWO_LEVELS_PHASE(kLastMiddleSlot + 1, true, true, false, false)
    MV_TWO_LEVELS_PHASE(kFirstEnd, true, true, true, true)
    MV_TWO_LEVELS_PHASE(kSecondEnd, false, true, true, true)
#undef MV_TWO_LEVELS_PHASE
}

// SweepTwoLevels for the groups that the schedule makes with at most
// kTwoLevelsMost sweeps (the first levels', the steady ones' and the last
// ones'), by their counts of bands and the first level's start in the
// window; true if the group was one of them. Only these are compiled: each
// is a loop of some thousand instructions. First sweeps whose links are not
// all finite (kLead 1) are rare and go level by level.
template <int kLead>
inline bool SweepTwoLevelsGroup(const UvWindow &window, int firstCount, int firstAt, int secondCount)
{
    static_assert(kTwoLevelsInStep == 3 && kTwoLevelsMost == 5, "the groups below");
#define MV_TWO_LEVELS_GROUP(first, at, second)                               \
    if (firstCount == (first) && firstAt == (at) && secondCount == (second)) { \
        SweepTwoLevels<first, second, at, kLead>(window);                     \
        return true;                                                          \
    }
    if (kLead == 2) {
        MV_TWO_LEVELS_GROUP(1, 1, 2)
        MV_TWO_LEVELS_GROUP(3, 1, 3)
        MV_TWO_LEVELS_GROUP(2, 1, 2)
        MV_TWO_LEVELS_GROUP(1, 1, 1)
    } else if (kLead == 0) {
        MV_TWO_LEVELS_GROUP(2, 1, 2)
        MV_TWO_LEVELS_GROUP(1, 1, 1)
        MV_TWO_LEVELS_GROUP(0, 1, 1)
        MV_TWO_LEVELS_GROUP(3, 0, 2)
        MV_TWO_LEVELS_GROUP(2, 0, 1)
    }
#undef MV_TWO_LEVELS_GROUP
    return false;
}

// Eight slots turned: in vector j, row j's du at columns d0 - 2j .. + 7 (lanes
// 0 .. 7), then its dv. Lanes k of each 128-bit quad turned in place first
// (slots 0 .. 3, then 4 .. 7), then gathered two quads of each half at a time.
inline __attribute__((always_inline)) void LoadTurnedSlots(const float *slots, __m512 (&rows)[kLanes])
{
    __m512 loaded[kLanes];
#pragma GCC unroll 8
    for (int k = 0; k < kLanes; ++k) {
        loaded[k] = Load16(slots + k * kUvLanes);
    }
    TurnInQuads(loaded, rows);
}

// flow += increment for the eight rows of a band (see AddBandIncrement).
inline void AddUvBandIncrement(const float *increments, float *flowU, float *flowV, int band)
{
    for (int d0 = 0; d0 <= layout::kLastSlot; d0 += kLanes) {
        __m512 rows[kLanes];
        LoadTurnedSlots(IncrementSlot(increments, d0), rows);
#pragma GCC unroll 8
        for (int j = 0; j < kLanes; ++j) {
            const size_t row = static_cast<size_t>(band * kBandRows + j) * kWidth;
            const Vec8 du{_mm512_castps512_ps256(rows[j])};
            const Vec8 dv{_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(rows[j]), 1))};
            const int first = d0 - layout::kLaneStep * j;
            if (first >= 0 && first + kLanes <= kWidth) {
                Store(flowU + row + first, Add(Load(flowU + row + first), du));
                Store(flowV + row + first, Add(Load(flowV + row + first), dv));
                continue;
            }
            alignas(32) float lanes[2][kLanes];
            Store(lanes[0], du);
            Store(lanes[1], dv);
            for (int i = 0; i < kLanes; ++i) {
                const int column = first + i;
                if (column >= 0 && column < kWidth) {
                    flowU[row + column] = flowU[row + column] + lanes[0][i];
                    flowV[row + column] = flowV[row + column] + lanes[1][i];
                }
            }
        }
    }
}

} // namespace uv_detail

// The solver of the outer iteration (as EightRowSolver, whose schedule it
// keeps) on these slots. With at most kTwoLevelsMost sweeps, the levels go
// two by two (SweepTwoLevels): the sweeps of an even level wait for the
// passes of the next band, whose coefficients take one more band of the
// ring, and run with the next level's; the flow updates follow both.
class UvSolver {
public:
    UvSolver(float *scratch, int sweeps)
        : scratch_(scratch), sweeps_(sweeps), lag_(sweeps > 1 ? sweeps - 1 : 1), incrementBands_(sweeps + 2),
          twoLevels_(sweeps > 0 && sweeps <= uv_detail::kTwoLevelsMost),
          coefficientBands_(twoLevels_ ? sweeps + 1 : sweeps)
    {
        static_assert(uv_detail::kTwoLevelsMost < kMaxSweeps, "room for one more band of coefficients");
    }

    int Levels() const { return kBands + lag_; }

    void ClearSlots() const
    {
        constexpr size_t kBand = 2 * layout::kIncrementBand;
        const size_t before = static_cast<size_t>(layout::kSlotBase) * uv_detail::kUvLanes;
        const size_t afterStart = static_cast<size_t>(layout::kSlotBase + layout::kLastSlot + 1) * uv_detail::kUvLanes;
        for (int band = 0; band < incrementBands_ && sweeps_ > 0; ++band) {
            ZeroFloats(Increments(band), before);
            ZeroFloats(Increments(band) + afterStart, kBand - afterStart);
        }
        ZeroFloats(ZeroBand(), kBand);
    }

    void Pack(const float *const (&planes)[layout::kBandPlanes], int band, bool linksFinite)
    {
        uv_detail::PackUvBand(planes, Coefficients(band));
        linksFinite_[band & 1] = linksFinite;
    }

    // After the passes of band `level` (if any): sweep s on band level - s,
    // then the flow update of band level - lag; two levels at a time, at the
    // odd one (and the last).
    void RunLevel(int level, float *flowU, float *flowV, IterationTimes &times) const
    {
        using namespace uv_detail;
        const bool lastLevel = level == Levels() - 1;
        if (twoLevels_ && level % 2 == 0 && !lastLevel) {
            return;
        }
        const int firstLevel = twoLevels_ && level % 2 == 1 ? level - 1 : level;
        UvBand bands[2][kMaxSweeps];
        int counts[2] = {0, 0};
        int firsts[2] = {0, 0};
        for (int l = firstLevel; l <= level; ++l) {
            const int i = l - firstLevel;
            firsts[i] = l >= kBands ? l - kBands + 1 : 0;
            counts[i] = LevelBands(l, bands[i]);
        }
        if (level > firstLevel && (firsts[0] == 0) == (firsts[1] == 0)) {
            // Both levels' first bands are in their first sweep, or neither
            // (the bands' rows start and end at even levels); those two
            // bands are the last even and odd ones packed.
            // Groups of sweeps s0 .. s0 + kTwoLevelsInStep - 1 of both levels.
            const int end = firsts[1] + counts[1] > firsts[0] + counts[0] ? firsts[1] + counts[1] : firsts[0] + counts[0];
            for (int s0 = firsts[0]; s0 < end; s0 += kTwoLevelsInStep) {
                int from[2];
                int groupCounts[2];
                for (int i = 0; i < 2; ++i) {
                    from[i] = s0 > firsts[i] ? s0 : firsts[i];
                    const int to = s0 + kTwoLevelsInStep < firsts[i] + counts[i] ? s0 + kTwoLevelsInStep
                                                                                 : firsts[i] + counts[i];
                    groupCounts[i] = to > from[i] ? to - from[i] : 0;
                }
                // The lowest band: the second level's first, else the first's.
                const int firstBand = firstLevel - from[0];
                const int lowest = groupCounts[1] > 0 ? level - from[1] : firstBand;
                UvWindow window;
                for (int c = 0; c <= kTwoLevelsInStep; ++c) {
                    const int band = lowest - c;
                    window.coefficients[c] = band >= 0 ? Coefficients(band) : nullptr;
                }
                for (int w = 0; w < kTwoLevelsInStep + 3; ++w) {
                    const int band = lowest + 1 - w;
                    window.increments[w] = band >= 0 && band < kBands ? Increments(band) : ZeroBand();
                }
                const int firstAt = lowest - firstBand;
                const int lead = s0 > 0 ? 0 : linksFinite_[0] && linksFinite_[1] ? 2 : 1;
                const bool done = lead == 0   ? SweepTwoLevelsGroup<0>(window, groupCounts[0], firstAt, groupCounts[1])
                                  : lead == 2 ? SweepTwoLevelsGroup<2>(window, groupCounts[0], firstAt, groupCounts[1])
                                              : false;
                if (!done) {
                    // Not a compiled group: its levels one by one.
                    for (int i = 0; i < 2; ++i) {
                        SweepLevel(bands[i] + (from[i] - firsts[i]), groupCounts[i], from[i] == 0,
                                   linksFinite_[(firstLevel + i) & 1]);
                    }
                }
            }
        } else {
            for (int l = firstLevel; l <= level; ++l) {
                const int i = l - firstLevel;
                SweepLevel(bands[i], counts[i], firsts[i] == 0, linksFinite_[l & 1]);
            }
        }
        times.Lap(times.sweeps);
        for (int l = firstLevel; l <= level; ++l) {
            const int done = l - lag_;
            if (done >= 0 && done < kBands) {
                if (sweeps_ > 0) {
                    AddUvBandIncrement(Increments(done), flowU, flowV, done);
                } else {
                    AddZeroIncrement(flowU, done);
                    AddZeroIncrement(flowV, done);
                }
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

    // The bands of `level`: band level - s in sweep s, first band first.
    int LevelBands(int level, uv_detail::UvBand *bands) const
    {
        const int first = level >= kBands ? level - kBands + 1 : 0;
        const int last = level < sweeps_ - 1 ? level : sweeps_ - 1;
        int count = 0;
        for (int s = first; s <= last; ++s) {
            const int band = level - s;
            bands[count++] = uv_detail::UvBand{Coefficients(band), Increments(band),
                                               band > 0 ? Increments(band - 1) : ZeroBand(),
                                               band + 1 < kBands ? Increments(band + 1) : ZeroBand()};
        }
        return count;
    }

    // The sweeps of one level, kUvSweepsInStep bands at a time.
    static void SweepLevel(const uv_detail::UvBand *bands, int count, bool firstSweep, bool finiteLinks)
    {
        using namespace uv_detail;
        for (int i = 0; i < count; i += kUvSweepsInStep) {
            const int n = count - i < kUvSweepsInStep ? count - i : kUvSweepsInStep;
            SweepUvInStep<kUvSweepsInStep>(bands + i, n, i == 0 && firstSweep, i == 0 && firstSweep && finiteLinks);
        }
    }

    float *Coefficients(int band) const
    {
        return scratch_ + layout::kCoefficientStart +
               static_cast<size_t>(band % coefficientBands_) * (layout::kCoefficientBand + layout::Stagger(4));
    }
    // du and dv side by side take the room of the eight-row solver's du, then dv.
    float *Increments(int band) const
    {
        return scratch_ + layout::kIncrementStart + static_cast<size_t>(band % incrementBands_) * layout::kIncrementPair;
    }
    float *ZeroBand() const { return scratch_ + layout::kZeroBand; }

    float *scratch_;
    const int sweeps_;
    const int lag_;
    const int incrementBands_;
    const bool twoLevels_;
    const int coefficientBands_;
    // Whether all link weights of the last even and odd band are finite.
    bool linksFinite_[2] = {false, false};
};

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
