// The passes around the links: the link weights of ComputeSmoothness, one row
// at a time, and for a group of pixels the smoothness divergence of
// SubLaplacian and the matrix completion of SetAMatrix. See LinkWeight,
// HorizontalLinksRow, SubLaplacianScalar, LinkSum and ScalePixel for the
// formulas; the order of every sum is theirs.
//
// The flow rows are padded with their edge samples, as the central difference
// of ConvHorizFast3 reads them. A missing link weighs +0 in the band's weight
// rows (the last column of the right links, the last row of the down links,
// the up links of row 0 and the padding left of column 0), which SetAMatrix
// may add. Adding +0, or starting the sum without its 0 +, changes the sum at
// most in the sign of a zero result, and that sign is lost where the sum is
// added to a11 and a22, which are never -0 (see DataTermRowOf).
//
// Compiled once per kernel target: include only from a kernels_*.cpp file.
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

struct FlowRings {
    float *u;
    float *v;
};

// 0.001 x 0.001 in single precision, as in smoothness.cpp.
constexpr float kLinkEpsilon = 0x1.0c6f7cp-20f;

// The central differences that the link weights of a row read twice: across
// the row at (y, x) and (y, x + 1), along it at (y, x) and (y + 1, x). Each is
// computed once into a row: the one along row y + 1 serves row y + 1 as its
// own next.
struct CrossRows {
    float *crossU;
    float *crossV;
    float *alongU;
    float *alongV;
    float *alongNextU;
    float *alongNextV;
};

// The central differences without their middle tap where it is zero and the
// flow finite: the product is then a zero, whose sum with the other two
// products differs from theirs at most in the sign of a zero result, and the
// link weights take the differences only as sums that they square.
template <RowClass kClass, bool kWithoutMiddle>
inline void CrossRowsOf(const Taps3 taps, const Rows3 &u, const Rows3 &v, const CrossRows &rows)
{
    for (int x = 0; x < kWidth; x += kGroupLanes) {
        if (kWithoutMiddle && kClass == kInnerRow) {
            Store(rows.crossU + x, OuterTaps3<Group>(taps, u.up + x, u.down + x));
            Store(rows.crossV + x, OuterTaps3<Group>(taps, v.up + x, v.down + x));
        } else {
            Store(rows.crossU + x, Vert3<kClass, Group>(taps, u, x));
            Store(rows.crossV + x, Vert3<kClass, Group>(taps, v, x));
        }
    }
    // Read at x + 1 by the last column's link, whose weight is 0 whatever it is.
    rows.crossU[kWidth] = rows.crossU[kWidth - 1];
    rows.crossV[kWidth] = rows.crossV[kWidth - 1];
}

#if MV_SIMD_NEON
// An inner row's central differences across it (CrossRowsOf) and the next
// row's along it (AlongRow), both without their middle taps, in one loop
// whose eight rows are streams of pairs (see Reader).
__attribute__((noinline)) void InnerDifferenceRows(const Taps3 taps, const Rows3 &u, const Rows3 &v,
                                                   const CrossRows &rows)
{
    Reader uUp(u.up);
    Reader uDown(u.down);
    Reader vUp(v.up);
    Reader vDown(v.down);
    Reader uBeforeBelow(u.down - 1);
    Reader uAfterBelow(u.down + 1);
    Reader vBeforeBelow(v.down - 1);
    Reader vAfterBelow(v.down + 1);
    Writer crossU(rows.crossU);
    Writer crossV(rows.crossV);
    Writer alongU(rows.alongNextU);
    Writer alongV(rows.alongNextV);
    StepsInPairs<kWidth / kLanes>([&]() __attribute__((always_inline)) {
        crossU.Put(OuterTaps3Sum(taps, uUp.Next(), uDown.Next()));
        crossV.Put(OuterTaps3Sum(taps, vUp.Next(), vDown.Next()));
        alongU.Put(OuterTaps3Sum(taps, uBeforeBelow.Next(), uAfterBelow.Next()));
        alongV.Put(OuterTaps3Sum(taps, vBeforeBelow.Next(), vAfterBelow.Next()));
    });
    rows.crossU[kWidth] = rows.crossU[kWidth - 1];
    rows.crossV[kWidth] = rows.crossV[kWidth - 1];
}
#endif

