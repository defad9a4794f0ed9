// Coupled successive over-relaxation of the per-pixel 2 x 2 systems, in
// memory order (row by row, left to right; not red-black). Each pixel's du and
// dv are updated together: (du, dv) = inverse matrix x (su, sv), over-relaxed.
// The sweep is built for the 768 x 576 workspace.
#include <cstddef>

#include "mv_clock.h"
#include "mv_log.h"
#include "mv_refine.h"
#include "securec.h"
#include "simd/vec4.h"

namespace MotionVector {
namespace {

using OHOS::HiviewDFX::HiLog;
using namespace simd;

constexpr int kColumns = 768;
constexpr int kRows = 576;
constexpr int kLeadColumns = 4;
// The middle stretch's groups start at 4 .. 756 and cover columns 4 to 759.
constexpr int kLastGroupStart = 756;
constexpr int kMiddleEnd = 759;
constexpr float kOmega = 1.9f;
constexpr float kOmegaMinusOne = 0.9f;

struct SorPlanes {
    float *du;
    float *dv;
    const float *a11;
    const float *a12;
    const float *a22;
    const float *b1;
    const float *b2;
    const float *horiz;
    const float *vert;
};

// The over-relaxed coupled update of pixel p from its neighbour sums; reads
// the old du(p), dv(p).
inline void Relax(const SorPlanes &m, ptrdiff_t p, float accU, float accV, float &newDu, float &newDv)
{
    const float su = m.b1[p] - accU;
    const float sv = m.b2[p] - accV;
    newDu = (su * m.a22[p] - sv * m.a12[p]) * kOmega - m.du[p] * kOmegaMinusOne;
    // sv and su from above, not the new du.
    newDv = (sv * m.a11[p] - su * m.a12[p]) * kOmega - m.dv[p] * kOmegaMinusOne;
}

} // namespace

// Scalar update of one pixel: neighbours summed in the order up, left, down,
// right. Up and left already hold this sweep's values, down and right the
// previous sweep's. The left value comes from prevDu / prevDv, which equal the
// plane's value there.
void MvRefine::SorUpdatePixel(int row, int column, bool hasRight, float &prevDu, float &prevDv)
{
    const SorPlanes m{du.data, dv.data, a11.data, a12.data, a22.data, b1.data, b2.data, smoothHoriz.data,
                      smoothVert.data};
    const ptrdiff_t p = static_cast<ptrdiff_t>(row) * kColumns + column;
    float accU = 0.0f;
    float accV = 0.0f;
    if (row > 0) {
        accU = accU - m.vert[p - kColumns] * m.du[p - kColumns];
        accV = accV - m.vert[p - kColumns] * m.dv[p - kColumns];
    }
    if (column > 0) {
        accU = accU - m.horiz[p - 1] * prevDu;
        accV = accV - m.horiz[p - 1] * prevDv;
    }
    if (row < kRows - 1) {
        accU = accU - m.vert[p] * m.du[p + kColumns];
        accV = accV - m.vert[p] * m.dv[p + kColumns];
    }
    if (hasRight) {
        accU = accU - m.horiz[p] * m.du[p + 1];
        accV = accV - m.horiz[p] * m.dv[p + 1];
    }
    Relax(m, p, accU, accV, prevDu, prevDv);
    m.du[p] = prevDu;
    m.dv[p] = prevDv;
}

void MvRefine::SorCoupleSlowMiddleScalar(int &column, int &row, float &prevDu, float &prevDv)
{
    if (column > kMiddleEnd) {
        return;
    }
    const SorPlanes m{du.data, dv.data, a11.data, a12.data, a22.data, b1.data, b2.data, smoothHoriz.data,
                      smoothVert.data};
    int c;
    do {
        c = column;
        const ptrdiff_t p = static_cast<ptrdiff_t>(row) * kColumns + c;
        // The group's neighbour sums in the order up, down, right, all read
        // before any of its four pixels changes: the right value of the last
        // pixel is the previous sweep's, as in the one-by-one update.
        float accU[4];
        float accV[4];
        for (int k = 0; k < 4; ++k) {
            const ptrdiff_t q = p + k;
            accU[k] = 0.0f;
            accV[k] = 0.0f;
            if (row > 0) {
                accU[k] = 0.0f - m.vert[q - kColumns] * m.du[q - kColumns];
                accV[k] = 0.0f - m.vert[q - kColumns] * m.dv[q - kColumns];
            }
            if (row < kRows - 1) {
                accU[k] = accU[k] - m.vert[q] * m.du[q + kColumns];
                accV[k] = accV[k] - m.vert[q] * m.dv[q + kColumns];
            }
            accU[k] = accU[k] - m.horiz[q] * m.du[q + 1];
            accV[k] = accV[k] - m.horiz[q] * m.dv[q + 1];
        }
        // Then the left neighbour, which is the pixel just updated, lane by lane.
        float resDu[4];
        float resDv[4];
        for (int k = 0; k < 4; ++k) {
            const ptrdiff_t q = p + k;
            const float sumU = accU[k] - m.horiz[q - 1] * prevDu;
            const float sumV = accV[k] - m.horiz[q - 1] * prevDv;
            Relax(m, q, sumU, sumV, resDu[k], resDv[k]);
            prevDu = resDu[k];
            prevDv = resDv[k];
        }
        if (memcpy_s(m.du + p, sizeof(resDu), resDu, sizeof(resDu)) != EOK ||
            memcpy_s(m.dv + p, sizeof(resDv), resDv, sizeof(resDv)) != EOK) {
            HiLog::Error(MV_LOG_LABEL, "memecpy is error for resDu or resDv");
            return;
        }
        column = c + 4;
    } while (c < kLastGroupStart);
}

void MvRefine::SorCoupleSlowMiddle(int &column, int &row, float &prevDu, float &prevDv)
{
    if (column > kMiddleEnd) {
        return;
    }
    const SorPlanes m{du.data, dv.data, a11.data, a12.data, a22.data, b1.data, b2.data, smoothHoriz.data,
                      smoothVert.data};
    const bool hasUp = row > 0;
    const bool hasDown = row < kRows - 1;
    int c;
    // Per group: see SorCoupleSlowMiddleScalar.
    do {
        c = column;
        const ptrdiff_t p = static_cast<ptrdiff_t>(row) * kColumns + c;
        Vec4 accU = Zero();
        Vec4 accV = Zero();
        if (hasUp) {
            const Vec4 up = Load(m.vert + p - kColumns);
            accU = Sub(Zero(), Mul(up, Load(m.du + p - kColumns)));
            accV = Sub(Zero(), Mul(up, Load(m.dv + p - kColumns)));
        }
        if (hasDown) {
            const Vec4 down = Load(m.vert + p);
            accU = Sub(accU, Mul(down, Load(m.du + p + kColumns)));
            accV = Sub(accV, Mul(down, Load(m.dv + p + kColumns)));
        }
        const Vec4 right = Load(m.horiz + p);
        accU = Sub(accU, Mul(right, Load(m.du + p + 1)));
        accV = Sub(accV, Mul(right, Load(m.dv + p + 1)));
        float sumU[4] = {GetLane<0>(accU), GetLane<1>(accU), GetLane<2>(accU), GetLane<3>(accU)};
        float sumV[4] = {GetLane<0>(accV), GetLane<1>(accV), GetLane<2>(accV), GetLane<3>(accV)};
        float resDu[4];
        float resDv[4];
        for (int k = 0; k < 4; ++k) {
            const ptrdiff_t q = p + k;
            Relax(m, q, sumU[k] - m.horiz[q - 1] * prevDu, sumV[k] - m.horiz[q - 1] * prevDv, resDu[k], resDv[k]);
            prevDu = resDu[k];
            prevDv = resDv[k];
        }
        if (memcpy_s(m.du + p, sizeof(resDu), resDu, sizeof(resDu)) != EOK ||
            memcpy_s(m.dv + p, sizeof(resDv), resDv, sizeof(resDv)) != EOK) {
            HiLog::Error(MV_LOG_LABEL, "memecpy is error for resDu or resDv");
            return;
        }
        column = c + 4;
    } while (c < kLastGroupStart);
}

void MvRefine::SorSweep(int iterations, bool scalarMiddle)
{
    for (int iteration = 0; iteration < iterations; ++iteration) {
        for (int row = 0; row < kRows; ++row) {
            float prevDu = 0.0f;
            float prevDv = 0.0f;
            for (int c = 0; c < kLeadColumns; ++c) {
                SorUpdatePixel(row, c, true, prevDu, prevDv);
            }
            int column = kLeadColumns;
            if (scalarMiddle) {
                SorCoupleSlowMiddleScalar(column, row, prevDu, prevDv);
            } else {
                SorCoupleSlowMiddle(column, row, prevDu, prevDv);
            }
            // From wherever the stretch stopped; the plane holds the left value.
            for (int c = column; c < kColumns; ++c) {
                float leftDu = du.data[static_cast<ptrdiff_t>(row) * kColumns + c - 1];
                float leftDv = dv.data[static_cast<ptrdiff_t>(row) * kColumns + c - 1];
                SorUpdatePixel(row, c, c < kColumns - 1, leftDu, leftDv);
            }
        }
    }
}

void MvRefine::SorCoupledSlow(int iterations)
{
    timespec start = MvNow();
    SetAMatrix();
    SorSweep(iterations, false);
    HiLog::Info(MV_LOG_LABEL, "SorCoupledSlow Time_Cost(%lld)ms", MvElapsedMs(start));
}

void MvRefine::SorCoupledSlowScalar(int iterations)
{
    SetAMatrixScalar();
    SorSweep(iterations, true);
}

} // namespace MotionVector
