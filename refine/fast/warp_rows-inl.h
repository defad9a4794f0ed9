// One row of ImageWarp (see WarpPixel for the formulas), followed by the mean
// and the difference image of GetDerivatives for that row; the row's flow,
// which the warp reads, also goes into the padded rows of the link weights.
//
// The four corners of a lane come from two 64-bit loads: the columns
// xa = clamp(xi, 0, W - 2) and xa + 1 of the rows ya = clamp(yi, 0, H - 2) and
// ya + 1. The clamped corners x0, x1 (y0, y1) are always one of that pair, so
// each corner is picked from the pair by comparing indices. Where every lane
// of a vector lies in [0, W - 1) x [0, H - 1), as nearly everywhere, the cell
// needs no clamping, the corners are the pair's and the mask is 1. Where the
// lanes' cells are also eight neighbours of one row, as under a smooth flow,
// the corners are four plain loads; that the cells' indices lie inside the
// image then already shows the positions inside, without comparing them.
//
// Compiled once per kernel target: include only from a kernels_*.cpp file.
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

struct WarpedRow {
    float *mask;
    float *mean;        // padded row
    float *difference;  // padded row
    float *flowU;       // padded row: the row's flow, as the warp reads it
    float *flowV;
    // Where not null, set to whether every mask of the row but those of its
    // first and last vector is 1, as far as the warp knows it cheaply: false
    // leaves the mask row to tell.
    bool *unitMask;
};

namespace warp_detail {

// The bilinear sample from the four corners, as WarpPixel forms it.
MV_HOT_INLINE Vec8 Bilinear(Vec8 fx, Vec8 fy, Vec8 s00, Vec8 s01, Vec8 s10, Vec8 s11)
{
    const Constant one = SplatOf(1.0f);
    const Vec8 restX = Sub(one, fx);
    const Vec8 restY = Sub(one, fy);
    const Vec8 a = Mul(restY, Mul(restX, s00));
    const Vec8 b = Mul(restY, Mul(fx, s01));
    const Vec8 c = Mul(fy, Mul(restX, s10));
    const Vec8 d = Mul(fy, Mul(fx, s11));
    return Add(Add(Add(a, b), c), d);
}

MV_HOT_INLINE void CornerPairs(const float *im1, Int8 xa, Int8 ya, Vec8 &upperLeft, Vec8 &upperRight, Vec8 &lowerLeft,
                               Vec8 &lowerRight)
{
    alignas(32) int32_t corner[kLanes];
    Store(corner, Add(Add(ShiftLeft<9>(ya), ShiftLeft<8>(ya)), xa));
    LoadPairs(im1, corner, upperLeft, upperRight);
    LoadPairs(im1 + kWidth, corner, lowerLeft, lowerRight);
}

// The lanes' cells, their positions truncated: (yi, xi). They are one row's
// cells (firstRow, firstColumn) .. (firstRow, firstColumn + 7) if inRow.
struct LaneCells {
    Int8 xi;
    Int8 yi;
    bool inRow;
    int32_t firstColumn;
    int32_t firstRow;
};

MV_HOT_INLINE LaneCells CellsOf(Vec8 x, Vec8 y)
{
    LaneCells cells;
    cells.xi = TruncToInt32(x);
    cells.yi = TruncToInt32(y);
    const Int8 firstColumn = Sub(cells.xi, IotaInt());
    cells.inRow = AllTrue(And(Equal(firstColumn, BroadcastFirstLane(firstColumn)),
                              Equal(cells.yi, BroadcastFirstLane(cells.yi))));
    cells.firstColumn = FirstLane(firstColumn);
    cells.firstRow = FirstLane(cells.yi);
    return cells;
}

// Whether one row's cells start in column 1 or later and row 1 or later and
// end before the last column and row. Truncation gives every target's
// conversion those indices only for positions in those cells, so every lane
// then lies in [1, W - 1) x [1, H - 1), inside: NaN, infinite and huge
// positions convert to 0 or the ends of the integers' range.
MV_HOT_INLINE bool RowCellsInside(const LaneCells &cells)
{
    return cells.inRow &&
           static_cast<uint32_t>(cells.firstColumn) - 1u <= static_cast<uint32_t>(kWidth - kLanes - 2) &&
           static_cast<uint32_t>(cells.firstRow) - 1u <= static_cast<uint32_t>(kHeight - 3);
}

// Positions inside the cells of the image: truncation is the cell. One row's
// cells take four plain loads, others corner pairs.
MV_HOT_INLINE Vec8 WarpInterior(const float *im1, Vec8 x, Vec8 y, const LaneCells &cells)
{
    const Vec8 fx = Sub(x, ToFloat(cells.xi));
    const Vec8 fy = Sub(y, ToFloat(cells.yi));
    if (cells.inRow) {
        const float *row = im1 + static_cast<ptrdiff_t>(cells.firstRow) * kWidth + cells.firstColumn;
        return Bilinear(fx, fy, Load(row), Load(row + 1), Load(row + kWidth), Load(row + kWidth + 1));
    }
    Vec8 upperLeft;
    Vec8 upperRight;
    Vec8 lowerLeft;
    Vec8 lowerRight;
    CornerPairs(im1, cells.xi, cells.yi, upperLeft, upperRight, lowerLeft, lowerRight);
    return Bilinear(fx, fy, upperLeft, upperRight, lowerLeft, lowerRight);
}

// Any position: saturated cells, clamped corners, and the mask.
MV_HOT_INLINE Vec8 WarpAnywhere(const float *im1, Vec8 x, Vec8 y, Vec8 &mask)
{
    const Vec8 zero = Zero();
    const Mask8 inside = And(And(GreaterEqual(x, zero), LessEqual(x, Set1(static_cast<float>(kWidth - 1)))),
                             And(GreaterEqual(y, zero), LessEqual(y, Set1(static_cast<float>(kHeight - 1)))));
    mask = Select(inside, Set1(1.0f), zero);
    const Int8 xi = TruncToInt32Saturated(x);
    const Int8 yi = TruncToInt32Saturated(y);
    const Vec8 fx = Sub(x, ToFloat(xi));
    const Vec8 fy = Sub(y, ToFloat(yi));
    const Int8 x0 = Clamp(xi, 0, kWidth - 1);
    const Int8 x1 = Add(Clamp(xi, -1, kWidth - 2), 1);
    const Int8 y0 = Clamp(yi, 0, kHeight - 1);
    const Int8 y1 = Add(Clamp(yi, -1, kHeight - 2), 1);
    const Int8 xa = Clamp(xi, 0, kWidth - 2);
    const Int8 ya = Clamp(yi, 0, kHeight - 2);
    Vec8 upperLeft;
    Vec8 upperRight;
    Vec8 lowerLeft;
    Vec8 lowerRight;
    CornerPairs(im1, xa, ya, upperLeft, upperRight, lowerLeft, lowerRight);
    const Mask8 row0Upper = Equal(y0, ya);
    const Mask8 row1Upper = Equal(y1, ya);
    const Mask8 column0Left = Equal(x0, xa);
    const Mask8 column1Left = Equal(x1, xa);
    const Vec8 row0Left = Select(row0Upper, upperLeft, lowerLeft);
    const Vec8 row0Right = Select(row0Upper, upperRight, lowerRight);
    const Vec8 row1Left = Select(row1Upper, upperLeft, lowerLeft);
    const Vec8 row1Right = Select(row1Upper, upperRight, lowerRight);
    return Bilinear(fx, fy, Select(column0Left, row0Left, row0Right), Select(column1Left, row0Left, row0Right),
                    Select(column0Left, row1Left, row1Right), Select(column1Left, row1Left, row1Right));
}

#if MV_SIMD_NEON
// WarpInterior for one row's cells (cells.inRow), its corners as four pairs.
MV_HOT_INLINE Vec8 WarpRowCells(const float *im1, Vec8 x, Vec8 y, const LaneCells &cells)
{
    Vec8 fx = Sub(x, ToFloat(cells.xi));
    Vec8 fy = Sub(y, ToFloat(cells.yi));
    const float *row = im1 + static_cast<ptrdiff_t>(cells.firstRow) * kWidth + cells.firstColumn;
    const auto pair = [](const float *p) {
        Vec8 v;
        simd::LoadPairAt<0>(p, v.lo, v.hi);
        return v;
    };
    return Bilinear(fx, fy, pair(row), pair(row + 1), pair(row + kWidth), pair(row + kWidth + 1));
}
#endif

} // namespace warp_detail

