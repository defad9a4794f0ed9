// The image-edge weight of ComputeDpsisWeight in one pass over the rows:
// image / 255 into a ring of rows, its five-tap derivatives along the row and
// the column, and expf(sqrt(gx^2 + gy^2) x -5) x 0.5 (see EdgeWeightPasses).
// The derivatives enter only as squares, so where the image is finite and the
// middle tap zero, the inner rows leave out its product (Horiz5WithoutMiddle).
//
// Compiled once per kernel target: include only from a kernels_*.cpp file.
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

namespace edge_detail {

// Returns whether every weight of the row is finite.
template <RowClass kClass, bool kWithoutMiddle = false>
inline bool WeightRow(const Taps5 taps, float *ring, float *arguments, int y, float *out)
{
    const Rows5 rows = RingRows5Of<layout::kShortRingRows>(ring, y);
    const Vec8 slope = Set1(-5.0f);
    // Two loops over the row: one iteration of a single loop would hold more
    // operations than the processor keeps in flight, and its long chain of
    // latencies (filters, square root, exponential) would not overlap with
    // the next one's.
#if MV_SIMD_NEON
    if (kClass == kInnerRow) {
        // Every row read and written as a stream of pairs (see Reader).
        Reader left2(rows.mid - 2);
        Reader left1(rows.mid - 1);
        Reader here(rows.mid);
        Reader right1(rows.mid + 1);
        Reader right2(rows.mid + 2);
        Reader up2(rows.up2);
        Reader up1(rows.up1);
        Reader down1(rows.down1);
        Reader down2(rows.down2);
        Writer argument(arguments);
#pragma GCC unroll 2
        for (int x = 0; x < kWidth; x += kLanes) {
            Vec8 gx;
            Vec8 gy;
            if (kWithoutMiddle) {
                gx = Horiz5WithoutMiddleSum(taps, left2.Next(), left1.Next(), right1.Next(), right2.Next());
                gy = InnerVert5WithoutMiddleSum(taps, up2.Next(), up1.Next(), down1.Next(), down2.Next());
            } else {
                Vec8 middle = here.Next();
                gx = Horiz5Sum(taps, left2.Next(), left1.Next(), middle, right1.Next(), right2.Next());
                gy = InnerVert5Sum(taps, up2.Next(), up1.Next(), middle, down1.Next(), down2.Next());
            }
            argument.Put(Mul(Sqrt(Add(Mul(gx, gx), Mul(gy, gy))), slope));
        }
        return ExpOfRowExact<WideGroup, kWidth>(arguments, out, 0.5f);
    }
#endif
    for (int x = 0; x < kWidth; x += kWideGroupLanes) {
        const WideGroup gx = Horiz5Of<kClass, kWithoutMiddle, WideGroup>(taps, rows.mid, x);
        const WideGroup gy = Vert5Of<kClass, kWithoutMiddle, WideGroup>(taps, rows, x);
        Store(arguments + x, Mul(Sqrt(Add(Mul(gx, gx), Mul(gy, gy))), slope));
    }
    return ExpOfRowExact<WideGroup, kWidth>(arguments, out, 0.5f);
}

} // namespace edge_detail

// Returns whether every weight is finite. imageBounded: every sample of the
// image lies below kMagnitudeLimit in magnitude.
inline bool EdgeWeight(const float *image, const float *deriv5, bool imageBounded, float *weight, float *scratch)
{
    using namespace edge_detail;
    const Taps5 taps(deriv5);
    const bool withoutMiddle = imageBounded && deriv5[2] == 0.0f;
    float *ring = scratch + layout::kEdgeRing;
    float *arguments = scratch + layout::kEdgeArguments;
    const Vec8 scale = Set1(255.0f);
    int scaled = 0;  // rows of image / 255 made so far
    bool finite = true;
    for (int y = 0; y < kHeight; ++y) {
        const int needed = y + 2 < kHeight ? y + 2 : kHeight - 1;
        for (; scaled <= needed; ++scaled) {
            const float *in = image + static_cast<size_t>(scaled) * kWidth;
            float *row = RingRowOf<layout::kShortRingRows>(ring, scaled);
#if MV_SIMD_NEON
            Reader image(in);
            Writer scaledRow(row);
#pragma GCC unroll 2
            for (int x = 0; x < kWidth; x += kLanes) {
                scaledRow.Put(Div(image.Next(), scale));
            }
#else
            for (int x = 0; x < kWidth; x += kGroupLanes) {
                Store(row + x, Div(LoadAs<Group>(in + x), scale));
            }
#endif
            ReplicateEdges(row);
        }
        float *out = weight + static_cast<size_t>(y) * kWidth;
        bool rowFinite = false;
        switch (RowClassOf5(y, kHeight)) {
        case kFirstRow: rowFinite = WeightRow<kFirstRow>(taps, ring, arguments, y, out); break;
        case kSecondRow: rowFinite = WeightRow<kSecondRow>(taps, ring, arguments, y, out); break;
        case kInnerRow:
            rowFinite = withoutMiddle ? WeightRow<kInnerRow, true>(taps, ring, arguments, y, out)
                                      : WeightRow<kInnerRow>(taps, ring, arguments, y, out);
            break;
        case kSecondLastRow: rowFinite = WeightRow<kSecondLastRow>(taps, ring, arguments, y, out); break;
        case kLastRow: rowFinite = WeightRow<kLastRow>(taps, ring, arguments, y, out); break;
        }
        finite = finite && rowFinite;
    }
    return finite;
}

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
