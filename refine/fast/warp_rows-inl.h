// One row of ImageWarp (see WarpPixel for the formulas), followed by the mean
// and the difference image of GetDerivatives for that row.
//
// The four corners of a lane come from two 64-bit loads: the columns
// xa = clamp(xi, 0, W - 2) and xa + 1 of the rows ya = clamp(yi, 0, H - 2) and
// ya + 1. The clamped corners x0, x1 (y0, y1) are always one of that pair, so
// each corner is picked from the pair by comparing indices.
//
// Compiled once per kernel target: include only from a kernels_*.cpp file.
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

struct WarpedRow {
    float *mask;
    float *mean;        // padded row
    float *difference;  // padded row
};

inline void WarpRow(const float *im1, const float *flowU, const float *flowV, const float *im0, int y,
                    const WarpedRow &out)
{
    static_assert(kWidth == 768, "the corner index is formed as ya x 512 + ya x 256 + xa");
    const size_t rowStart = static_cast<size_t>(y) * kWidth;
    const Vec8 zero = Zero();
    const Vec8 one = Set1(1.0f);
    const Vec8 lastColumn = Set1(static_cast<float>(kWidth - 1));
    const Vec8 lastRow = Set1(static_cast<float>(kHeight - 1));
    const Vec8 row = Set1(static_cast<float>(y));
    const Vec8 half = Set1(0.5f);
    Vec8 columns = Iota();
    for (int c = 0; c < kWidth; c += kLanes) {
        const Vec8 x = Add(Load(flowU + rowStart + c), columns);
        const Vec8 yy = Add(Load(flowV + rowStart + c), row);
        // Column numbers are exact in single precision.
        columns = Add(columns, Set1(static_cast<float>(kLanes)));
        const Mask8 inside = And(And(GreaterEqual(x, zero), LessEqual(x, lastColumn)),
                                 And(GreaterEqual(yy, zero), LessEqual(yy, lastRow)));
        Store(out.mask + c, Select(inside, one, zero));
        const Int8 xi = TruncToInt32Saturated(x);
        const Int8 yi = TruncToInt32Saturated(yy);
        const Vec8 fx = Sub(x, ToFloat(xi));
        const Vec8 fy = Sub(yy, ToFloat(yi));
        const Int8 x0 = Clamp(xi, 0, kWidth - 1);
        const Int8 x1 = Add(Clamp(xi, -1, kWidth - 2), 1);
        const Int8 y0 = Clamp(yi, 0, kHeight - 1);
        const Int8 y1 = Add(Clamp(yi, -1, kHeight - 2), 1);
        const Int8 xa = Clamp(xi, 0, kWidth - 2);
        const Int8 ya = Clamp(yi, 0, kHeight - 2);
        alignas(32) int32_t corner[kLanes];
        Store(corner, Add(Add(ShiftLeft<9>(ya), ShiftLeft<8>(ya)), xa));
        Vec8 upperLeft;
        Vec8 upperRight;
        Vec8 lowerLeft;
        Vec8 lowerRight;
        LoadPairs(im1, corner, upperLeft, upperRight);
        LoadPairs(im1 + kWidth, corner, lowerLeft, lowerRight);
        const Mask8 row0Upper = Equal(y0, ya);
        const Mask8 row1Upper = Equal(y1, ya);
        const Mask8 column0Left = Equal(x0, xa);
        const Mask8 column1Left = Equal(x1, xa);
        const Vec8 row0Left = Select(row0Upper, upperLeft, lowerLeft);
        const Vec8 row0Right = Select(row0Upper, upperRight, lowerRight);
        const Vec8 row1Left = Select(row1Upper, upperLeft, lowerLeft);
        const Vec8 row1Right = Select(row1Upper, upperRight, lowerRight);
        const Vec8 s00 = Select(column0Left, row0Left, row0Right);
        const Vec8 s01 = Select(column1Left, row0Left, row0Right);
        const Vec8 s10 = Select(column0Left, row1Left, row1Right);
        const Vec8 s11 = Select(column1Left, row1Left, row1Right);
        const Vec8 restX = Sub(one, fx);
        const Vec8 restY = Sub(one, fy);
        const Vec8 a = Mul(restY, Mul(restX, s00));
        const Vec8 b = Mul(restY, Mul(fx, s01));
        const Vec8 c2 = Mul(fy, Mul(restX, s10));
        const Vec8 d = Mul(fy, Mul(fx, s11));
        const Vec8 warped = Add(Add(Add(a, b), c2), d);
        const Vec8 reference = Load(im0 + rowStart + c);
        Store(out.mean + c, Mul(Add(warped, reference), half));
        Store(out.difference + c, Sub(warped, reference));
    }
    ReplicateEdges(out.mean);
    ReplicateEdges(out.difference);
}

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
