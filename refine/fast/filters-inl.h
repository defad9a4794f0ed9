// The one-dimensional filters of mv_conv_horiz.cpp and mv_conv_vert.cpp for
// one vector of eight outputs, with the same products and the same order of
// the sums; see ConvHorizFast5Scalar, ConvVertFast5Scalar and their order-1
// twins for the formulas.
//
// A horizontal filter reads a padded row whose padding holds the clamped edge
// samples, which is what the shifted copies of the pass-by-pass filters hold.
// A vertical filter is given the rows it reads; its first and last rows fold
// the taps that fall outside the image into one coefficient, as those passes
// do, so the row class is a template argument chosen once per row.
//
// Compiled once per kernel target: include only from a kernels_*.cpp file.
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

using namespace simd::MV_KERNEL_TARGET;

// A tap or another constant of the loops, one value in every lane: on NEON
// one register (Splat), which meets pairs and single vectors alike;
// elsewhere the target's vector.
#if MV_SIMD_NEON
using Constant = Splat;
#else
using Constant = Vec8;
inline Vec8 SplatOf(float x) { return Set1(x); }
#endif

#if MV_SIMD_NEON
// kSteps calls of step, two an iteration, for the row loops that read and
// write their rows as streams (Reader, Writer) and so need no column: the
// loop's test and branch then take half as many instructions. GCC does not
// unroll those loops itself.
template <int kSteps, class Step>
MV_HOT_INLINE void StepsInPairs(Step &&step)
{
    static_assert(kSteps % 2 == 0, "whole pairs of steps");
    for (int i = 0; i < kSteps; i += 2) {
        step();
        step();
    }
}
#endif

// The functions that loop over a row take their taps by value: the compiler
// then keeps them in registers, where through a reference it would read them
// again after every store of floats, which might have changed them.
struct Taps5 {
    explicit Taps5(const float *c)
        : c0(SplatOf(c[0])), c1(SplatOf(c[1])), c2(SplatOf(c[2])), c3(SplatOf(c[3])), c4(SplatOf(c[4])),
          c01(SplatOf(c[0] + c[1])), c012(SplatOf((c[0] + c[1]) + c[2])), c34(SplatOf(c[3] + c[4])),
          c234(SplatOf((c[2] + c[3]) + c[4]))
    {
    }
    Constant c0, c1, c2, c3, c4;
    Constant c01, c012, c34, c234;
};

struct Taps3 {
    explicit Taps3(const float *c)
        : c0(SplatOf(c[0])), c1(SplatOf(c[1])), c2(SplatOf(c[2])), top(SplatOf(c[0] + c[1])),
          bottom(SplatOf(c[1] + c[2]))
    {
    }
    Constant c0, c1, c2;
    Constant top, bottom;
};

// The five-tap sum of the samples at x - 2 .. x + 2 of a row, as Horiz5
// forms it.
template <class V>
inline V Horiz5Sum(const Taps5 &t, V s0, V s1, V s2, V s3, V s4)
{
    const V left = Add(Add(Mul(t.c0, s0), Mul(t.c1, s1)), Mul(t.c2, s2));
    return Add(left, Add(Mul(t.c3, s3), Mul(t.c4, s4)));
}

// Outputs x .. x + 7 of a padded row, or as many as the vector type V holds
// (a Vec8 or a Group).
template <class V = Vec8>
inline V Horiz5(const Taps5 &t, const float *row, int x)
{
    return Horiz5Sum<V>(t, LoadAs<V>(row + x - 2), LoadAs<V>(row + x - 1), LoadAs<V>(row + x), LoadAs<V>(row + x + 1),
                       LoadAs<V>(row + x + 2));
}

// Horiz5 without its middle product, for five taps whose middle one is zero
// and a row whose samples are finite: that product is then a zero, and the
// sum without it differs at most in the sign of a zero result.
template <class V>
inline V Horiz5WithoutMiddleSum(const Taps5 &t, V s0, V s1, V s3, V s4)
{
    const V left = Add(Mul(t.c0, s0), Mul(t.c1, s1));
    return Add(left, Add(Mul(t.c3, s3), Mul(t.c4, s4)));
}
template <class V = Vec8>
inline V Horiz5WithoutMiddle(const Taps5 &t, const float *row, int x)
{
    return Horiz5WithoutMiddleSum<V>(t, LoadAs<V>(row + x - 2), LoadAs<V>(row + x - 1), LoadAs<V>(row + x + 1),
                                    LoadAs<V>(row + x + 2));
}

