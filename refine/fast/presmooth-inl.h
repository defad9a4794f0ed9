// Gaussian presmoothing of one image in place: the five-tap filter along the
// rows into a ring of rows, then along the columns back into the image, as
// ConvHoriz(ix, image) followed by ConvVert(image, ix) compute it. Row y of the
// result needs the row-filtered rows y - 2 .. y + 2, which need image rows up
// to y + 2 only, so the image can be overwritten two rows behind.
//
// Compiled once per kernel target: include only from a kernels_*.cpp file.
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

namespace presmooth_detail {

template <RowClass kClass>
inline void VerticalRow(const Taps5 &taps, float *ring, int y, float *out)
{
    const Rows5 rows = RingRows5Of<layout::kShortRingRows>(ring, y);
    for (int x = 0; x < kWidth; x += kLanes) {
        Store(out + x, Vert5<kClass>(taps, rows, x));
    }
}

// The samples that the first and the last vector of a row filter, with the
// two clamped samples beyond the row's end on either side.
constexpr int kEdgePad = 2;
struct EdgeSamples {
    float first[kEdgePad + kLanes + kEdgePad];
    float last[kEdgePad + kLanes + kEdgePad];
};

inline void CopyEdgeSamples(const float *row, EdgeSamples &edges)
{
    for (int i = 0; i < kLanes + kEdgePad; ++i) {
        edges.first[kEdgePad + i] = row[i];
        edges.last[i] = row[kWidth - kLanes - kEdgePad + i];
    }
    for (int i = 0; i < kEdgePad; ++i) {
        edges.first[i] = row[0];
        edges.last[kEdgePad + kLanes + i] = row[kWidth - 1];
    }
}

} // namespace presmooth_detail

inline void Presmooth(float *image, const float *coefficients, float *scratch)
{
    using namespace presmooth_detail;
    const Taps5 taps(coefficients);
    float *ring = scratch + layout::kPresmoothRing;
    EdgeSamples edges;
    int filtered = 0;  // rows filtered along the row so far
    for (int y = 0; y < kHeight; ++y) {
        const int needed = y + 2 < kHeight ? y + 2 : kHeight - 1;
        for (; filtered <= needed; ++filtered) {
            const float *in = image + static_cast<size_t>(filtered) * kWidth;
            float *out = RingRowOf<layout::kShortRingRows>(ring, filtered);
            // Only the first and the last vector read past the row's ends:
            // they read a padded copy of their samples, the others the row.
            CopyEdgeSamples(in, edges);
            Store(out, Horiz5(taps, edges.first + kEdgePad, 0));
            for (int x = kLanes; x < kWidth - kLanes; x += kLanes) {
                Store(out + x, Horiz5(taps, in, x));
            }
            Store(out + kWidth - kLanes, Horiz5(taps, edges.last + kEdgePad, 0));
        }
        float *out = image + static_cast<size_t>(y) * kWidth;
        switch (RowClassOf5(y, kHeight)) {
        case kFirstRow: VerticalRow<kFirstRow>(taps, ring, y, out); break;
        case kSecondRow: VerticalRow<kSecondRow>(taps, ring, y, out); break;
        case kInnerRow: VerticalRow<kInnerRow>(taps, ring, y, out); break;
        case kSecondLastRow: VerticalRow<kSecondLastRow>(taps, ring, y, out); break;
        case kLastRow: VerticalRow<kLastRow>(taps, ring, y, out); break;
        }
    }
}

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
