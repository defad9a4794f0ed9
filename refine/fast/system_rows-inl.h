// One row of a band's linear system in two passes over the row: the data
// term (DataTermAt), then the smoothness divergence of both flow components
// added to its right-hand sides (AddDivergence) together with SetAMatrix's
// completion of the matrices (ScaleMatrix), where SubLaplacian and
// SetAMatrix took a pass each. The divergence and the matrices read each
// link weight once; the three passes in one loop would hold more streams
// than there are registers for their addresses. The operations and their
// order are the passes'.
//
// Compiled once per kernel target: include only from a kernels_*.cpp file.
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

// The band planes' rows of one row of the system.
struct SystemRowPlanes {
    float *a11;
    float *a12;
    float *a22;
    float *b1;
    float *b2;
};

// The pixels of one step of the system's loops: the target's wide group, but
// one four-lane vector on NEON. A step of the data term reads sixteen rows at
// up to four columns each and writes five, one of the completion reads and
// writes fourteen, and the two vectors of a pair at every one of those
// addresses take more registers than AArch64 has: GCC then spills them and
// forms addresses anew every step (a third of the data term's instructions).
#if MV_SIMD_NEON
using SystemGroup = simd::Vec4;
constexpr int kSystemGroupLanes = 4;
#else
using SystemGroup = WideGroup;
constexpr int kSystemGroupLanes = kWideGroupLanes;
#endif

#if MV_SIMD_NEON
// The data term of an inner row whose filters leave out their middle
// products, with every row read and written as a stream of pairs (see
// Reader): twenty-six of them, one register each. kUnitMask: the row's
// masks are all 1 but perhaps in its first and last vector (see DataTermOf),
// and the mask row is read only there.
template <bool kPositiveFactor, bool kFiniteDerivatives, bool kUnitMask>
inline void InnerDataTermRowWithoutMiddle(const Taps5 taps, float dataFactor, const DataTermRows &rows,
                                          const SystemRowPlanes &out)
{
    const DataTermConstants k(dataFactor);
    struct Rows {
        Reader left2;
        Reader left1;
        Reader right1;
        Reader right2;
        Reader up2;
        Reader up1;
        Reader down1;
        Reader down2;
        explicit Rows(const Rows5 &r)
            : left2(r.mid - 2), left1(r.mid - 1), right1(r.mid + 1), right2(r.mid + 2), up2(r.up2), up1(r.up1),
              down1(r.down1), down2(r.down2)
        {
        }
        Vec8 AlongRow(const Taps5 &t) { return Horiz5WithoutMiddleSum(t, left2.Next(), left1.Next(), right1.Next(), right2.Next()); }
        Vec8 AlongColumn(const Taps5 &t) { return InnerVert5WithoutMiddleSum(t, up2.Next(), up1.Next(), down1.Next(), down2.Next()); }
    };
    Rows gradX(rows.gradX);
    Rows gradY(rows.gradY);
    Rows difference(rows.difference);
    Reader mask(rows.mask);
    Writer a11(out.a11);
    Writer a12(out.a12);
    Writer a22(out.a22);
    Writer b1(out.b1);
    Writer b2(out.b2);
    // masked: the step multiplies by its masks.
    const auto step = [&](bool masked) __attribute__((always_inline)) {
        Vec8 a = gradX.AlongRow(taps);
        Vec8 b = gradX.AlongColumn(taps);
        Vec8 c = gradY.AlongColumn(taps);
        Vec8 e = difference.AlongRow(taps);
        Vec8 f = difference.AlongColumn(taps);
        const DataTerm<Vec8> t =
            masked ? DataTermOf<kPositiveFactor, kFiniteDerivatives, Vec8>(a, b, c, e, f, mask.Next(), k)
                   : DataTermOf<kPositiveFactor, kFiniteDerivatives, Vec8, true>(a, b, c, e, f, Vec8{}, k);
        a11.Put(t.a11);
        a12.Put(t.a12);
        a22.Put(t.a22);
        b1.Put(t.b1);
        b2.Put(t.b2);
    };
    if (!kUnitMask) {
        for (int x = 0; x < kWidth; x += kLanes) {
            step(true);
        }
        return;
    }
    step(true);
    for (int x = kLanes; x < kWidth - kLanes; x += kLanes) {
        step(false);
    }
    mask = Reader(rows.mask + kWidth - kLanes);
    step(true);
}
#endif

