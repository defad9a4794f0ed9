// WarpRow of warp_rows-inl.h on sixteen lanes: where the sixteen cells of a
// step lie inside the image and in one of its rows, as under a smooth flow,
// the step takes one 512-bit vector; every other step takes the eight-lane
// steps of warp_rows-inl.h (WarpVector) on its two halves. Each lane does
// what WarpVector does for it: the same truncations, fractions, corners and
// bilinear sums, so the bits are the eight-lane warp's.
//
// The corners of one row's cells: if the cells are sixteen neighbours, four
// plain loads; otherwise, where they lie within 31 columns from a base, two
// loads of 32 samples per row of corners and a two-source permute for each
// corner, by the cell's column less the base (plus one for the right ones).
//
// AVX-512 only: include from kernels_avx512.cpp, after kernels-inl.h, whose
// warp_rows-inl.h then leaves WarpRow to this file (MV_KERNEL_WARP_ROW).
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

namespace warp16_detail {

constexpr int kWide = 2 * kLanes;
// The columns a window of corners holds, and the most a cell may lie to the
// right of its base: its right corner is one further.
constexpr int kWindow = 2 * kWide;
constexpr int kLastOffset = kWindow - 2;
// How many rows ahead each step asks for the lines of the four planes it
// reads: the row's flow, im0 and im1 (the row the flow lands on, near the
// same row under a smooth flow). The hardware's stream prefetch stops at
// page boundaries, and a row is three quarters of a page; after other work
// has emptied the caches, the next row takes about a quarter off the warp
// (two or more rows ahead gain less, and cost where the rows are cached).
constexpr int kPrefetchRows = 1;

// warp_detail::Bilinear on sixteen lanes.
MV_HOT_INLINE __m512 Bilinear(__m512 fx, __m512 fy, __m512 s00, __m512 s01, __m512 s10, __m512 s11)
{
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 restX = _mm512_sub_ps(one, fx);
    const __m512 restY = _mm512_sub_ps(one, fy);
    const __m512 a = _mm512_mul_ps(restY, _mm512_mul_ps(restX, s00));
    const __m512 b = _mm512_mul_ps(restY, _mm512_mul_ps(fx, s01));
    const __m512 c = _mm512_mul_ps(fy, _mm512_mul_ps(restX, s10));
    const __m512 d = _mm512_mul_ps(fy, _mm512_mul_ps(fx, s11));
    return _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(a, b), c), d);
}

inline __m512i FirstLaneEverywhere(__m512i v) { return _mm512_broadcastd_epi32(_mm512_castsi512_si128(v)); }
inline int32_t FirstLaneOf(__m512i v) { return _mm_cvtsi128_si32(_mm512_castsi512_si128(v)); }

// The warped samples of sixteen positions whose cells lie inside the image
// and in one row; false (nothing computed) for any other step.
MV_HOT_INLINE bool WarpInOneRow(const float *im1, __m512 x, __m512 y, __m512 &warped)
{
    const __m512i xi = _mm512_cvttps_epi32(x);
    const __m512i yi = _mm512_cvttps_epi32(y);
    const int32_t row = FirstLaneOf(yi);
    if (_mm512_cmpneq_epi32_mask(yi, FirstLaneEverywhere(yi)) != 0) {
        return false;
    }
    const __m512i iota = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m512i firstColumns = _mm512_sub_epi32(xi, iota);
    const int32_t firstColumn = FirstLaneOf(firstColumns);
    const bool neighbours = _mm512_cmpneq_epi32_mask(firstColumns, FirstLaneEverywhere(firstColumns)) == 0;
    // Sixteen neighbouring cells from column 1 or later and row 1 or later
    // to before the last column and row lie inside (see RowCellsInside);
    // other cells are inside where every position is.
    const bool cellsInside = neighbours &&
                             static_cast<uint32_t>(firstColumn) - 1u <= static_cast<uint32_t>(kWidth - kWide - 2) &&
                             static_cast<uint32_t>(row) - 1u <= static_cast<uint32_t>(kHeight - 3);
    if (!cellsInside) {
        const __m512 zero = _mm512_setzero_ps();
        const __mmask16 inside = _mm512_cmp_ps_mask(x, zero, _CMP_GE_OQ) &
                                 _mm512_cmp_ps_mask(x, _mm512_set1_ps(static_cast<float>(kWidth - 1)), _CMP_LT_OQ) &
                                 _mm512_cmp_ps_mask(y, zero, _CMP_GE_OQ) &
                                 _mm512_cmp_ps_mask(y, _mm512_set1_ps(static_cast<float>(kHeight - 1)), _CMP_LT_OQ);
        if (inside != 0xFFFF) {
            return false;
        }
    }
    // Inside the image truncation is the cell.
    const __m512 fx = _mm512_sub_ps(x, _mm512_cvtepi32_ps(xi));
    const __m512 fy = _mm512_sub_ps(y, _mm512_cvtepi32_ps(yi));
    const float *upper = im1 + static_cast<ptrdiff_t>(row) * kWidth;
    if (neighbours) {
        const float *p = upper + firstColumn;
        warped = Bilinear(fx, fy, _mm512_loadu_ps(p), _mm512_loadu_ps(p + 1), _mm512_loadu_ps(p + kWidth),
                          _mm512_loadu_ps(p + kWidth + 1));
        return true;
    }
    // A base a few columns left of the first cell, the window inside the row.
    int32_t base = FirstLaneOf(xi) - kLanes;
    base = base < 0 ? 0 : base > kWidth - kWindow ? kWidth - kWindow : base;
    const __m512i left = _mm512_sub_epi32(xi, _mm512_set1_epi32(base));
    if (_mm512_cmpgt_epu32_mask(left, _mm512_set1_epi32(kLastOffset)) != 0) {
        return false;
    }
    const __m512i right = _mm512_add_epi32(left, _mm512_set1_epi32(1));
    const float *p = upper + base;
    const __m512 upperLow = _mm512_loadu_ps(p);
    const __m512 upperHigh = _mm512_loadu_ps(p + kWide);
    const __m512 lowerLow = _mm512_loadu_ps(p + kWidth);
    const __m512 lowerHigh = _mm512_loadu_ps(p + kWidth + kWide);
    warped = Bilinear(fx, fy, _mm512_permutex2var_ps(upperLow, left, upperHigh),
                      _mm512_permutex2var_ps(upperLow, right, upperHigh),
                      _mm512_permutex2var_ps(lowerLow, left, lowerHigh),
                      _mm512_permutex2var_ps(lowerLow, right, lowerHigh));
    return true;
}

} // namespace warp16_detail

