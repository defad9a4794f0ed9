// Gaussian presmoothing of one image in place: the five-tap filter along the
// rows into a ring of rows, then along the columns back into the image, as
// ConvHoriz(ix, image) followed by ConvVert(image, ix) compute it. Row y of the
// result needs the row-filtered rows y - 2 .. y + 2, which need image rows up
// to y + 2 only, so the image can be overwritten two rows behind. For the
// inner rows one loop filters row y + 2 along the row and row y along the
// column: the column filter takes row y + 2 from the row filter's register,
// and the two filters' work overlaps, where a loop for each would run them
// one after the other.
//
// Compiled once per kernel target: include only from a kernels_*.cpp file.
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

namespace presmooth_detail {

// How many rows ahead of the one it filters along the row each inner row asks
// for the image's lines, where the target prefetches (prefetch-inl.h). After
// other work has emptied the caches, the next row takes a third off the
// presmoothing, two rows ahead a further tenth; three gain nothing more.
constexpr int kPresmoothRowsAhead = 2;

// Stores a smoothed vector or group and notes its magnitude.
template <class V>
inline void StoreSmoothed(float *out, V smoothed, MagnitudeCheck &check)
{
    Store(out, smoothed);
    Note(check, smoothed);
}

template <RowClass kClass>
inline void VerticalRow(const Taps5 taps, float *ring, int y, float *out, MagnitudeCheck &check)
{
    const Rows5 rows = RingRows5Of<layout::kShortRingRows>(ring, y);
    for (int x = 0; x < kWidth; x += kLanes) {
        StoreSmoothed(out + x, Vert5<kClass>(taps, rows, x), check);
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

// The first and the last vector of row `in` filtered along the row into out.
// Only they read past the row's ends: they read a padded copy of their
// samples, the others the row.
inline void HorizontalEnds(const Taps5 &taps, const float *in, float *out, EdgeSamples &edges)
{
    CopyEdgeSamples(in, edges);
    Store(out, Horiz5(taps, edges.first + kEdgePad, 0));
    Store(out + kWidth - kLanes, Horiz5(taps, edges.last + kEdgePad, 0));
}

// Row `row` of the image filtered along the row into the ring.
inline void HorizontalRow(const Taps5 taps, const float *image, int row, float *ring, EdgeSamples &edges)
{
    const float *in = image + static_cast<size_t>(row) * kWidth;
    float *out = RingRowOf<layout::kShortRingRows>(ring, row);
    HorizontalEnds(taps, in, out, edges);
    for (int x = kLanes; x < kWidth - kLanes; x += kLanes) {
        Store(out + x, Horiz5(taps, in, x));
    }
}

// Inner row y: row y + 2 along the row into the ring, and row y along the
// column into the image, as HorizontalRow and VerticalRow<kInnerRow> do.
inline void InnerRows(const Taps5 taps, float *image, float *ring, int y, EdgeSamples &edges, MagnitudeCheck &check)
{
    const float *in = image + static_cast<size_t>(y + 2) * kWidth;
    float *filtered = RingRowOf<layout::kShortRingRows>(ring, y + 2);
    HorizontalEnds(taps, in, filtered, edges);
    const Rows5 rows = RingRows5Of<layout::kShortRingRows>(ring, y);
    float *out = image + static_cast<size_t>(y) * kWidth;
    static_assert((kWidth - 2 * kLanes) % kGroupLanes == 0, "whole groups between the end vectors");
#if MV_SIMD_NEON
    // Every row read and written as a stream of pairs, the first and the
    // last vector of the column filter too, so that no other address of the
    // rows is needed. The check as a value of this function: the stores
    // might write it.
    MagnitudeCheck rowCheck = check;
    Reader up2(rows.up2);
    Reader up1(rows.up1);
    Reader mid(rows.mid);
    Reader down1(rows.down1);
    Writer smoothedRow(out);
    const auto smooth = [&](Vec8 below2) {
        Vec8 smoothed = InnerVert5Sum(taps, up2.Next(), up1.Next(), mid.Next(), down1.Next(), below2);
        smoothedRow.Put(smoothed);
        Note(rowCheck, smoothed);
    };
    smooth(Load(filtered));
    Reader left2(in + kLanes - 2);
    Reader left1(in + kLanes - 1);
    Reader here(in + kLanes);
    Reader right1(in + kLanes + 1);
    Reader right2(in + kLanes + 2);
    Writer filteredRow(filtered + kLanes);
    for (int x = kLanes; x < kWidth - kLanes; x += kLanes) {
        Vec8 below2 = Horiz5Sum(taps, left2.Next(), left1.Next(), here.Next(), right1.Next(), right2.Next());
        filteredRow.Put(below2);
        smooth(below2);
    }
    smooth(Load(filtered + kWidth - kLanes));
    check = rowCheck;
#else
    // The image row that the inner row after next filters along the row.
    const float *ahead = image + static_cast<size_t>(RowClamped(y + 2 + kPresmoothRowsAhead)) * kWidth;
    StoreSmoothed(out, Vert5<kInnerRow>(taps, rows, 0), check);
    for (int x = kLanes; x < kWidth - kLanes; x += kGroupLanes) {
        PrefetchLine(ahead + x);
        const Group below2 = Horiz5<Group>(taps, in, x);
        Store(filtered + x, below2);
        StoreSmoothed(out + x, InnerVert5<Group>(taps, rows, x, below2), check);
    }
    StoreSmoothed(out + kWidth - kLanes, Vert5<kInnerRow>(taps, rows, kWidth - kLanes), check);
#endif
}

} // namespace presmooth_detail

// Returns whether every smoothed sample lies below kMagnitudeLimit in
// magnitude, which lets later passes leave out products that are zeros.
inline bool Presmooth(float *image, const float *coefficients, float *scratch)
{
    using namespace presmooth_detail;
    const Taps5 taps(coefficients);
    MagnitudeCheck check = StartMagnitudeCheck();
    float *ring = scratch + layout::kPresmoothRing;
    EdgeSamples edges;
    for (int row = 0; row < 4; ++row) {
        HorizontalRow(taps, image, row, ring, edges);
    }
    VerticalRow<kFirstRow>(taps, ring, 0, image, check);
    VerticalRow<kSecondRow>(taps, ring, 1, image + kWidth, check);
    for (int y = 2; y < kHeight - 2; ++y) {
        InnerRows(taps, image, ring, y, edges, check);
    }
    const int last = kHeight - 1;
    VerticalRow<kSecondLastRow>(taps, ring, last - 1, image + static_cast<size_t>(last - 1) * kWidth, check);
    VerticalRow<kLastRow>(taps, ring, last, image + static_cast<size_t>(last) * kWidth, check);
    return AllBelowMagnitudeLimit(check);
}

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
