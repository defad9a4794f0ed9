// The SOR sweeps as a wavefront. Along a row every pixel waits for its left
// neighbour's new value, so one row alone is bound by the latency of that
// chain. A row only needs, at the columns it is about to update, the new
// values of the row above and the previous sweep's values of the row below and
// of itself; so several rows, of the same or of consecutive sweeps, can run
// together, each a few columns behind the one before it, and their chains
// overlap. Every pixel reads exactly the values it reads in the row-by-row
// sweep and is computed by the same code (sor_pixel.h), so the results are the
// same bit for bit.
//
// Rows are taken in the order of r + 2 s (row r of sweep s), lower sweeps
// first within one value. Before row r of sweep s reaches a group of columns,
// that order has already run through those columns of row r - 1 of sweep s
// (its up values), of row r + 1 of sweep s - 1 (its down values) and, one
// group further, of row r of sweep s - 1 (its own old values and the right
// neighbour), and none of the rows that would overwrite any of them.
#include <algorithm>
#include <cstddef>

#include "refine/mv_refine.h"
#include "refine/simd/lanes.h"
#include "refine/sor_pixel.h"

namespace MotionVector {
namespace {

using namespace sor;

// A row is walked in 192 units of four columns: unit 0 is columns 0 to 3
// (one by one), units 1 to 189 the middle groups (columns 4 to 759), units 190
// and 191 columns 760 to 767 (one by one).
constexpr int kUnits = kColumns / 4;
constexpr int kLastMiddleUnit = kMiddleEnd / 4;
// Rows in flight together, each one unit behind the one before.
constexpr int kRowsInFlight = 8;

static_assert(kMiddleEnd + 1 == (kLastMiddleUnit + 1) * 4, "the middle stretch ends at a unit boundary");

// The rows of all sweeps in wavefront order: r + 2 s ascending, s ascending
// within one value.
class SweepOrder {
public:
    explicit SweepOrder(int sweeps) : sweeps_(sweeps) {}