inline void AlongRow(const Taps3 taps, const float *flow, float *along, bool withoutMiddle)
{
    if (withoutMiddle) {
        for (int x = 0; x < kWidth; x += kGroupLanes) {
            Store(along + x, OuterTaps3<Group>(taps, flow + x - 1, flow + x + 1));
        }
        return;
    }
    for (int x = 0; x < kWidth; x += kGroupLanes) {
        Store(along + x, Horiz3<Group>(taps, flow, x));
    }
}

// The pixels of one step of the link weights' loop. NEON streams its rows
// (LinkWeightsStreamed).
using LinkGroup = Group;
constexpr int kLinkGroupLanes = kGroupLanes;

// The constants of the link weights.
struct LinkConstants {
    explicit LinkConstants(float halfSmoothWeight)
        : half(SplatOf(0.5f)), epsilon(SplatOf(kLinkEpsilon)), weight(SplatOf(halfSmoothWeight))
    {
    }
    Constant half;
    Constant epsilon;
    Constant weight;
};

// The weight of a link (see LinkWeight): g0 and g1 the edge weights at its
// ends, du and dv the flow's differences along it, and the flow's central
// differences across it at both ends, cu0, cu1 and cv0, cv1, whose means are
// those at its midpoint.
template <class V>
MV_HOT_INLINE V LinkWeightOf(V g0, V g1, V du, V cu0, V cu1, V dv, V cv0, V cv1, const LinkConstants &k)
{
    const V cu = Mul(Add(cu0, cu1), k.half);
    const V cv = Mul(Add(cv0, cv1), k.half);
    const V penalty = Sqrt(Add(Add(Add(Mul(du, du), Mul(cu, cu)), Add(Mul(dv, dv), Mul(cv, cv))), k.epsilon));
    return Div(Mul(Add(g0, g1), k.weight), penalty);
}

// The loop of LinkWeightRow: both links of a group from their loads, then
// both stores, which would otherwise make the compiler read the flow again.
template <bool kHasDown>
inline void LinkWeightsOf(const Rows3 &u, const Rows3 &v, const float *g, const float *gBelow, float halfSmoothWeight,
                          const CrossRows &rows, float *right, float *down)
{
    using V = LinkGroup;
    const LinkConstants k(halfSmoothWeight);
    for (int x = 0; x < kWidth; x += kLinkGroupLanes) {
        // The link to the right: the flow's forward differences along the
        // row and its central differences across it, at the link's midpoint.
        const V uHere = LoadAs<V>(u.mid + x);
        const V vHere = LoadAs<V>(v.mid + x);
        const V gHere = LoadAs<V>(g + x);
        const V toRight = LinkWeightOf(gHere, LoadAs<V>(g + x + 1), Sub(LoadAs<V>(u.mid + x + 1), uHere),
                                       LoadAs<V>(rows.crossU + x), LoadAs<V>(rows.crossU + x + 1),
                                       Sub(LoadAs<V>(v.mid + x + 1), vHere), LoadAs<V>(rows.crossV + x),
                                       LoadAs<V>(rows.crossV + x + 1), k);
        if (kHasDown) {
            // The link down.
            const V toBelow = LinkWeightOf(gHere, LoadAs<V>(gBelow + x), Sub(LoadAs<V>(u.down + x), uHere),
                                           LoadAs<V>(rows.alongU + x), LoadAs<V>(rows.alongNextU + x),
                                           Sub(LoadAs<V>(v.down + x), vHere), LoadAs<V>(rows.alongV + x),
                                           LoadAs<V>(rows.alongNextV + x), k);
            Store(down + x, toBelow);
        }
        Store(right + x, toRight);
    }
}