template <class V = Vec8>
inline V Horiz3(const Taps3 &t, const float *row, int x)
{
    return Add(Add(Mul(t.c0, LoadAs<V>(row + x - 1)), Mul(t.c1, LoadAs<V>(row + x))), Mul(t.c2, LoadAs<V>(row + x + 1)));
}

// The three-tap filter without its middle product: c0 x before + c2 x after,
// the sum of Horiz3 and Vert3 but for that product.
template <class V>
inline V OuterTaps3Sum(const Taps3 &t, V before, V after)
{
    return Add(Mul(t.c0, before), Mul(t.c2, after));
}
template <class V = Vec8>
inline V OuterTaps3(const Taps3 &t, const float *before, const float *after)
{
    return OuterTaps3Sum<V>(t, LoadAs<V>(before), LoadAs<V>(after));
}

// Which formula a row of a vertical filter takes.
enum RowClass { kFirstRow, kSecondRow, kInnerRow, kSecondLastRow, kLastRow };

inline RowClass RowClassOf5(int y, int height)
{
    if (y == 0) {
        return kFirstRow;
    }
    if (y == 1) {
        return kSecondRow;
    }
    if (y == height - 1) {
        return kLastRow;
    }
    return y == height - 2 ? kSecondLastRow : kInnerRow;
}

inline RowClass RowClassOf3(int y, int height)
{
    if (y == 0) {
        return kFirstRow;
    }
    return y == height - 1 ? kLastRow : kInnerRow;
}

// The rows y - 2 .. y + 2 of a vertical filter at row y; those outside the
// image are never read.
struct Rows5 {
    const float *up2;
    const float *up1;
    const float *mid;
    const float *down1;
    const float *down2;
};

// Row y of a ring of kRows padded rows: ring row y mod kRows, for negative y
// too (kRows is a power of two).
template <int kRows>
inline float *RingRowOf(float *ring, int y)
{
    static_assert((kRows & (kRows - 1)) == 0, "a power of two");
    return ring + static_cast<size_t>(y & (kRows - 1)) * layout::kPitch + layout::kPad;
}

// A row of the outer iteration's rings.
inline float *RingRow(float *ring, int y) { return RingRowOf<layout::kRingRows>(ring, y); }

// Rows y - 2 .. y + 2 of a ring of kRows rows.
template <int kRows>
inline Rows5 RingRows5Of(float *ring, int y)
{
    return Rows5{RingRowOf<kRows>(ring, y - 2), RingRowOf<kRows>(ring, y - 1), RingRowOf<kRows>(ring, y),
                 RingRowOf<kRows>(ring, y + 1), RingRowOf<kRows>(ring, y + 2)};
}

// The five-tap sum of rows y - 2 .. y + 2 of an inner row, as Vert5 forms
// it.
template <class V>
inline V InnerVert5Sum(const Taps5 &t, V up2, V up1, V mid, V down1, V down2)
{
    const V outer = Add(Mul(t.c0, up2), Mul(t.c1, up1));
    const V inner = Add(Mul(t.c2, mid), Mul(t.c3, down1));
    return Add(Add(outer, inner), Mul(t.c4, down2));
}

// Vert5 of an inner row, with its row y + 2 given as the vector down2.
template <class V = Vec8>
inline V InnerVert5(const Taps5 &t, const Rows5 &r, int x, V down2)
{
    return InnerVert5Sum<V>(t, LoadAs<V>(r.up2 + x), LoadAs<V>(r.up1 + x), LoadAs<V>(r.mid + x), LoadAs<V>(r.down1 + x),
                           down2);
}