// WarpRow below reports whether every position of the row lies within
// +-kPositionBound, so that the row's flow is finite and every warped sample
// at most 16 times the largest magnitude of im1: the cell's fractions then
// lie in (-1, 1), and each of the four weights below 2.
constexpr float kPositionBound = 0x1p30f;

// The warped samples of one vector of a row at the positions (x, yy), their
// mask into mask[0 .. 7]; bounded becomes false where a position lies beyond
// the bound.
MV_HOT_INLINE Vec8 WarpVector(const float *im1, Vec8 x, Vec8 yy, float *mask, bool &bounded)
{
    using namespace warp_detail;
    const Vec8 zero = Zero();
    const LaneCells cells = CellsOf(x, yy);
    if (__builtin_expect(RowCellsInside(cells), 1) ||
        AllTrue(And(And(GreaterEqual(x, zero), Less(x, Set1(static_cast<float>(kWidth - 1)))),
                    And(GreaterEqual(yy, zero), Less(yy, Set1(static_cast<float>(kHeight - 1))))))) {
        Store(mask, Set1(1.0f));
        return WarpInterior(im1, x, yy, cells);
    }
    // Positions inside the cells are within the bound; the others are tested.
    const Vec8 largest = Set1(kPositionBound);
    const Vec8 smallest = Set1(-kPositionBound);
    bounded = bounded && AllTrue(And(And(GreaterEqual(x, smallest), LessEqual(x, largest)),
                                     And(GreaterEqual(yy, smallest), LessEqual(yy, largest))));
    Vec8 laneMask;
    const Vec8 warped = WarpAnywhere(im1, x, yy, laneMask);
    Store(mask, laneMask);
    return warped;
}

