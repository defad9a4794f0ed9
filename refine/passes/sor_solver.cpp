// Coupled successive over-relaxation of the per-pixel 2 x 2 systems, in
// memory order (row by row, left to right; not red-black). Each pixel's du and
// dv are updated together: (du, dv) = inverse matrix x (su, sv), over-relaxed.
// The sweep is built for the 768 x 576 workspace.
#include <cstddef>

#include "common/mv_clock.h"
#include "common/mv_log.h"
#include "refine/mv_refine.h"
#include "refine/sor_pixel.h"
#include "securec.h"

namespace MotionVector {

using OHOS::HiviewDFX::HiLog;
using namespace sor;

sor::Planes MvRefine::SorPlanes()
{
    return sor::Planes{du.data, dv.data, a11.data, a12.data, a22.data, b1.data, b2.data, smoothHoriz.data,
                       smoothVert.data};
}

void MvRefine::SorCoupleSlowMiddleScalar(int &column, int &row, float &prevDu, float &prevDv)
{
    if (column > kMiddleEnd) {
        return;
    }
    const Planes m = SorPlanes();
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
    const Planes m = SorPlanes();
    int c;
    // Per group: see SorCoupleSlowMiddleScalar.
    do {
        c = column;
        const ptrdiff_t p = static_cast<ptrdiff_t>(row) * kColumns + c;
        float resDu[4];
        float resDv[4];
        RelaxGroup(m, row, p, prevDu, prevDv, resDu, resDv);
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
    const Planes m = SorPlanes();
    for (int iteration = 0; iteration < iterations; ++iteration) {
        for (int row = 0; row < kRows; ++row) {
            float prevDu = 0.0f;
            float prevDv = 0.0f;
            for (int c = 0; c < kLeadColumns; ++c) {
                UpdatePixel(m, row, c, true, prevDu, prevDv);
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
                UpdatePixel(m, row, c, c < kColumns - 1, leftDu, leftDv);
            }
        }
    }
}

void MvRefine::SorCoupledSlow(int iterations)
{
    timespec start = MvNow();
    SetAMatrix();
    SorWavefront(iterations);
    HiLog::Info(MV_LOG_LABEL, "SorCoupledSlow Time_Cost(%lld)ms", MvElapsedMs(start));
}

void MvRefine::SorCoupledSlowRowByRow(int iterations)
{
    SetAMatrix();
    SorSweep(iterations, false);
}

void MvRefine::SorCoupledSlowScalar(int iterations)
{
    SetAMatrixScalar();
    SorSweep(iterations, true);
}

} // namespace MotionVector
