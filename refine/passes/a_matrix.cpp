// Completes each pixel's 2 x 2 matrix with the smoothness links on its
// diagonal and divides it by its determinant, which is what the sweep needs to
// apply the inverse.
#include <cstddef>

#include "refine/mv_refine.h"
#include "refine/simd/vec4.h"

namespace MotionVector {
namespace {

using namespace simd;

// Columns 0 to 3 and those after the groups are scaled one by one with an
// exact division, the groups of four with the reciprocal estimate. A group
// starts at column 4 at the earliest and at width - 8 at the latest.
constexpr int kLeadColumns = 4;
constexpr int kTrailReserve = 8;

struct SystemPlanes {
    float *a11;
    float *a12;
    float *a22;
    const float *horiz;
    const float *vert;
    int width;
    int height;
};

// S sums the weights of the links of pixel p in the order up, left, down,
// right. The lead columns always count the right link and the grouped columns
// both horizontal links; only the columns after the groups test the right one.
inline float LinkSum(const SystemPlanes &m, int r, ptrdiff_t p, bool hasLeft, bool hasRight)
{
    float s = 0.0f;
    if (r > 0) {
        s = s + m.vert[p - m.width];
    }
    if (hasLeft) {
        s = s + m.horiz[p - 1];
    }
    if (r < m.height - 1) {
        s = s + m.vert[p];
    }
    if (hasRight) {
        s = s + m.horiz[p];
    }
    return s;
}

// Adds S to the diagonal and multiplies the three entries by inv(det), where
// inv is an exact reciprocal or the estimate.
template <bool kEstimate>
inline void ScalePixel(const SystemPlanes &m, ptrdiff_t p, float s)
{
    const float d11 = m.a11[p] + s;
    const float d22 = m.a22[p] + s;
    const float det = d11 * d22 - m.a12[p] * m.a12[p];
    const float inv = kEstimate ? ScalarRecipEstimate(det) : 1.0f / det;
    m.a11[p] = d11 * inv;
    m.a12[p] = m.a12[p] * inv;
    m.a22[p] = d22 * inv;
}

void ScaleLeadColumns(const SystemPlanes &m, int r)
{
    const ptrdiff_t rowStart = static_cast<ptrdiff_t>(r) * m.width;
    for (int c = 0; c < kLeadColumns && c < m.width; ++c) {
        ScalePixel<false>(m, rowStart + c, LinkSum(m, r, rowStart + c, c > 0, true));
    }
}

void ScaleTrailColumns(const SystemPlanes &m, int r, int firstColumn)
{
    const ptrdiff_t rowStart = static_cast<ptrdiff_t>(r) * m.width;
    for (int c = firstColumn; c < m.width; ++c) {
        ScalePixel<false>(m, rowStart + c, LinkSum(m, r, rowStart + c, true, c < m.width - 1));
    }
}

} // namespace

void MvRefine::SetAMatrixScalar()
{
    const SystemPlanes m{a11.data, a12.data, a22.data, smoothHoriz.data, smoothVert.data, du.width, du.height};
    for (int r = 0; r < m.height; ++r) {
        const ptrdiff_t rowStart = static_cast<ptrdiff_t>(r) * m.width;
        ScaleLeadColumns(m, r);
        int c = kLeadColumns;
        for (; c <= m.width - kTrailReserve; c += 4) {
            for (int k = 0; k < 4; ++k) {
                ScalePixel<true>(m, rowStart + c + k, LinkSum(m, r, rowStart + c + k, true, true));
            }
        }
        ScaleTrailColumns(m, r, c);
    }
}

void MvRefine::SetAMatrix()
{
    const SystemPlanes m{a11.data, a12.data, a22.data, smoothHoriz.data, smoothVert.data, du.width, du.height};
    for (int r = 0; r < m.height; ++r) {
        const ptrdiff_t rowStart = static_cast<ptrdiff_t>(r) * m.width;
        ScaleLeadColumns(m, r);
        int c = kLeadColumns;
        // Per lane: see SetAMatrixScalar.
        for (; c <= m.width - kTrailReserve; c += 4) {
            const ptrdiff_t p = rowStart + c;
            Vec4 s = Zero();
            if (r > 0) {
                s = Add(s, Load(m.vert + p - m.width));
            }
            s = Add(s, Load(m.horiz + p - 1));
            if (r < m.height - 1) {
                s = Add(s, Load(m.vert + p));
            }
            s = Add(s, Load(m.horiz + p));
            const Vec4 d11 = Add(Load(m.a11 + p), s);
            const Vec4 d22 = Add(Load(m.a22 + p), s);
            const Vec4 offDiagonal = Load(m.a12 + p);
            const Vec4 inv = RecipEstimate(Sub(Mul(d11, d22), Mul(offDiagonal, offDiagonal)));
            Store(m.a11 + p, Mul(d11, inv));
            Store(m.a12 + p, Mul(offDiagonal, inv));
            Store(m.a22 + p, Mul(d22, inv));
        }
        ScaleTrailColumns(m, r, c);
    }
}

} // namespace MotionVector