#if MV_SIMD_NEON
// The same eight pixels a step, every row read and written as a stream of
// pairs (see Reader): nineteen of them.
template <bool kHasDown>
__attribute__((noinline)) void LinkWeightsStreamed(const Rows3 &u, const Rows3 &v, const float *g, const float *gBelow,
                                                   float halfSmoothWeight, const CrossRows &rows, float *right,
                                                   float *down)
{
    const LinkConstants k(halfSmoothWeight);
    Reader uHere(u.mid);
    Reader vHere(v.mid);
    Reader gHere(g);
    Reader uNext(u.mid + 1);
    Reader vNext(v.mid + 1);
    Reader gNext(g + 1);
    Reader crossU(rows.crossU);
    Reader crossUNext(rows.crossU + 1);
    Reader crossV(rows.crossV);
    Reader crossVNext(rows.crossV + 1);
    Writer toRight(right);
    Reader uBelow(u.down);
    Reader vBelow(v.down);
    Reader gUnder(gBelow);
    Reader alongU(rows.alongU);
    Reader alongNextU(rows.alongNextU);
    Reader alongV(rows.alongV);
    Reader alongNextV(rows.alongNextV);
    Writer toBelow(down);
    StepsInPairs<kWidth / kLanes>([&]() __attribute__((always_inline)) {
        Vec8 u0 = uHere.Next();
        Vec8 v0 = vHere.Next();
        Vec8 g0 = gHere.Next();
        Vec8 du = Sub(uNext.Next(), u0);
        Vec8 dv = Sub(vNext.Next(), v0);
        toRight.Put(LinkWeightOf(g0, gNext.Next(), du, crossU.Next(), crossUNext.Next(), dv, crossV.Next(),
                                 crossVNext.Next(), k));
        if (kHasDown) {
            Vec8 bu = Sub(uBelow.Next(), u0);
            Vec8 bv = Sub(vBelow.Next(), v0);
            toBelow.Put(LinkWeightOf(g0, gUnder.Next(), bu, alongU.Next(), alongNextU.Next(), bv, alongV.Next(),
                                     alongNextV.Next(), k));
        }
    });
}
#endif

// The link weights of row y: to the right and down (+0 in the last row). The
// rows `along` hold row y's differences along the row (made for row y - 1,
// or here for row 0); row y + 1's are made into alongNext. g and gBelow are
// the edge weight's rows y and y + 1; g is read up to column 768, which only
// the last column's link reads, and that weighs +0 whatever it reads.
// withoutMiddle[0], [1]: whether the differences of row y and of row y + 1
// may leave out their middle tap (see CrossRowsOf).
inline void LinkWeightRow(const Taps3 &taps, const FlowRings &rings, const float *g, const float *gBelow, int y,
                          float halfSmoothWeight, const bool (&withoutMiddle)[2], const CrossRows &rows, float *right,
                          float *down)
{
    const Rows3 u{RingRow(rings.u, y - 1), RingRow(rings.u, y), RingRow(rings.u, y + 1)};
    const Rows3 v{RingRow(rings.v, y - 1), RingRow(rings.v, y), RingRow(rings.v, y + 1)};
    const bool hasDown = y < kHeight - 1;
#if MV_SIMD_NEON
    if (y > 0 && hasDown && withoutMiddle[0] && withoutMiddle[1]) {
        InnerDifferenceRows(taps, u, v, rows);
        LinkWeightsStreamed<true>(u, v, g, gBelow, halfSmoothWeight, rows, right, down);
        right[kWidth - 1] = 0.0f;
        return;
    }
#endif
    switch (RowClassOf3(y, kHeight)) {
    case kFirstRow: CrossRowsOf<kFirstRow, false>(taps, u, v, rows); break;
    case kLastRow: CrossRowsOf<kLastRow, false>(taps, u, v, rows); break;
    default:
        if (withoutMiddle[0]) {
            CrossRowsOf<kInnerRow, true>(taps, u, v, rows);
        } else {
            CrossRowsOf<kInnerRow, false>(taps, u, v, rows);
        }
        break;
    }
    if (y == 0) {
        AlongRow(taps, u.mid, rows.alongU, withoutMiddle[0]);
        AlongRow(taps, v.mid, rows.alongV, withoutMiddle[0]);
    }
    if (hasDown) {
        AlongRow(taps, u.down, rows.alongNextU, withoutMiddle[1]);
        AlongRow(taps, v.down, rows.alongNextV, withoutMiddle[1]);
    }
#if MV_SIMD_NEON
    if (hasDown) {
        LinkWeightsStreamed<true>(u, v, g, gBelow, halfSmoothWeight, rows, right, down);
    } else {
        LinkWeightsStreamed<false>(u, v, g, gBelow, halfSmoothWeight, rows, right, down);
    }
#else
    if (hasDown) {
        LinkWeightsOf<true>(u, v, g, gBelow, halfSmoothWeight, rows, right, down);
    } else {
        LinkWeightsOf<false>(u, v, g, gBelow, halfSmoothWeight, rows, right, down);
    }
#endif
    right[kWidth - 1] = 0.0f;
    if (!hasDown) {
        for (int x = 0; x < kWidth; x += kLanes) {
            Store(down + x, Zero());
        }
    }
}