// The data term of one row into its planes.
// unitMask: the row's masks but those of its first and last vector are all
// 1; only the NEON inner rows ask.
template <RowClass kClass, bool kPositiveFactor, bool kWithoutMiddle = false, bool kFiniteDerivatives = false>
inline void DataTermRowOf(const Taps5 taps, float dataFactor, bool unitMask, const DataTermRows &rows,
                          const SystemRowPlanes &out)
{
#if MV_SIMD_NEON
    if (kClass == kInnerRow && kWithoutMiddle) {
        if (unitMask) {
            InnerDataTermRowWithoutMiddle<kPositiveFactor, kFiniteDerivatives, true>(taps, dataFactor, rows, out);
        } else {
            InnerDataTermRowWithoutMiddle<kPositiveFactor, kFiniteDerivatives, false>(taps, dataFactor, rows, out);
        }
        return;
    }
#else
    (void)unitMask;
#endif
    const DataTermConstants k(dataFactor);
    // Copies of the rows' pointers: GCC reads those it has no register for
    // again from where they lie, in the loop, rather than use the registers
    // it would have to save.
    const DataTermRows in = rows;
    const SystemRowPlanes planes = out;
    for (int x = 0; x < kWidth; x += kSystemGroupLanes) {
        const DataTerm<SystemGroup> t =
            DataTermAt<kClass, kPositiveFactor, kWithoutMiddle, kFiniteDerivatives, SystemGroup>(taps, in, k, x);
        Store(planes.a11 + x, t.a11);
        Store(planes.a12 + x, t.a12);
        Store(planes.a22 + x, t.a22);
        Store(planes.b1 + x, t.b1);
        Store(planes.b2 + x, t.b2);
    }
}

// What the divergence and the matrices' completion of one row read besides
// the data term's planes.
struct LinkTermsIn {
    DivergenceRows u;
    DivergenceRows v;
    LinkRow links;
};

// The right links' terms of the group before, of u and of v.
template <class V>
struct RightTerms {
    V u;
    V v;
};

template <class V, bool kHasUp, bool kHasDown, bool kFirstGroup, bool kLastGroup>
MV_HOT_INLINE void CompleteGroup(const LinkTermsIn &in, const SystemRowPlanes &planes, int x, RightTerms<V> &right)
{
    V downU;
    V downV;
    const V b1 = AddDivergence<kFirstGroup, kLastGroup, kHasUp, kHasDown>(LoadAs<V>(planes.b1 + x), in.u, in.links, x,
                                                                         right.u, downU);
    const V b2 = AddDivergence<kFirstGroup, kLastGroup, kHasUp, kHasDown>(LoadAs<V>(planes.b2 + x), in.v, in.links, x,
                                                                         right.v, downV);
    V a11 = LoadAs<V>(planes.a11 + x);
    V a12 = LoadAs<V>(planes.a12 + x);
    V a22 = LoadAs<V>(planes.a22 + x);
    ScaleMatrix<kFirstGroup, kLastGroup>(a11, a12, a22, in.links, x);
    if (kHasDown) {
        Store(in.u.verticalTerms + x, downU);
        Store(in.v.verticalTerms + x, downV);
    }
    Store(planes.a11 + x, a11);
    Store(planes.a12 + x, a12);
    Store(planes.a22 + x, a22);
    Store(planes.b1 + x, b1);
    Store(planes.b2 + x, b2);
}

#if MV_SIMD_NEON
// One flow component's rows in the completion's middle groups (see
// AddDivergence), as streams of pairs from column `from`.
struct DivergenceStreams {
    Reader flow;
    Reader next;  // the flow one column on
    Reader below;
    Rewriter verticalTerms;
    DivergenceStreams(const DivergenceRows &rows, int from)
        : flow(rows.flow + from), next(rows.flow + from + 1), below(rows.below + from),
          verticalTerms(rows.verticalTerms + from)
    {
    }
};