inline bool WarpRow(const float *im1, const float *flowU, const float *flowV, const float *im0, int y,
                    const WarpedRow &out)
{
    using namespace warp16_detail;
    static_assert(kWidth % kWide == 0, "whole steps");
    const size_t rowStart = static_cast<size_t>(y) * kWidth;
    const __m512 row = _mm512_set1_ps(static_cast<float>(y));
    const __m512 half = _mm512_set1_ps(0.5f);
    // Column numbers are exact in single precision.
    __m512 columns = _mm512_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f,
                                    13.0f, 14.0f, 15.0f);
    bool bounded = true;
    const int ahead = y + kPrefetchRows < kHeight ? y + kPrefetchRows : kHeight - 1;
    const size_t aheadStart = static_cast<size_t>(ahead) * kWidth;
    for (int c = 0; c < kWidth; c += kWide) {
        _mm_prefetch(reinterpret_cast<const char *>(flowU + aheadStart + c), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char *>(flowV + aheadStart + c), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char *>(im0 + aheadStart + c), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char *>(im1 + aheadStart + c), _MM_HINT_T0);
        const __m512 u = _mm512_loadu_ps(flowU + rowStart + c);
        const __m512 v = _mm512_loadu_ps(flowV + rowStart + c);
        _mm512_storeu_ps(out.flowU + c, u);
        _mm512_storeu_ps(out.flowV + c, v);
        const __m512 x = _mm512_add_ps(u, columns);
        const __m512 yy = _mm512_add_ps(v, row);
        columns = _mm512_add_ps(columns, _mm512_set1_ps(static_cast<float>(kWide)));
        __m512 warped;
        if (__builtin_expect(WarpInOneRow(im1, x, yy, warped), 1)) {
            _mm512_storeu_ps(out.mask + c, _mm512_set1_ps(1.0f));
        } else {
            const Vec16 xs{x};
            const Vec16 ys{yy};
            const Vec8 low = WarpVector(im1, FirstVec(xs), FirstVec(ys), out.mask + c, bounded);
            const Vec8 high = WarpVector(im1, LastVec(xs), LastVec(ys), out.mask + c + kLanes, bounded);
            warped = group_detail::Join(low.raw, high.raw);
        }
        const __m512 reference = _mm512_loadu_ps(im0 + rowStart + c);
        _mm512_storeu_ps(out.mean + c, _mm512_mul_ps(_mm512_add_ps(warped, reference), half));
        _mm512_storeu_ps(out.difference + c, _mm512_sub_ps(warped, reference));
    }
    ReplicateEdges(out.mean);
    ReplicateEdges(out.difference);
    ReplicateEdges(out.flowU);
    ReplicateEdges(out.flowV);
    return bounded;
}

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
