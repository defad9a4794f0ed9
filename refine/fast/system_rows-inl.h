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
// Reader): twenty-six of them, one register each.
template <bool kPositiveFactor, bool kFiniteDerivatives>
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
    for (int x = 0; x < kWidth; x += kLanes) {
        Vec8 a = gradX.AlongRow(taps);
        Vec8 b = gradX.AlongColumn(taps);
        Vec8 c = gradY.AlongColumn(taps);
        Vec8 e = difference.AlongRow(taps);
        Vec8 f = difference.AlongColumn(taps);
        DataTerm<Vec8> t = DataTermOf<kPositiveFactor, kFiniteDerivatives, Vec8>(a, b, c, e, f, mask.Next(), k);
        a11.Put(t.a11);
        a12.Put(t.a12);
        a22.Put(t.a22);
        b1.Put(t.b1);
        b2.Put(t.b2);
    }
}
#endif

// The data term of one row into its planes.
template <RowClass kClass, bool kPositiveFactor, bool kWithoutMiddle = false, bool kFiniteDerivatives = false>
inline void DataTermRowOf(const Taps5 taps, float dataFactor, const DataTermRows &rows, const SystemRowPlanes &out)
{
#if MV_SIMD_NEON
    if (kClass == kInnerRow && kWithoutMiddle) {
        InnerDataTermRowWithoutMiddle<kPositiveFactor, kFiniteDerivatives>(taps, dataFactor, rows, out);
        return;
    }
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
struct RightTerms {
    SystemGroup u;
    SystemGroup v;
};

template <bool kHasUp, bool kHasDown, bool kFirstGroup, bool kLastGroup>
MV_HOT_INLINE void CompleteGroup(const LinkTermsIn &in, const SystemRowPlanes &planes, int x, RightTerms &right)
{
    SystemGroup downU;
    SystemGroup downV;
    const SystemGroup b1 = AddDivergence<kFirstGroup, kLastGroup, kHasUp, kHasDown>(
        LoadAs<SystemGroup>(planes.b1 + x), in.u, in.links, x, right.u, downU);
    const SystemGroup b2 = AddDivergence<kFirstGroup, kLastGroup, kHasUp, kHasDown>(
        LoadAs<SystemGroup>(planes.b2 + x), in.v, in.links, x, right.v, downV);
    SystemGroup a11 = LoadAs<SystemGroup>(planes.a11 + x);
    SystemGroup a12 = LoadAs<SystemGroup>(planes.a12 + x);
    SystemGroup a22 = LoadAs<SystemGroup>(planes.a22 + x);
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

// The divergence of both flow components added to the right-hand sides of
// one row, and SetAMatrix on its matrices, in one pass. The divergence's
// link up: none in the image's first row; down: none in its last.
template <bool kHasUp, bool kHasDown>
inline void CompleteRowOf(const LinkTermsIn &rows, const SystemRowPlanes &out)
{
    // Copies of the rows' pointers, as in DataTermRowOf.
    const LinkTermsIn in = rows;
    const SystemRowPlanes planes = out;
    static_assert(kWidth % kSystemGroupLanes == 0 && kWidth >= 2 * kSystemGroupLanes, "whole groups, first and last apart");
    // The first group's left terms are not read: its first pixel has none.
    RightTerms right{LoadAs<SystemGroup>(in.links.right), LoadAs<SystemGroup>(in.links.right)};
    CompleteGroup<kHasUp, kHasDown, true, false>(in, planes, 0, right);
    // On NEON two groups an iteration: the right terms, from which the left
    // ones are moved up a lane, then change roles between the two copies
    // instead of being moved from register to register.
    constexpr int kGroupsPerStep = MV_SIMD_NEON ? 2 : 1;
    static_assert((kWidth / kSystemGroupLanes - 2) % kGroupsPerStep == 0, "whole steps");
    for (int x = kSystemGroupLanes; x < kWidth - kSystemGroupLanes; x += kGroupsPerStep * kSystemGroupLanes) {
        CompleteGroup<kHasUp, kHasDown, false, false>(in, planes, x, right);
        if (kGroupsPerStep == 2) {
            CompleteGroup<kHasUp, kHasDown, false, false>(in, planes, x + kSystemGroupLanes, right);
        }
    }
    CompleteGroup<kHasUp, kHasDown, false, true>(in, planes, kWidth - kSystemGroupLanes, right);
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
                            const DataTermRows &rows, const SystemRowPlanes &out)
{
    switch (RowClassOf5(y, kHeight)) {
    case kFirstRow: DataTermRowOf<kFirstRow, kPositiveFactor>(taps, dataFactor, rows, out); break;
    case kSecondRow: DataTermRowOf<kSecondRow, kPositiveFactor>(taps, dataFactor, rows, out); break;
    case kInnerRow:
        if (withoutMiddle && finiteDerivatives) {
            DataTermRowOf<kInnerRow, kPositiveFactor, true, true>(taps, dataFactor, rows, out);
        } else if (withoutMiddle) {
            DataTermRowOf<kInnerRow, kPositiveFactor, true>(taps, dataFactor, rows, out);
        } else {
            DataTermRowOf<kInnerRow, kPositiveFactor>(taps, dataFactor, rows, out);
        }
        break;
    case kSecondLastRow: DataTermRowOf<kSecondLastRow, kPositiveFactor>(taps, dataFactor, rows, out); break;
    case kLastRow: DataTermRowOf<kLastRow, kPositiveFactor>(taps, dataFactor, rows, out); break;
    }
}

// The data term of row y. withoutMiddle: the middle tap of the derivatives
// is zero and row y of the gradients and of the difference image finite.
// finiteDerivatives: every row of the gradients the row's second derivatives
// read is finite and below 2^107, so are they (see DataTermAt), an inner
// row's only.
inline void DataTermRow(const Taps5 &taps, int y, float dataFactor, bool withoutMiddle, bool finiteDerivatives,
                        const DataTermRows &rows, const SystemRowPlanes &out)
{
    if (dataFactor > 0.0f) {
        DataTermRowWith<true>(taps, y, dataFactor, withoutMiddle, finiteDerivatives, rows, out);
    } else {
        DataTermRowWith<false>(taps, y, dataFactor, withoutMiddle, finiteDerivatives, rows, out);
    }
}

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