// rhs + the divergence of one component, as AddDivergence forms it; the
// left links' terms are the right links' terms of the pixels before
// (LeftLinkTerms), moved up a lane. The row's terms of the links up give way
// to those of its links down.
template <bool kHasUp, bool kHasDown>
MV_HOT_INLINE Vec8 StreamedDivergence(Vec8 rhs, DivergenceStreams &s, Vec8 wRight, Vec8 wDown, Vec8 &rightTerms)
{
    Vec8 f = s.flow.Next();
    Vec8 toRight = Mul(wRight, Sub(s.next.Next(), f));
    Vec8 fromLeft = ShiftUpLanesFrom(toRight, rightTerms);
    rightTerms = toRight;
    Vec8 upTerm = kHasUp ? s.verticalTerms.Get() : toRight;  // read only with a link up
    Vec8 downTerm = toRight;
    if (kHasDown) {
        downTerm = Mul(wDown, Sub(s.below.Next(), f));
        s.verticalTerms.Put(downTerm);
    } else {
        s.verticalTerms.Skip();
    }
    return DivergenceSum<false, false, kHasUp, kHasDown>(rhs, toRight, fromLeft, upTerm, downTerm);
}

// The completion's groups between the row's first and last, eight pixels a
// step with every row read and written as a stream of pairs: sixteen of
// them. A function of its own, so that GCC keeps them in registers.
template <bool kHasUp, bool kHasDown>
__attribute__((noinline)) void CompleteMiddleGroups(const LinkTermsIn &in, const SystemRowPlanes &planes,
                                                    RightTerms<Vec8> &right)
{
    constexpr int kFrom = kLanes;
    Rewriter a11(planes.a11 + kFrom);
    Rewriter a12(planes.a12 + kFrom);
    Rewriter a22(planes.a22 + kFrom);
    Rewriter b1(planes.b1 + kFrom);
    Rewriter b2(planes.b2 + kFrom);
    DivergenceStreams u(in.u, kFrom);
    DivergenceStreams v(in.v, kFrom);
    Reader rightWeights(in.links.right + kFrom);
    Reader leftWeights(in.links.right + kFrom - 1);
    Reader upWeights(in.links.up + kFrom);
    Reader downWeights(in.links.down + kFrom);
    Vec8 rightU = right.u;
    Vec8 rightV = right.v;
    const auto step = [&]() __attribute__((always_inline)) {
        Vec8 wRight = rightWeights.Next();
        Vec8 wDown = downWeights.Next();
        Vec8 newB1 = StreamedDivergence<kHasUp, kHasDown>(b1.Get(), u, wRight, wDown, rightU);
        Vec8 newB2 = StreamedDivergence<kHasUp, kHasDown>(b2.Get(), v, wRight, wDown, rightV);
        Vec8 m11 = a11.Get();
        Vec8 m12 = a12.Get();
        Vec8 m22 = a22.Get();
        ScaleMatrixBy<false, false>(m11, m12, m22, LinkWeightSum(upWeights.Next(), leftWeights.Next(), wDown, wRight));
        a11.Put(m11);
        a12.Put(m12);
        a22.Put(m22);
        b1.Put(newB1);
        b2.Put(newB2);
    };
    // Two steps an iteration: the right terms, from which the left ones are
    // moved up a lane, then change roles between the two copies instead of
    // being moved from register to register.
    static_assert((kWidth - kLanes - kFrom) % (2 * kLanes) == 0, "whole iterations");
    for (int x = kFrom; x < kWidth - kLanes; x += 2 * kLanes) {
        step();
        step();
    }
    right = RightTerms<Vec8>{rightU, rightV};
}
#endif