template <RowClass kClass, class V = Vec8>
inline V Vert5(const Taps5 &t, const Rows5 &r, int x)
{
    if (kClass == kFirstRow) {
        return Add(Add(Mul(t.c012, LoadAs<V>(r.mid + x)), Mul(t.c3, LoadAs<V>(r.down1 + x))), Mul(t.c4, LoadAs<V>(r.down2 + x)));
    }
    if (kClass == kSecondRow) {
        const V sum = Add(Add(Mul(t.c01, LoadAs<V>(r.up1 + x)), Mul(t.c2, LoadAs<V>(r.mid + x))), Mul(t.c3, LoadAs<V>(r.down1 + x)));
        return Add(sum, Mul(t.c4, LoadAs<V>(r.down2 + x)));
    }
    if (kClass == kSecondLastRow) {
        return Add(Add(Mul(t.c0, LoadAs<V>(r.up2 + x)), Mul(t.c1, LoadAs<V>(r.up1 + x))),
                   Add(Mul(t.c2, LoadAs<V>(r.mid + x)), Mul(t.c34, LoadAs<V>(r.down1 + x))));
    }
    if (kClass == kLastRow) {
        return Add(Add(Mul(t.c234, LoadAs<V>(r.mid + x)), Mul(t.c1, LoadAs<V>(r.up1 + x))), Mul(t.c0, LoadAs<V>(r.up2 + x)));
    }
    return InnerVert5<V>(t, r, x, LoadAs<V>(r.down2 + x));
}

// Vert5 of an inner row without its middle product, as Horiz5WithoutMiddle.
template <class V>
inline V InnerVert5WithoutMiddleSum(const Taps5 &t, V up2, V up1, V down1, V down2)
{
    const V outer = Add(Mul(t.c0, up2), Mul(t.c1, up1));
    return Add(Add(outer, Mul(t.c3, down1)), Mul(t.c4, down2));
}
template <class V = Vec8>
inline V InnerVert5WithoutMiddle(const Taps5 &t, const Rows5 &r, int x)
{
    return InnerVert5WithoutMiddleSum<V>(t, LoadAs<V>(r.up2 + x), LoadAs<V>(r.up1 + x), LoadAs<V>(r.down1 + x),
                                        LoadAs<V>(r.down2 + x));
}

// The five-tap filters of a row of class kClass, without the middle product
// (kWithoutMiddle) in an inner row, with it in the others.
template <RowClass kClass, bool kWithoutMiddle, class V = Vec8>
inline V Horiz5Of(const Taps5 &t, const float *row, int x)
{
    return kWithoutMiddle && kClass == kInnerRow ? Horiz5WithoutMiddle<V>(t, row, x) : Horiz5<V>(t, row, x);
}
template <RowClass kClass, bool kWithoutMiddle, class V = Vec8>
inline V Vert5Of(const Taps5 &t, const Rows5 &r, int x)
{
    return kWithoutMiddle && kClass == kInnerRow ? InnerVert5WithoutMiddle<V>(t, r, x) : Vert5<kClass, V>(t, r, x);
}

// The rows y - 1 .. y + 1 of a three-tap vertical filter.
struct Rows3 {
    const float *up;
    const float *mid;
    const float *down;
};

template <RowClass kClass, class V = Vec8>
inline V Vert3(const Taps3 &t, const Rows3 &r, int x)
{
    if (kClass == kFirstRow) {
        return Add(Mul(t.top, LoadAs<V>(r.mid + x)), Mul(t.c2, LoadAs<V>(r.down + x)));
    }
    if (kClass == kLastRow) {
        return Add(Mul(t.c0, LoadAs<V>(r.up + x)), Mul(t.bottom, LoadAs<V>(r.mid + x)));
    }
    return Add(Add(Mul(t.c0, LoadAs<V>(r.up + x)), Mul(t.c1, LoadAs<V>(r.mid + x))), Mul(t.c2, LoadAs<V>(r.down + x)));
}

// Writes the row's first and last samples into the two padding elements on
// either side: the clamp to the edge of a horizontal filter.
inline void ReplicateEdges(float *row)
{
    row[-2] = row[0];
    row[-1] = row[0];
    row[kWidth] = row[kWidth - 1];
    row[kWidth + 1] = row[kWidth - 1];
}

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
