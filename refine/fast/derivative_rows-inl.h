// The derivatives of GetDerivatives and the data term of ComputeDataAndMatch,
// row by row from rings of rows.
//
// GradientRow makes ix = D5 along the row and iy = D5 along the column of the
// mean image; DataTermAt takes ixx, ixy, iyy of those and ixz, iyz of the
// difference image at a group of pixels and forms their data term at once, so
// that none of the five second derivatives is ever stored. The increments du
// and dv, just cleared, enter as zero vectors: e + a x 0 is computed wherever
// it could differ from e in more than the sign of a zero, that is where a is
// not finite.
//
// The data term does not depend on the sign of a zero derivative: each enters
// only squared or as a factor of products that end in sums made 0 + x or
// 0 - x (a12, b1, b2), which are +0 for a zero of either sign; a zero times
// an infinity is the same NaN whatever its sign. A changed sign of a zero
// input changes a filter's result at most in the sign of a zero, too. So the
// five-tap filters of both passes may leave out a middle product that is a
// zero (Horiz5WithoutMiddle), where the rows it multiplies are finite.
//
// Compiled once per kernel target: include only from a kernels_*.cpp file.
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

struct DerivativeRings {
    float *mean;
    float *difference;
    float *gradX;
    float *gradY;
    float *mask;
};

#if MV_SIMD_NEON
// An inner row's gradients with every row read and written as a stream of
// pairs (see Reader); the middle sample, when taken, serves both filters.
// A function of its own: inlined, GCC moves one of the streams' pointers
// between two registers every step.
template <bool kWithoutMiddle>
__attribute__((noinline)) void InnerGradientRow(const Taps5 taps, const Rows5 &mean, float *gradX, float *gradY)
{
    Reader left2(mean.mid - 2);
    Reader left1(mean.mid - 1);
    Reader here(mean.mid);
    Reader right1(mean.mid + 1);
    Reader right2(mean.mid + 2);
    Reader up2(mean.up2);
    Reader up1(mean.up1);
    Reader down1(mean.down1);
    Reader down2(mean.down2);
    Writer alongRow(gradX);
    Writer alongColumn(gradY);
    StepsInPairs<kWidth / kLanes>([&]() __attribute__((always_inline)) {
        if (kWithoutMiddle) {
            alongRow.Put(Horiz5WithoutMiddleSum(taps, left2.Next(), left1.Next(), right1.Next(), right2.Next()));
            alongColumn.Put(InnerVert5WithoutMiddleSum(taps, up2.Next(), up1.Next(), down1.Next(), down2.Next()));
        } else {
            Vec8 middle = here.Next();
            alongRow.Put(Horiz5Sum(taps, left2.Next(), left1.Next(), middle, right1.Next(), right2.Next()));
            alongColumn.Put(InnerVert5Sum(taps, up2.Next(), up1.Next(), middle, down1.Next(), down2.Next()));
        }
    });
}
#endif

template <RowClass kClass, bool kWithoutMiddle = false>
inline void GradientRowOf(const Taps5 taps, const DerivativeRings &rings, int q)
{
    const Rows5 mean = RingRows5Of<layout::kRingRows>(rings.mean, q);
    float *gradX = RingRow(rings.gradX, q);
    float *gradY = RingRow(rings.gradY, q);
#if MV_SIMD_NEON
    if (kClass == kInnerRow) {
        InnerGradientRow<kWithoutMiddle>(taps, mean, gradX, gradY);
        ReplicateEdges(gradX);
        return;
    }
#endif
    for (int x = 0; x < kWidth; x += kGroupLanes) {
        Store(gradX + x, Horiz5Of<kClass, kWithoutMiddle, Group>(taps, mean.mid, x));
        Store(gradY + x, Vert5Of<kClass, kWithoutMiddle, Group>(taps, mean, x));
    }
    ReplicateEdges(gradX);
}

// withoutMiddle: the middle tap is zero and row q of the mean image finite.
inline void GradientRow(const Taps5 &taps, const DerivativeRings &rings, int q, bool withoutMiddle)
{
    switch (RowClassOf5(q, kHeight)) {
    case kFirstRow: GradientRowOf<kFirstRow>(taps, rings, q); break;
    case kSecondRow: GradientRowOf<kSecondRow>(taps, rings, q); break;
    case kInnerRow:
        if (withoutMiddle) {
            GradientRowOf<kInnerRow, true>(taps, rings, q);
        } else {
            GradientRowOf<kInnerRow>(taps, rings, q);
        }
        break;
    case kSecondLastRow: GradientRowOf<kSecondLastRow>(taps, rings, q); break;
    case kLastRow: GradientRowOf<kLastRow>(taps, rings, q); break;
    }
}

// The data term's entries of one group of pixels.
template <class V>
struct DataTerm {
    V a11;
    V a12;
    V a22;
    V b1;
    V b2;
};

// The rows the data term of one row reads.
struct DataTermRows {
    Rows5 gradX;
    Rows5 gradY;
    Rows5 difference;
    const float *mask;
};

inline DataTermRows DataTermRowsOf(const DerivativeRings &rings, int y)
{
    return DataTermRows{RingRows5Of<layout::kRingRows>(rings.gradX, y), RingRows5Of<layout::kRingRows>(rings.gradY, y),
                        RingRows5Of<layout::kRingRows>(rings.difference, y), RingRow(rings.mask, y)};
}

// 0.1 x 0.1 and 0.001 x 0.001 in single precision, as in data_term.cpp.
constexpr float kNormEpsilon = 0x1.47ae16p-7f;
constexpr float kPenaltyEpsilon = 0x1.0c6f7cp-20f;