// The weights of one row's links: to the right, up (the down links of the
// row above) and down.
struct LinkRow {
    const float *right;
    const float *up;
    const float *down;
};

// One flow component around row y: the row and the row below (padded ring
// rows), and the row of its vertical links' terms, which holds on entry the
// down links' terms of row y - 1 and takes those of row y.
struct DivergenceRows {
    const float *flow;
    const float *below;
    float *verticalTerms;
};

// The row's first pixel, in the row's first group of pixels: rhs + the term
// of its right link alone; and its last, in the last group: rhs - the term of
// its left link alone.
template <class V>
MV_HOT_INLINE V WithRowStart(V sum, V rhs, V toRight)
{
    const Mask8 firstLane = Less(Iota(), Set1(0.5f));
    SetFirstVec(sum, Select(firstLane, Add(FirstVec(rhs), FirstVec(toRight)), FirstVec(sum)));
    return sum;
}
template <class V>
MV_HOT_INLINE V WithRowEnd(V sum, V rhs, V fromLeft)
{
    const Mask8 lastLane = Greater(Iota(), Set1(6.5f));
    SetLastVec(sum, Select(lastLane, Sub(LastVec(rhs), LastVec(fromLeft)), LastVec(sum)));
    return sum;
}

// SetAMatrix's exact reciprocals of the row's columns 0 .. 3, in its first
// group of pixels, and 764 .. 767, in its last, in place of the estimates.
template <class V>
MV_HOT_INLINE V WithExactRowStart(V inv, V det)
{
    const Mask8 lowLanes = Less(Iota(), Set1(3.5f));
    SetFirstVec(inv, Select(lowLanes, Div(Set1(1.0f), FirstVec(det)), FirstVec(inv)));
    return inv;
}
template <class V>
MV_HOT_INLINE V WithExactRowEnd(V inv, V det)
{
    const Mask8 lowLanes = Less(Iota(), Set1(3.5f));
    SetLastVec(inv, Select(lowLanes, LastVec(inv), Div(Set1(1.0f), LastVec(det))));
    return inv;
}

#if MV_SIMD_NEON
// The same for a group of one four-lane vector: its first lane is the row's
// first pixel (its last lane the last), and the first and the last group are
// columns 0 .. 3 and 764 .. 767.
MV_HOT_INLINE simd::Vec4 WithRowStart(simd::Vec4 sum, simd::Vec4 rhs, simd::Vec4 toRight)
{
    const simd::Mask4 firstLane = simd::Less(simd::FromLanes(0.0f, 1.0f, 2.0f, 3.0f), simd::Set1(0.5f));
    return simd::Select(firstLane, simd::Add(rhs, toRight), sum);
}
MV_HOT_INLINE simd::Vec4 WithRowEnd(simd::Vec4 sum, simd::Vec4 rhs, simd::Vec4 fromLeft)
{
    const simd::Mask4 lastLane = simd::Greater(simd::FromLanes(0.0f, 1.0f, 2.0f, 3.0f), simd::Set1(2.5f));
    return simd::Select(lastLane, simd::Sub(rhs, fromLeft), sum);
}
MV_HOT_INLINE simd::Vec4 WithExactRowStart(simd::Vec4, simd::Vec4 det) { return simd::Div(simd::Set1(1.0f), det); }
MV_HOT_INLINE simd::Vec4 WithExactRowEnd(simd::Vec4, simd::Vec4 det) { return simd::Div(simd::Set1(1.0f), det); }
#endif

// The terms of the group's left links, w(x - 1) x (f(x) - f(x - 1)): those
// of the right links of the pixels before, the same products of the same
// values. On NEON's single vectors they are this group's right terms moved
// up a lane, the last of the group before (toRightBefore) moved in.
template <class V>
MV_HOT_INLINE V LeftLinkTerms(V, V, const float *rightWeights, const float *flow, V f, int x)
{
    return Mul(LoadAs<V>(rightWeights + x - 1), Sub(f, LoadAs<V>(flow + x - 1)));
}
#if MV_SIMD_NEON
MV_HOT_INLINE simd::Vec4 LeftLinkTerms(simd::Vec4 toRight, simd::Vec4 toRightBefore, const float *, const float *,
                                       simd::Vec4, int)
{
    return simd::ShiftUpFrom(toRight, toRightBefore);
}
#endif

