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

template <RowClass kClass>
inline void GradientRowOf(const Taps5 &taps, const DerivativeRings &rings, int q)
{
    const Rows5 mean = RingRows5Of<layout::kRingRows>(rings.mean, q);
    float *gradX = RingRow(rings.gradX, q);
    float *gradY = RingRow(rings.gradY, q);
    for (int x = 0; x < kWidth; x += kLanes) {
        Store(gradX + x, Horiz5(taps, mean.mid, x));
        Store(gradY + x, Vert5<kClass>(taps, mean, x));
    }
    ReplicateEdges(gradX);
}

inline void GradientRow(const Taps5 &taps, const DerivativeRings &rings, int q)
{
    switch (RowClassOf5(q, kHeight)) {
    case kFirstRow: GradientRowOf<kFirstRow>(taps, rings, q); break;
    case kSecondRow: GradientRowOf<kSecondRow>(taps, rings, q); break;
    case kInnerRow: GradientRowOf<kInnerRow>(taps, rings, q); break;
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
template <RowClass kClass, bool kPositiveFactor>
inline void DataTermRowOf(const Taps5 &taps, const DerivativeRings &rings, int y, float dataFactor,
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
    for (int x = 0; x < kWidth; x += kGroupLanes) {
        const Group a = Horiz5<Group>(taps, gradX.mid, x);
        const Group b = Vert5<kClass, Group>(taps, gradX, x);
        const Group c = Vert5<kClass, Group>(taps, gradY, x);
        const Group e = Horiz5<Group>(taps, difference.mid, x);
        const Group f = Vert5<kClass, Group>(taps, difference, x);
        const Group m = LoadAs<Group>(mask + x);
        const Group aa = Mul(a, a);
        const Group bb = Mul(b, b);
        const Group cc = Mul(c, c);
        // The estimates' operands are sums of squares (+0 or more, infinite
        // or not a number) and a positive epsilon, so at least the epsilon
        // or not finite; so is the residual, positive estimates times squares.
        const Group sumX = Add(Add(aa, bb), normEpsilon);
        const Group sumY = Add(Add(cc, bb), normEpsilon);
        Group nx;
        Group ny;
        Group residual;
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
            const Group tx = Add(Add(e, Mul(a, zero)), Mul(b, zero));
            const Group ty = Add(Add(f, Mul(b, zero)), Mul(c, zero));
            residual = Add(Mul(Mul(Mul(nx, channels), tx), tx), Mul(Mul(Mul(ny, channels), ty), ty));
        }
        const Group psi = Mul(m, Mul(RsqrtEstimateOfPositive(Add(residual, penaltyEpsilon)), factor));
        const Group px = Mul(nx, psi);
        const Group py = Mul(ny, psi);
        const Group a11 = Mul(Add(Mul(aa, px), Mul(bb, py)), channels);
        const Group a22 = Mul(Add(Mul(cc, py), Mul(bb, px)), channels);
        Store(out.a11 + x, kPositiveFactor ? a11 : Add(zero, a11));
        Store(out.a12 + x, Add(zero, Mul(Add(Mul(Mul(a, b), px), Mul(Mul(c, b), py)), channels)));
        Store(out.a22 + x, kPositiveFactor ? a22 : Add(zero, a22));
        Store(out.b1 + x, Sub(zero, Mul(Add(Mul(Mul(a, e), px), Mul(Mul(b, f), py)), channels)));
        Store(out.b2 + x, Sub(zero, Mul(Add(Mul(Mul(c, f), py), Mul(Mul(b, e), px)), channels)));
    }
}

template <bool kPositiveFactor>
inline void DataTermRowWith(const Taps5 &taps, const DerivativeRings &rings, int y, float dataFactor,
                            const DataTermRowOut &out)
{
    switch (RowClassOf5(y, kHeight)) {
    case kFirstRow: DataTermRowOf<kFirstRow, kPositiveFactor>(taps, rings, y, dataFactor, out); break;
    case kSecondRow: DataTermRowOf<kSecondRow, kPositiveFactor>(taps, rings, y, dataFactor, out); break;
    case kInnerRow: DataTermRowOf<kInnerRow, kPositiveFactor>(taps, rings, y, dataFactor, out); break;
    case kSecondLastRow: DataTermRowOf<kSecondLastRow, kPositiveFactor>(taps, rings, y, dataFactor, out); break;
    case kLastRow: DataTermRowOf<kLastRow, kPositiveFactor>(taps, rings, y, dataFactor, out); break;
    }
}

inline void DataTermRow(const Taps5 &taps, const DerivativeRings &rings, int y, float dataFactor,
                        const DataTermRowOut &out)
{
    if (dataFactor > 0.0f) {
        DataTermRowWith<true>(taps, rings, y, dataFactor, out);
    } else {
        DataTermRowWith<false>(taps, rings, y, dataFactor, out);
    }
}

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