struct DataTermConstants {
    explicit DataTermConstants(float dataFactor)
        : zero(SplatOf(0.0f)), normEpsilon(SplatOf(kNormEpsilon)), penaltyEpsilon(SplatOf(kPenaltyEpsilon)),
          channels(SplatOf(3.0f)), factor(SplatOf(dataFactor))
    {
    }
    Constant zero;
    Constant normEpsilon;
    Constant penaltyEpsilon;
    Constant channels;
    Constant factor;
};

// The data term of a group of pixels from their second derivatives a = ixx,
// b = ixy, c = iyy, e = ixz and f = iyz and the mask m; per lane: see
// ComputeDataAndMatchScalar. kFiniteDerivatives: a, b and c are known to be
// finite (see below). a11 and a22 are 0 + x, which is never -0. With a
// positive data factor x itself is +0 or more, or NaN, as a sum of squares
// times positive factors and the mask (1 or +0), so 0 + x is x and is left
// out (kPositiveFactor).
// kUnitMask: every lane of m is 1, and the product by it, which gives its
// other factor as it is (a quiet NaN or a number), is left out.
template <bool kPositiveFactor, bool kFiniteDerivatives, class V, bool kUnitMask = false>
MV_HOT_INLINE DataTerm<V> DataTermOf(V a, V b, V c, V e, V f, V m, const DataTermConstants &k)
{
    const V aa = Mul(a, a);
    const V bb = Mul(b, b);
    const V cc = Mul(c, c);
    // The estimates' operands are sums of squares (+0 or more, infinite
    // or not a number) and a positive epsilon, so at least the epsilon
    // or not finite; so is the residual, positive estimates times squares.
    const V sumX = Add(Add(aa, bb), k.normEpsilon);
    const V sumY = Add(Add(cc, bb), k.normEpsilon);
    V nx;
    V ny;
    V residual;
    if (kDataTermTestsFiniteDerivatives && __builtin_expect(AllLess(sumX, sumY, 0x1p126f), 1)) {
        // a, b and c are finite, so a x 0, b x 0 and c x 0 are zeros:
        // tx = (e + a x 0) + b x 0 is e but for the sign of a zero e,
        // and tx enters only the residual, as both factors of a product
        // whose sign that does not change. Likewise ty and f.
        nx = RecipEstimateOfNormal(sumX);
        ny = RecipEstimateOfNormal(sumY);
        residual = Add(Mul(Mul(Mul(nx, k.channels), e), e), Mul(Mul(Mul(ny, k.channels), f), f));
    } else if (kFiniteDerivatives) {
        // The same without a test, the sums of squares perhaps infinite.
        nx = RecipEstimateOfPositive(sumX);
        ny = RecipEstimateOfPositive(sumY);
        residual = Add(Mul(Mul(Mul(nx, k.channels), e), e), Mul(Mul(Mul(ny, k.channels), f), f));
    } else {
        nx = RecipEstimateOfPositive(sumX);
        ny = RecipEstimateOfPositive(sumY);
        const V tx = Add(Add(e, Mul(a, k.zero)), Mul(b, k.zero));
        const V ty = Add(Add(f, Mul(b, k.zero)), Mul(c, k.zero));
        residual = Add(Mul(Mul(Mul(nx, k.channels), tx), tx), Mul(Mul(Mul(ny, k.channels), ty), ty));
    }
    const V weighted = Mul(RsqrtEstimateOfPositive(Add(residual, k.penaltyEpsilon)), k.factor);
    const V psi = kUnitMask ? weighted : Mul(m, weighted);
    const V px = Mul(nx, psi);
    const V py = Mul(ny, psi);
    const V a11 = Mul(Add(Mul(aa, px), Mul(bb, py)), k.channels);
    const V a22 = Mul(Add(Mul(cc, py), Mul(bb, px)), k.channels);
    return DataTerm<V>{kPositiveFactor ? a11 : Add(k.zero, a11),
                       Add(k.zero, Mul(Add(Mul(Mul(a, b), px), Mul(Mul(c, b), py)), k.channels)),
                       kPositiveFactor ? a22 : Add(k.zero, a22),
                       Sub(k.zero, Mul(Add(Mul(Mul(a, e), px), Mul(Mul(b, f), py)), k.channels)),
                       Sub(k.zero, Mul(Add(Mul(Mul(c, f), py), Mul(Mul(b, e), px)), k.channels))};
}

// The data term of the pixels x .. x + lanes of V - 1 of a row of class
// kClass.
template <RowClass kClass, bool kPositiveFactor, bool kWithoutMiddle, bool kFiniteDerivatives, class V>
MV_HOT_INLINE DataTerm<V> DataTermAt(const Taps5 &taps, const DataTermRows &rows, const DataTermConstants &k, int x)
{
    return DataTermOf<kPositiveFactor, kFiniteDerivatives, V>(
        Horiz5Of<kClass, kWithoutMiddle, V>(taps, rows.gradX.mid, x), Vert5Of<kClass, kWithoutMiddle, V>(taps, rows.gradX, x),
        Vert5Of<kClass, kWithoutMiddle, V>(taps, rows.gradY, x),
        Horiz5Of<kClass, kWithoutMiddle, V>(taps, rows.difference.mid, x),
        Vert5Of<kClass, kWithoutMiddle, V>(taps, rows.difference, x), LoadAs<V>(rows.mask + x), k);
}

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