// A target with wider vectors brings its own row loop over these steps
// (MV_KERNEL_WARP_ROW, warp_rows_avx512-inl.h).
#ifndef MV_KERNEL_WARP_ROW
inline bool WarpRow(const float *im1, const float *flowU, const float *flowV, const float *im0, int y,
                    const WarpedRow &out)
{
    static_assert(kWidth == 768, "the corner index is formed as ya x 512 + ya x 256 + xa");
    const size_t rowStart = static_cast<size_t>(y) * kWidth;
    Vec8 columns = Iota();
    bool bounded = true;
#if MV_SIMD_NEON
    using namespace warp_detail;
    const Vec8 zero = Zero();
    const Vec8 lastCell = Set1(static_cast<float>(kWidth - 1));
    const Vec8 lastCellRow = Set1(static_cast<float>(kHeight - 1));
    // The rows as streams of pairs (see Reader), the constants of the
    // common case each one register (Splat).
    const Constant rowOfCells = SplatOf(static_cast<float>(y));
    const Constant halfOf = SplatOf(0.5f);
    const Constant step = SplatOf(static_cast<float>(kLanes));
    const Constant oneOf = SplatOf(1.0f);
    Reader flowURow(flowU + rowStart);
    Reader flowVRow(flowV + rowStart);
    Reader referenceRow(im0 + rowStart);
    Writer flowUOut(out.flowU);
    Writer flowVOut(out.flowV);
    Writer maskOut(out.mask);
    Writer meanOut(out.mean);
    Writer differenceOut(out.difference);
    // Whether every vector but the first and the last took the interior's
    // steps, whose masks are 1.
    bool unitMask = true;
    for (int c = 0; c < kWidth; c += kLanes) {
        Vec8 u = flowURow.Next();
        Vec8 v = flowVRow.Next();
        flowUOut.Put(u);
        flowVOut.Put(v);
        Vec8 x = Add(u, columns);
        Vec8 yy = Add(v, rowOfCells);
        columns = Add(columns, step);
        LaneCells cells = CellsOf(x, yy);
        Vec8 warped;
        if (__builtin_expect(RowCellsInside(cells), 1)) {
            maskOut.Put(Vec8{oneOf.v, oneOf.v});
            warped = WarpRowCells(im1, x, yy, cells);
        } else if (AllTrue(And(And(GreaterEqual(x, zero), Less(x, lastCell)),
                               And(GreaterEqual(yy, zero), Less(yy, lastCellRow))))) {
            maskOut.Put(Vec8{oneOf.v, oneOf.v});
            warped = cells.inRow ? WarpRowCells(im1, x, yy, cells) : WarpInterior(im1, x, yy, cells);
        } else {
            unitMask = unitMask && (c == 0 || c == kWidth - kLanes);
            Vec8 largest = Set1(kPositionBound);
            Vec8 smallest = Set1(-kPositionBound);
            bounded = bounded && AllTrue(And(And(GreaterEqual(x, smallest), LessEqual(x, largest)),
                                             And(GreaterEqual(yy, smallest), LessEqual(yy, largest))));
            Vec8 mask;
            warped = WarpAnywhere(im1, x, yy, mask);
            maskOut.Put(mask);
        }
        Vec8 reference = referenceRow.Next();
        meanOut.Put(Mul(Add(warped, reference), halfOf));
        differenceOut.Put(Sub(warped, reference));
    }
    if (out.unitMask != nullptr) {
        *out.unitMask = unitMask;
    }
#else
    const Vec8 row = Set1(static_cast<float>(y));
    const Vec8 half = Set1(0.5f);
    for (int c = 0; c < kWidth; c += kLanes) {
        const Vec8 u = Load(flowU + rowStart + c);
        const Vec8 v = Load(flowV + rowStart + c);
        Store(out.flowU + c, u);
        Store(out.flowV + c, v);
        const Vec8 x = Add(u, columns);
        const Vec8 yy = Add(v, row);
        // Column numbers are exact in single precision.
        columns = Add(columns, Set1(static_cast<float>(kLanes)));
        const Vec8 warped = WarpVector(im1, x, yy, out.mask + c, bounded);
        const Vec8 reference = Load(im0 + rowStart + c);
        Store(out.mean + c, Mul(Add(warped, reference), half));
        Store(out.difference + c, Sub(warped, reference));
    }
#endif
    ReplicateEdges(out.mean);
    ReplicateEdges(out.difference);
    ReplicateEdges(out.flowU);
    ReplicateEdges(out.flowV);
    return bounded;
}
#endif
// Row y of the warp, the mean and the difference image into out, and the
// row's flow into out's flow rows; returns whether every position lies
// within +-kPositionBound.
inline bool WarpRow(const float *im1, const float *flowU, const float *flowV, const float *im0, int y,
                    const WarpedRow &out);

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