// The divergence of both flow components added to the right-hand sides of
// one row, and SetAMatrix on its matrices, in one pass. The divergence's
// link up: none in the image's first row; down: none in its last.
template <bool kHasUp, bool kHasDown>
inline void CompleteRowOf(const LinkTermsIn &rows, const SystemRowPlanes &out)
{
    // Copies of the rows' pointers, as in DataTermRowOf.
    const LinkTermsIn in = rows;
    const SystemRowPlanes planes = out;
#if MV_SIMD_NEON
    // Pairs: the row's first and last group as RightTerms and CompleteGroup
    // take them, the others as streams.
    using V = Vec8;
    constexpr int kLanesOfV = kLanes;
#else
    using V = SystemGroup;
    constexpr int kLanesOfV = kSystemGroupLanes;
#endif
    static_assert(kWidth % kLanesOfV == 0 && kWidth >= 2 * kLanesOfV, "whole groups, first and last apart");
    // The first group's left terms are not read: its first pixel has none.
    RightTerms<V> right{LoadAs<V>(in.links.right), LoadAs<V>(in.links.right)};
    CompleteGroup<V, kHasUp, kHasDown, true, false>(in, planes, 0, right);
#if MV_SIMD_NEON
    CompleteMiddleGroups<kHasUp, kHasDown>(in, planes, right);
#else
    for (int x = kLanesOfV; x < kWidth - kLanesOfV; x += kLanesOfV) {
        CompleteGroup<V, kHasUp, kHasDown, false, false>(in, planes, x, right);
    }
#endif
    CompleteGroup<V, kHasUp, kHasDown, false, true>(in, planes, kWidth - kLanesOfV, right);
}

// Row y's divergence and matrices, after its data term.
inline void CompleteRow(int y, const LinkTermsIn &in, const SystemRowPlanes &planes)
{
    if (y == 0) {
        CompleteRowOf<false, true>(in, planes);
    } else if (y == kHeight - 1) {
        CompleteRowOf<true, false>(in, planes);
    } else {
        CompleteRowOf<true, true>(in, planes);
    }
}

template <bool kPositiveFactor>
inline void DataTermRowWith(const Taps5 &taps, int y, float dataFactor, bool withoutMiddle, bool finiteDerivatives,
                            bool unitMask, const DataTermRows &rows, const SystemRowPlanes &out)
{
    switch (RowClassOf5(y, kHeight)) {
    case kFirstRow: DataTermRowOf<kFirstRow, kPositiveFactor>(taps, dataFactor, unitMask, rows, out); break;
    case kSecondRow: DataTermRowOf<kSecondRow, kPositiveFactor>(taps, dataFactor, unitMask, rows, out); break;
    case kInnerRow:
        if (withoutMiddle && finiteDerivatives) {
            DataTermRowOf<kInnerRow, kPositiveFactor, true, true>(taps, dataFactor, unitMask, rows, out);
        } else if (withoutMiddle) {
            DataTermRowOf<kInnerRow, kPositiveFactor, true>(taps, dataFactor, unitMask, rows, out);
        } else {
            DataTermRowOf<kInnerRow, kPositiveFactor>(taps, dataFactor, unitMask, rows, out);
        }
        break;
    case kSecondLastRow: DataTermRowOf<kSecondLastRow, kPositiveFactor>(taps, dataFactor, unitMask, rows, out); break;
    case kLastRow: DataTermRowOf<kLastRow, kPositiveFactor>(taps, dataFactor, unitMask, rows, out); break;
    }
}

// The data term of row y. withoutMiddle: the middle tap of the derivatives
// is zero and row y of the gradients and of the difference image finite.
// finiteDerivatives: every row of the gradients the row's second derivatives
// read is finite and below 2^107, so are they (see DataTermAt), an inner
// row's only. unitMask: every mask of row y but those of its first and last
// vector is 1.
inline void DataTermRow(const Taps5 &taps, int y, float dataFactor, bool withoutMiddle, bool finiteDerivatives,
                        bool unitMask, const DataTermRows &rows, const SystemRowPlanes &out)
{
    if (dataFactor > 0.0f) {
        DataTermRowWith<true>(taps, y, dataFactor, withoutMiddle, finiteDerivatives, unitMask, rows, out);
    } else {
        DataTermRowWith<false>(taps, y, dataFactor, withoutMiddle, finiteDerivatives, unitMask, rows, out);
    }
}

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
