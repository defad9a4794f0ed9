// The coupled SOR of SorCoupledSlow on bands stored by anti-diagonal, and the
// flow update after it.
//
// Slot d of band k holds the pixels (8k + j, d - j) in its lanes j. Within one
// sweep these eight pixels do not depend on one another, and their neighbours
// are slots too: left is slot d - 1, right slot d + 1, up slot d - 1 moved one
// lane (lane 0 from lane 7 of slot d + 7 of the band above), down slot d + 1
// moved one lane the other way (lane 7 from lane 0 of slot d - 7 of the band
// below). So a sweep over a band walks its slots left to right with plain
// vector loads. A link that does not exist has weight +0 and a neighbour of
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

constexpr float kOmega = 1.9f;
constexpr float kOmegaMinusOne = 0.9f;
// Slots that hold an edge column or a lane outside the image.
constexpr int kFirstMiddleSlot = 11;
constexpr int kLastMiddleSlot = 759;

inline const float *Slot(const float *band, int d) { return band + static_cast<size_t>(d + layout::kSlotBase) * layout::kSlotFloats; }
inline float *Slot(float *band, int d) { return band + static_cast<size_t>(d + layout::kSlotBase) * layout::kSlotFloats; }
inline const float *CoefficientSlot(const float *band, int d)
{
    return band + static_cast<size_t>(d + layout::kSlotBase) * layout::kCoefficients * layout::kSlotFloats;
}

} // namespace sor_detail

// The eight planes of a band, eight padded rows each, into the band's slots:
// eight slots at a time, by loading each row shifted by its lane and turning
// the 8 x 8 block.
inline void PackBand(const float *bandRows, float *coefficients)
{
    using namespace sor_detail;
    for (int d0 = -layout::kSlotBase; d0 + kLanes <= layout::kSlots - layout::kSlotBase; d0 += kLanes) {
        float *slots = coefficients + static_cast<size_t>(d0 + layout::kSlotBase) * layout::kCoefficients * kLanes;
        for (int plane = 0; plane < layout::kBandPlanes; ++plane) {
            const float *rows = bandRows + plane * layout::kBandPlane + layout::kPad;
            Vec8 block[kLanes];
            for (int j = 0; j < kLanes; ++j) {
                block[j] = Load(rows + j * layout::kPitch + d0 - j);
            }
            Transpose8x8(block);
            for (int i = 0; i < kLanes; ++i) {
                Store(slots + (i * layout::kCoefficients + plane) * kLanes, block[i]);
            }
        }
    }
}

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

// One slot. In the first sweep the old values of the slot and of its right
// and lower neighbours are the cleared increments, +0.
template <bool kFirstSweep, bool kEdgeSlot>
inline void RelaxSlot(const float *coefficients, const BandIncrements &b, int d)
{
    using namespace sor_detail;
    const float *c = CoefficientSlot(coefficients, d);
    const Vec8 a11 = Load(c + layout::kA11 * kLanes);
    const Vec8 a12 = Load(c + layout::kA12 * kLanes);
    const Vec8 a22 = Load(c + layout::kA22 * kLanes);
    const Vec8 b1 = Load(c + layout::kB1 * kLanes);
    const Vec8 b2 = Load(c + layout::kB2 * kLanes);
    const Vec8 wRight = Load(c + layout::kRight * kLanes);
    const Vec8 wUp = Load(c + layout::kUp * kLanes);
    const Vec8 wDown = Load(c + layout::kDown * kLanes);
    const Vec8 wLeft = Load(c + (layout::kRight - layout::kCoefficients) * kLanes);
    float *u = Slot(b.du, d);
    float *v = Slot(b.dv, d);
    const Vec8 zero = Zero();
    const Vec8 leftU = Load(u - kLanes);
    const Vec8 leftV = Load(v - kLanes);
    const Vec8 upU = WithFirstLane(Load(u - kLanes - 1), Slot(b.duAbove, d + 7)[7]);
    const Vec8 upV = WithFirstLane(Load(v - kLanes - 1), Slot(b.dvAbove, d + 7)[7]);
    Vec8 rightU = zero;
    Vec8 rightV = zero;
    Vec8 downU = zero;
    Vec8 downV = zero;
    Vec8 oldU = zero;
    Vec8 oldV = zero;
    if (!kFirstSweep) {
        rightU = Load(u + kLanes);
        rightV = Load(v + kLanes);
        downU = WithLastLane(Load(u + kLanes + 1), Slot(b.duBelow, d - 7)[0]);
        downV = WithLastLane(Load(v + kLanes + 1), Slot(b.dvBelow, d - 7)[0]);
        oldU = Load(u);
        oldV = Load(v);
    }
    const Vec8 upTermU = Sub(zero, Mul(wUp, upU));
    const Vec8 upTermV = Sub(zero, Mul(wUp, upV));
    Vec8 accU = Sub(Sub(Sub(upTermU, Mul(wDown, downU)), Mul(wRight, rightU)), Mul(wLeft, leftU));
    Vec8 accV = Sub(Sub(Sub(upTermV, Mul(wDown, downV)), Mul(wRight, rightV)), Mul(wLeft, leftV));
    Mask8 inside;
    if (kEdgeSlot) {
        const Vec8 column = Sub(Set1(static_cast<float>(d)), Iota());
        const Mask8 edgeColumn = Or(Less(column, Set1(3.5f)), Greater(column, Set1(759.5f)));
        inside = And(GreaterEqual(column, zero), LessEqual(column, Set1(static_cast<float>(kWidth - 1))));
        const Vec8 edgeU = Sub(Sub(Sub(upTermU, Mul(wLeft, leftU)), Mul(wDown, downU)), Mul(wRight, rightU));
        const Vec8 edgeV = Sub(Sub(Sub(upTermV, Mul(wLeft, leftV)), Mul(wDown, downV)), Mul(wRight, rightV));
        accU = Select(edgeColumn, edgeU, accU);
        accV = Select(edgeColumn, edgeV, accV);
    }
    const Vec8 su = Sub(b1, accU);
    const Vec8 sv = Sub(b2, accV);
    const Vec8 omega = Set1(kOmega);
    const Vec8 omegaMinusOne = Set1(kOmegaMinusOne);
    Vec8 newU = Sub(Mul(Sub(Mul(su, a22), Mul(sv, a12)), omega), Mul(oldU, omegaMinusOne));
    Vec8 newV = Sub(Mul(Sub(Mul(sv, a11), Mul(su, a12)), omega), Mul(oldV, omegaMinusOne));
    if (kEdgeSlot) {
        newU = IfThenElseZero(inside, newU);
        newV = IfThenElseZero(inside, newV);
    }
    Store(u, newU);
    Store(v, newV);
}

