// The pixel updates of the coupled SOR sweep, shared by the row-by-row sweep
// and the wavefront so that both compute every pixel with the same operations.
// The sweep is built for the 768 x 576 workspace.
#ifndef MV_REFINE_SOR_PIXEL_H
#define MV_REFINE_SOR_PIXEL_H

#include <cstddef>

#include "common/mv_geometry.h"
#include "refine/simd/vec4.h"

namespace MotionVector {
namespace sor {

constexpr int kColumns = MV_IN_IMAGE_W;
constexpr int kRows = MV_IN_IMAGE_H;
constexpr int kLeadColumns = 4;
// The middle stretch's groups start at 4 .. 756 and cover columns 4 to 759.
constexpr int kLastGroupStart = 756;
constexpr int kMiddleEnd = 759;
constexpr float kOmega = 1.9f;
constexpr float kOmegaMinusOne = 0.9f;

struct Planes {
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
inline void Relax(const Planes &m, ptrdiff_t p, float accU, float accV, float &newDu, float &newDv)
{
    const float su = m.b1[p] - accU;
    const float sv = m.b2[p] - accV;
    newDu = (su * m.a22[p] - sv * m.a12[p]) * kOmega - m.du[p] * kOmegaMinusOne;
    // sv and su from above, not the new du.
    newDv = (sv * m.a11[p] - su * m.a12[p]) * kOmega - m.dv[p] * kOmegaMinusOne;
}

// Scalar update of one pixel, stored in the planes and in prevDu / prevDv:
// neighbours summed in the order up, left, down, right. Up and left already
// hold this sweep's values, down and right the previous sweep's. The left
// value comes from prevDu / prevDv, which equal the plane's value there.
inline void UpdatePixel(const Planes &m, int row, int column, bool hasRight, float &prevDu, float &prevDv)
{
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

// The neighbour sums of the group of four pixels from p, in the order up,
// down, right, four lanes at once and read before any of the four changes:
// the right value of the last pixel is the previous sweep's, as in the
// one-by-one update.
inline void GroupSums(const Planes &m, int row, ptrdiff_t p, simd::Vec4 &sumU, simd::Vec4 &sumV)
{
    using namespace simd;
    Vec4 accU = Zero();
    Vec4 accV = Zero();
    if (row > 0) {
        const Vec4 up = Load(m.vert + p - kColumns);
        accU = Sub(Zero(), Mul(up, Load(m.du + p - kColumns)));
        accV = Sub(Zero(), Mul(up, Load(m.dv + p - kColumns)));
    }
    if (row < kRows - 1) {
        const Vec4 down = Load(m.vert + p);
        accU = Sub(accU, Mul(down, Load(m.du + p + kColumns)));
        accV = Sub(accV, Mul(down, Load(m.dv + p + kColumns)));
    }
    const Vec4 right = Load(m.horiz + p);
    accU = Sub(accU, Mul(right, Load(m.du + p + 1)));
    accV = Sub(accV, Mul(right, Load(m.dv + p + 1)));
    sumU = accU;
    sumV = accV;
}

// One pixel q of a group: the left neighbour, which is the pixel just
// updated, then the update; the new values replace prevDu / prevDv.
inline void RelaxGroupPixel(const Planes &m, ptrdiff_t q, float sumU, float sumV, float &prevDu, float &prevDv)
{
    Relax(m, q, sumU - m.horiz[q - 1] * prevDu, sumV - m.horiz[q - 1] * prevDv, prevDu, prevDv);
}

// The new values of the group of four pixels from p, left to right, into
// resDu / resDv, not yet stored: the caller stores all four together. prevDu /
// prevDv end as those of the group's last pixel.
inline void RelaxGroup(const Planes &m, int row, ptrdiff_t p, float &prevDu, float &prevDv, float resDu[4],
                       float resDv[4])
{
    simd::Vec4 groupU;
    simd::Vec4 groupV;
    GroupSums(m, row, p, groupU, groupV);
    alignas(16) float sumU[4];
    alignas(16) float sumV[4];
    simd::Store(sumU, groupU);
    simd::Store(sumV, groupV);
    for (int k = 0; k < 4; ++k) {
        RelaxGroupPixel(m, p + k, sumU[k], sumV[k], prevDu, prevDv);
        resDu[k] = prevDu;
        resDv[k] = prevDv;
    }
}

} // namespace sor
} // namespace MotionVector

#endif
