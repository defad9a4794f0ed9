// The derivatives of GetDerivatives and the data term of ComputeDataAndMatch,
// row by row from rings of rows.
//
// GradientRow makes ix = D5 along the row and iy = D5 along the column of the
// mean image; DataTermRow takes ixx, ixy, iyy of those and ixz, iyz of the
// difference image at one row and forms the data term of that row at once, so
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

template <RowClass kClass, bool kWithoutMiddle = false>
inline void GradientRowOf(const Taps5 taps, const DerivativeRings &rings, int q)
{
    const Rows5 mean = RingRows5Of<layout::kRingRows>(rings.mean, q);
    float *gradX = RingRow(rings.gradX, q);
    float *gradY = RingRow(rings.gradY, q);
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

// The data term's planes of one row.
struct DataTermRowOut {
    float *a11;
    float *a12;
    float *a22;
    float *b1;
    float *b2;
};

// 0.1 x 0.1 and 0.001 x 0.001 in single precision, as in data_term.cpp.
constexpr float kNormEpsilon = 0x1.47ae16p-7f;
constexpr float kPenaltyEpsilon = 0x1.0c6f7cp-20f;

// a11 and a22 are 0 + x, which is never -0. With a positive data factor x
// itself is +0 or more, or NaN, as a sum of squares times positive factors
// and the mask (1 or +0), so 0 + x is x and is left out (kPositiveFactor).
template <RowClass kClass, bool kPositiveFactor, bool kWithoutMiddle = false>
inline void DataTermRowOf(const Taps5 taps, const DerivativeRings &rings, int y, float dataFactor,
                          const DataTermRowOut &out)
{
    const Rows5 gradX = RingRows5Of<layout::kRingRows>(rings.gradX, y);
    const Rows5 gradY = RingRows5Of<layout::kRingRows>(rings.gradY, y);
    const Rows5 difference = RingRows5Of<layout::kRingRows>(rings.difference, y);
    const float *mask = RingRow(rings.mask, y);
    const Vec8 zero = Zero();
    const Vec8 normEpsilon = Set1(kNormEpsilon);
    const Vec8 penaltyEpsilon = Set1(kPenaltyEpsilon);
    const Vec8 channels = Set1(3.0f);
    const Vec8 factor = Set1(dataFactor);
    // Per lane: see ComputeDataAndMatchScalar.
    for (int x = 0; x < kWidth; x += kWideGroupLanes) {
        const WideGroup a = Horiz5Of<kClass, kWithoutMiddle, WideGroup>(taps, gradX.mid, x);
        const WideGroup b = Vert5Of<kClass, kWithoutMiddle, WideGroup>(taps, gradX, x);
        const WideGroup c = Vert5Of<kClass, kWithoutMiddle, WideGroup>(taps, gradY, x);
        const WideGroup e = Horiz5Of<kClass, kWithoutMiddle, WideGroup>(taps, difference.mid, x);
        const WideGroup f = Vert5Of<kClass, kWithoutMiddle, WideGroup>(taps, difference, x);
        const WideGroup m = LoadAs<WideGroup>(mask + x);
        const WideGroup aa = Mul(a, a);
        const WideGroup bb = Mul(b, b);
        const WideGroup cc = Mul(c, c);
        // The estimates' operands are sums of squares (+0 or more, infinite
        // or not a number) and a positive epsilon, so at least the epsilon
        // or not finite; so is the residual, positive estimates times squares.
        const WideGroup sumX = Add(Add(aa, bb), normEpsilon);
        const WideGroup sumY = Add(Add(cc, bb), normEpsilon);
        WideGroup nx;
        WideGroup ny;
        WideGroup residual;
        if (kDataTermTestsFiniteDerivatives && __builtin_expect(AllLess(sumX, sumY, 0x1p126f), 1)) {
            // a, b and c are finite, so a x 0, b x 0 and c x 0 are zeros:
            // tx = (e + a x 0) + b x 0 is e but for the sign of a zero e,
            // and tx enters only the residual, as both factors of a product
            // whose sign that does not change. Likewise ty and f.
            nx = RecipEstimateOfNormal(sumX);
            ny = RecipEstimateOfNormal(sumY);
            residual = Add(Mul(Mul(Mul(nx, channels), e), e), Mul(Mul(Mul(ny, channels), f), f));
        } else {
            nx = RecipEstimateOfPositive(sumX);
            ny = RecipEstimateOfPositive(sumY);
            const WideGroup tx = Add(Add(e, Mul(a, zero)), Mul(b, zero));
            const WideGroup ty = Add(Add(f, Mul(b, zero)), Mul(c, zero));
            residual = Add(Mul(Mul(Mul(nx, channels), tx), tx), Mul(Mul(Mul(ny, channels), ty), ty));
        }
        const WideGroup psi = Mul(m, Mul(RsqrtEstimateOfPositive(Add(residual, penaltyEpsilon)), factor));
        const WideGroup px = Mul(nx, psi);
        const WideGroup py = Mul(ny, psi);
        const WideGroup a11 = Mul(Add(Mul(aa, px), Mul(bb, py)), channels);
        const WideGroup a22 = Mul(Add(Mul(cc, py), Mul(bb, px)), channels);
        Store(out.a11 + x, kPositiveFactor ? a11 : Add(zero, a11));
        Store(out.a12 + x, Add(zero, Mul(Add(Mul(Mul(a, b), px), Mul(Mul(c, b), py)), channels)));
        Store(out.a22 + x, kPositiveFactor ? a22 : Add(zero, a22));
        Store(out.b1 + x, Sub(zero, Mul(Add(Mul(Mul(a, e), px), Mul(Mul(b, f), py)), channels)));
        Store(out.b2 + x, Sub(zero, Mul(Add(Mul(Mul(c, f), py), Mul(Mul(b, e), px)), channels)));
    }
}

template <bool kPositiveFactor>
inline void DataTermRowWith(const Taps5 &taps, const DerivativeRings &rings, int y, float dataFactor,
                            bool withoutMiddle, const DataTermRowOut &out)
{
    switch (RowClassOf5(y, kHeight)) {
    case kFirstRow: DataTermRowOf<kFirstRow, kPositiveFactor>(taps, rings, y, dataFactor, out); break;
    case kSecondRow: DataTermRowOf<kSecondRow, kPositiveFactor>(taps, rings, y, dataFactor, out); break;
    case kInnerRow:
        if (withoutMiddle) {
            DataTermRowOf<kInnerRow, kPositiveFactor, true>(taps, rings, y, dataFactor, out);
        } else {
            DataTermRowOf<kInnerRow, kPositiveFactor>(taps, rings, y, dataFactor, out);
        }
        break;
    case kSecondLastRow: DataTermRowOf<kSecondLastRow, kPositiveFactor>(taps, rings, y, dataFactor, out); break;
    case kLastRow: DataTermRowOf<kLastRow, kPositiveFactor>(taps, rings, y, dataFactor, out); break;
    }
}

// withoutMiddle: the middle tap is zero and row y of the gradients and of the
// difference image finite.
inline void DataTermRow(const Taps5 &taps, const DerivativeRings &rings, int y, float dataFactor, bool withoutMiddle,
                        const DataTermRowOut &out)
{
    if (dataFactor > 0.0f) {
        DataTermRowWith<true>(taps, rings, y, dataFactor, withoutMiddle, out);
    } else {
        DataTermRowWith<false>(taps, rings, y, dataFactor, withoutMiddle, out);
    }
}

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