    bool Next(int &row)
    {
        const int lastDiagonal = kRows - 1 + 2 * (sweeps_ - 1);
        while (sweeps_ > 0 && diagonal_ <= lastDiagonal) {
            // Sweeps whose row diagonal - 2 s lies in 0 .. kRows - 1.
            const int firstSweep = std::max(0, (diagonal_ - (kRows - 1) + 1) / 2);
            const int lastSweep = std::min(sweeps_ - 1, diagonal_ / 2);
            sweep_ = std::max(sweep_, firstSweep);
            if (sweep_ <= lastSweep) {
                row = diagonal_ - 2 * sweep_;
                ++sweep_;
                return true;
            }
            ++diagonal_;
            sweep_ = 0;
        }
        return false;
    }

private:
    int sweeps_;
    int diagonal_ = 0;
    int sweep_ = 0;
};

struct RowCursor {
    int row;
    float prevDu;
    float prevDv;
};

// Columns 0 to 3 or 760 to 767, one by one.
void EdgeUnit(const Planes &m, RowCursor &cursor, int unit)
{
    int first;
    if (unit == 0) {
        cursor.prevDu = 0.0f;
        cursor.prevDv = 0.0f;
        first = 0;
    } else {
        first = kMiddleEnd + 1 + (unit - kLastMiddleUnit - 1) * 4;
    }
    for (int c = first; c < first + 4; ++c) {
        UpdatePixel(m, cursor.row, c, c < kColumns - 1, cursor.prevDu, cursor.prevDv);
    }
}

// One middle group. Its four new values are stored together once all four
// are known, as in the row-by-row sweep: a row below loads them as one
// vector soon after, which a single store of the same four floats serves
// directly.
void MiddleUnit(const Planes &m, RowCursor &cursor, int unit)
{
    const ptrdiff_t p = static_cast<ptrdiff_t>(cursor.row) * kColumns + unit * 4;
    float resDu[4];
    float resDv[4];
    RelaxGroup(m, cursor.row, p, cursor.prevDu, cursor.prevDv, resDu, resDv);
    simd::Store(m.du + p, simd::FromLanes(resDu[0], resDu[1], resDu[2], resDu[3]));
    simd::Store(m.dv + p, simd::FromLanes(resDv[0], resDv[1], resDv[2], resDv[3]));
}

void AnyUnit(const Planes &m, RowCursor &cursor, int unit)
{
    if (unit >= 1 && unit <= kLastMiddleUnit) {
        MiddleUnit(m, cursor, unit);
    } else {
        EdgeUnit(m, cursor, unit);
    }
}

// In the middle groups the rows in flight run as vector chains of four: lane
// j of a chain's vectors is its row j, at its own unit, and the chain walks
// pixel k = 0 .. 3 of the four units together. Every lane computes exactly
// the operations of RelaxGroupPixel. Two chains run side by side so that
// their latencies overlap.
constexpr int kLanes = 4;
constexpr int kChains = kRowsInFlight / kLanes;
static_assert(kChains * kLanes == kRowsInFlight, "whole chains");

// One chain's neighbour sums for one step, turned so that vector k holds
// pixel k of every lane. They read the rows above and below, which earlier
// steps may just have written.
struct ChainSums {
    simd::Vec4 u[4];
    simd::Vec4 v[4];
};

// The rest of a step's operands: the link to the left, the right-hand sides,
// the scaled matrices and the pixels' old values. None of them is written by
// the sweeps before the step reaches them (the old values are the previous
// sweep's, written long before), so they are fetched one step ahead, while
// the chain of the step before runs.
struct ChainCoefficients {
    simd::Vec4 left[4];
    simd::Vec4 rhsU[4];
    simd::Vec4 rhsV[4];
    simd::Vec4 a11[4];
    simd::Vec4 a12[4];
    simd::Vec4 a22[4];
    simd::Vec4 oldU[4];
    simd::Vec4 oldV[4];
};

inline void Turn(simd::Vec4 (&v)[4]) { simd::Transpose4(v[0], v[1], v[2], v[3]); }

inline void LoadTurned(const float *plane, const ptrdiff_t (&p)[kLanes], ptrdiff_t offset, simd::Vec4 (&columns)[4])
{
    columns[0] = simd::Load(plane + p[0] + offset);
    columns[1] = simd::Load(plane + p[1] + offset);
    columns[2] = simd::Load(plane + p[2] + offset);
    columns[3] = simd::Load(plane + p[3] + offset);
    Turn(columns);
}

inline void GatherSums(const Planes &m, const RowCursor *rows, const ptrdiff_t (&p)[kLanes], ChainSums &sums)
{
#pragma GCC unroll 4
    for (int j = 0; j < kLanes; ++j) {
        GroupSums(m, rows[j].row, p[j], sums.u[j], sums.v[j]);
    }
    Turn(sums.u);
    Turn(sums.v);
}

// Two of the eight coefficient blocks, so that the fetch can be spread over
// the four pixels of a step.
inline void GatherCoefficients(const Planes &m, const ptrdiff_t (&p)[kLanes], int part, ChainCoefficients &in)
{
    switch (part) {
    case 0:
        LoadTurned(m.horiz, p, -1, in.left);
        LoadTurned(m.b1, p, 0, in.rhsU);
        break;
    case 1:
        LoadTurned(m.b2, p, 0, in.rhsV);
        LoadTurned(m.a11, p, 0, in.a11);
        break;
    case 2:
        LoadTurned(m.a12, p, 0, in.a12);
        LoadTurned(m.a22, p, 0, in.a22);
        break;
    default:
        LoadTurned(m.du, p, 0, in.oldU);
        LoadTurned(m.dv, p, 0, in.oldV);
        break;
    }
}

// Pixel k of every lane: RelaxGroupPixel four lanes at once.
inline void RelaxLanes(const ChainSums &sums, const ChainCoefficients &in, int k, simd::Vec4 &prevU,
                       simd::Vec4 &prevV)
{
    using namespace simd;
    const Vec4 accU = Sub(sums.u[k], Mul(in.left[k], prevU));
    const Vec4 accV = Sub(sums.v[k], Mul(in.left[k], prevV));
    const Vec4 su = Sub(in.rhsU[k], accU);
    const Vec4 sv = Sub(in.rhsV[k], accV);
    prevU = Sub(Mul(Sub(Mul(su, in.a22[k]), Mul(sv, in.a12[k])), Set1(kOmega)), Mul(in.oldU[k], Set1(kOmegaMinusOne)));
    prevV = Sub(Mul(Sub(Mul(sv, in.a11[k]), Mul(su, in.a12[k])), Set1(kOmega)), Mul(in.oldV[k], Set1(kOmegaMinusOne)));
}

// Steps t = first .. last, in which every row in flight is in a middle group:
// row i of the batch at unit t - i. The coefficients of step t + 1 are
// fetched during step t; after the last step that reads one unit beyond,
// columns 760 to 763, which lie inside the planes and are not used.
void MiddleSteps(const Planes &m, RowCursor (&cursors)[kRowsInFlight], int first, int last)
{
    using namespace simd;
    Vec4 prevU[kChains];
    Vec4 prevV[kChains];
    ptrdiff_t p[kChains][kLanes];
    ChainCoefficients buffers[2][kChains];
    ChainCoefficients *current = buffers[0];
    ChainCoefficients *next = buffers[1];
    for (int g = 0; g < kChains; ++g) {
        const RowCursor *c = cursors + g * kLanes;
        prevU[g] = FromLanes(c[0].prevDu, c[1].prevDu, c[2].prevDu, c[3].prevDu);
        prevV[g] = FromLanes(c[0].prevDv, c[1].prevDv, c[2].prevDv, c[3].prevDv);
        for (int j = 0; j < kLanes; ++j) {
            p[g][j] = static_cast<ptrdiff_t>(c[j].row) * kColumns + (first - g * kLanes - j) * 4;
        }
        for (int part = 0; part < 4; ++part) {
            GatherCoefficients(m, p[g], part, current[g]);
        }
    }
    for (int t = first; t <= last; ++t) {
        ChainSums sums[kChains];
        ptrdiff_t ahead[kChains][kLanes];
#pragma GCC unroll 2
        for (int g = 0; g < kChains; ++g) {
            GatherSums(m, cursors + g * kLanes, p[g], sums[g]);
            for (int j = 0; j < kLanes; ++j) {
                ahead[g][j] = p[g][j] + 4;
            }
        }
        Vec4 newU[kChains][4];
        Vec4 newV[kChains][4];
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
#pragma GCC unroll 2
            for (int g = 0; g < kChains; ++g) {
                RelaxLanes(sums[g], current[g], k, prevU[g], prevV[g]);
                newU[g][k] = prevU[g];
                newV[g][k] = prevV[g];
                GatherCoefficients(m, ahead[g], k, next[g]);
            }
        }
#pragma GCC unroll 2
        for (int g = 0; g < kChains; ++g) {
            Turn(newU[g]);
            Turn(newV[g]);
#pragma GCC unroll 4
            for (int j = 0; j < kLanes; ++j) {
                Store(m.du + p[g][j], newU[g][j]);
                Store(m.dv + p[g][j], newV[g][j]);
                p[g][j] = ahead[g][j];
            }
        }
        ChainCoefficients *done = current;
        current = next;
        next = done;
    }
    for (int g = 0; g < kChains; ++g) {
        alignas(16) float u[4];
        alignas(16) float v[4];
        Store(u, prevU[g]);
        Store(v, prevV[g]);
        for (int j = 0; j < kLanes; ++j) {
            cursors[g * kLanes + j].prevDu = u[j];
            cursors[g * kLanes + j].prevDv = v[j];
        }
    }
}

} // namespace

void MvRefine::SorWavefront(int iterations)
{
    const Planes m = SorPlanes();
    SweepOrder order(iterations);
    RowCursor cursors[kRowsInFlight];
    for (;;) {
        int count = 0;
        while (count < kRowsInFlight && order.Next(cursors[count].row)) {
            ++count;
        }
        if (count == 0) {
            return;
        }
        // Step t: row j of the batch at unit t - j.
        for (int t = 0; t < kUnits + count - 1; ++t) {
            if (count == kRowsInFlight && t == kRowsInFlight) {
                MiddleSteps(m, cursors, t, kLastMiddleUnit);
                t = kLastMiddleUnit;
                continue;
            }
            const int firstRow = std::max(0, t - kUnits + 1);
            const int lastRow = std::min(count - 1, t);
            for (int j = firstRow; j <= lastRow; ++j) {
                AnyUnit(m, cursors[j], t - j);
            }
        }
    }
}

} // namespace MotionVector