// The sum of AddDivergence from its terms: the right and left links', the
// link up's (read from the row above's row of terms) and the link down's.
template <bool kFirstGroup, bool kLastGroup, bool kHasUp, bool kHasDown, class V>
MV_HOT_INLINE V DivergenceSum(V rhs, V toRight, V fromLeft, V upTerm, V downTerm)
{
    V sum = Add(Sub(rhs, fromLeft), toRight);
    if (kFirstGroup) {
        sum = WithRowStart(sum, rhs, toRight);
    }
    if (kLastGroup) {
        sum = WithRowEnd(sum, rhs, fromLeft);
    }
    if (kHasUp) {
        sum = Sub(sum, upTerm);
    }
    if (kHasDown) {
        sum = Add(sum, downTerm);
    }
    return sum;
}

// rhs + the weighted divergence of one flow component at the group of pixels
// from x (see SubLaplacianScalar): first the group's horizontal links, the
// row's first pixel taking only its right link and its last only its left
// one, then the link up and the link down. The link up of row y is the link
// down of row y - 1 and its term w x (flow(y) - flow(y - 1)) the same product
// of the same values, so it is read from the row of terms that row y - 1
// left. downTerm receives this row's down link's term, for the caller to
// store there once it has read everything else: a store of floats would make
// the compiler read the rows again. rightTerms holds the right links' terms
// of the group before (anything before the first) and receives this group's.
template <bool kFirstGroup, bool kLastGroup, bool kHasUp, bool kHasDown, class V>
MV_HOT_INLINE V AddDivergence(V rhs, const DivergenceRows &rows, const LinkRow &links, int x, V &rightTerms,
                              V &downTerm)
{
    const V f = LoadAs<V>(rows.flow + x);
    const V toRight = Mul(LoadAs<V>(links.right + x), Sub(LoadAs<V>(rows.flow + x + 1), f));
    const V fromLeft = LeftLinkTerms(toRight, rightTerms, links.right, rows.flow, f, x);
    rightTerms = toRight;
    V upTerm = toRight;  // read only with a link up
    if (kHasUp) {
        upTerm = LoadAs<V>(rows.verticalTerms + x);
    }
    if (kHasDown) {
        downTerm = Mul(LoadAs<V>(links.down + x), Sub(LoadAs<V>(rows.below + x), f));
    }
    return DivergenceSum<kFirstGroup, kLastGroup, kHasUp, kHasDown>(rhs, toRight, fromLeft, upTerm, downTerm);
}

// The sum of a pixel's four link weights that SetAMatrix adds to the
// diagonal, in its order.
template <class V>
MV_HOT_INLINE V LinkWeightSum(V up, V left, V down, V right)
{
    return Add(Add(Add(up, left), down), right);
}

// SetAMatrix with the sum s of the link weights given (see ScaleMatrix).
template <bool kFirstGroup, bool kLastGroup, class V>
MV_HOT_INLINE void ScaleMatrixBy(V &a11, V &a12, V &a22, V s)
{
    const V d11 = Add(a11, s);
    const V d22 = Add(a22, s);
    const V det = Sub(Mul(d11, d22), Mul(a12, a12));
    V inv = RecipEstimate(det);
    if (kFirstGroup) {
        inv = WithExactRowStart(inv, det);
    }
    if (kLastGroup) {
        inv = WithExactRowEnd(inv, det);
    }
    a11 = Mul(d11, inv);
    a12 = Mul(a12, inv);
    a22 = Mul(d22, inv);
}

// SetAMatrix at the group of pixels from x: the link weights added to the
// diagonal and the matrix divided by its determinant, columns 0 .. 3 and
// 764 .. 767 exactly, the others by the reciprocal estimate.
template <bool kFirstGroup, bool kLastGroup, class V>
MV_HOT_INLINE void ScaleMatrix(V &a11, V &a12, V &a22, const LinkRow &links, int x)
{
    ScaleMatrixBy<kFirstGroup, kLastGroup>(a11, a12, a22,
                                           LinkWeightSum(LoadAs<V>(links.up + x), LoadAs<V>(links.right + x - 1),
                                                         LoadAs<V>(links.down + x), LoadAs<V>(links.right + x)));
}

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