// One band's sweep as a task of a level: its slots, the bands it reads and
// whether it is the band's first sweep.
struct SweepTask {
    const float *coefficients;
    BandIncrements increments;
    bool firstSweep;
};

inline void RelaxTaskSlot(const SweepTask &task, int d)
{
    using namespace sor_detail;
    const bool edge = d < kFirstMiddleSlot || d > kLastMiddleSlot;
    if (task.firstSweep) {
        edge ? RelaxSlot<true, true>(task.coefficients, task.increments, d)
             : RelaxSlot<true, false>(task.coefficients, task.increments, d);
    } else {
        edge ? RelaxSlot<false, true>(task.coefficients, task.increments, d)
             : RelaxSlot<false, false>(task.coefficients, task.increments, d);
    }
}

// The sweeps of one level together, each band a few slots behind the band
// below it, so that the chains of the slots (each slot needs its left
// neighbour's new values) of several bands overlap. tasks[i] is the band
// above tasks[i - 1] and one sweep further; it reads lane 0 of that band's
// slot d - 7 (final for its sweep once the band below is past it) and that
// band reads lane 7 of its slot d + 7 (still of the sweep before): both hold
// when each band runs kTaskLag slots behind the one before.
constexpr int kTaskLag = 8;

inline void SweepLevel(const SweepTask *tasks, int count)
{
    const int steps = layout::kLastSlot + 1 + kTaskLag * (count - 1);
    for (int t = 0; t < steps; ++t) {
        for (int i = 0; i < count; ++i) {
            const int d = t - kTaskLag * i;
            if (d >= layout::kFirstSlot && d <= layout::kLastSlot) {
                RelaxTaskSlot(tasks[i], d);
            }
        }
    }
}

// flow += increment for the eight rows of a band, from its slots: eight slots
// turned give, in vector j, row j's columns d0 - j .. d0 - j + 7.
inline void AddBandIncrement(const float *increment, float *flow, int band)
{
    using namespace sor_detail;
    for (int d0 = 0; d0 <= layout::kLastSlot; d0 += kLanes) {
        Vec8 block[kLanes];
        for (int i = 0; i < kLanes; ++i) {
            block[i] = Load(Slot(increment, d0 + i));
        }
        Transpose8x8(block);
        for (int j = 0; j < kLanes; ++j) {
            float *row = flow + static_cast<size_t>(band * kBandRows + j) * kWidth;
            const int first = d0 - j;
            if (first >= 0 && first + kLanes <= kWidth) {
                Store(row + first, Add(Load(row + first), block[j]));
                continue;
            }
            alignas(32) float lanes[kLanes];
            Store(lanes, block[j]);
            for (int i = 0; i < kLanes; ++i) {
                const int column = first + i;
                if (column >= 0 && column < kWidth) {
                    row[column] = row[column] + lanes[i];
                }
            }
        }
    }
}

// flow += +0 for the rows of a band: what a solve without sweeps adds.
inline void AddZeroIncrement(float *flow, int band)
{
    float *rows = flow + static_cast<size_t>(band) * kBandRows * kWidth;
    for (int x = 0; x < kBandRows * kWidth; x += kLanes) {
        Store(rows + x, Add(Load(rows + x), Zero()));
    }
}

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
