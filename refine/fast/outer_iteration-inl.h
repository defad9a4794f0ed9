// One outer iteration of the refinement over bands of eight rows.
//
// At level t the passes make band t: they warp ahead to row 8t + 11 (the
// second derivatives of row 8t + 7 reach four rows down), form the gradients
// to row 8t + 9 and the link weights of the band's rows, then its rows of
// the system (data term, divergence, completed and scaled matrices, in one
// pass) and store it by slot. Then sweep s
// runs on band t - s for every s: band k in sweep s needs band k - 1 in sweep
// s, done one level earlier, and band k + 1 in sweep s - 1, done just before
// in this level. Last, band t - lag gets its flow update, once no pass of a
// later band reads its flow rows any more (lag = max(sweeps - 1, 1)). The
// sweeps and updates of a level, and where the bands' slots live, are the
// solver's (EightRowSolver in sor_bands-inl.h, or the target's own): the
// iteration hands it each band's planes once it has made them.
//
// Compiled once per kernel target: include only from a kernels_*.cpp file.
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

namespace iteration_detail {

inline void CopyPaddedRow(const float *from, float *to)
{
    for (int x = 0; x < kWidth; x += kLanes) {
        Store(to + x, Load(from + x));
    }
    ReplicateEdges(to);
}

// The whole of a flow plane into out, as CopyCanonicalNan writes it.
inline void CopyOut(const float *flow, float *out)
{
    const Vec8 nan = Set1(CanonicalNanValue());
    constexpr size_t kPixels = static_cast<size_t>(kWidth) * kHeight;
    for (size_t i = 0; i < kPixels; i += kLanes) {
        Store(out + i, CanonicalNan(Load(flow + i), nan));
    }
}

inline void ZeroFloats(float *p, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        p[i] = 0.0f;
    }
}

template <class Solver>
class Iteration {
public:
    Iteration(const IterationPlanes &planes, float *scratch, IterationTimes &times)
        : p_(planes), scratch_(scratch), times_(times), deriv5_(planes.deriv5), deriv3_(planes.deriv3),
          middleTapZero_(planes.deriv3[1] == 0.0f), middleTap5Zero_(planes.deriv5[2] == 0.0f),
          imagesBounded_(planes.imagesBounded),
          // Link weights are (g + g') x w / sqrt(s + epsilon): finite for
          // finite edge weights g <= 0.5 and flows, when |w| <= 2^100.
          linksMayBeFinite_(planes.edgeWeightFinite && planes.halfSmoothWeight >= -0x1p100f &&
                            planes.halfSmoothWeight <= 0x1p100f),
          sweeps_(planes.sweeps), solver_(scratch, planes.sweeps)
    {
        derivatives_ = DerivativeRings{Ring(layout::kMeanRing), Ring(layout::kDiffRing), Ring(layout::kGradXRing),
                                       Ring(layout::kGradYRing), Ring(layout::kMaskRing)};
        flows_ = FlowRings{Ring(layout::kFlowURing), Ring(layout::kFlowVRing)};
    }

    void Run()
    {
        ZeroPadding();
        solver_.ClearSlots();
        // A solver that writes the host's copy of the flow with its flow
        // updates takes that copy's planes; for another, the flow is copied
        // out once it is done.
        const bool solverCopiesOut = p_.outU != nullptr && TakesCopyOut(solver_, p_.outU, p_.outV);
        // Each group of passes takes the time from the end of the group
        // before it (IterationTimes::Lap).
        times_.StartLap();
        for (int level = 0; level < solver_.Levels(); ++level) {
            if (level < kBands) {
                MakeBand(level);
            }
            solver_.RunLevel(level, p_.flowU, p_.flowV, times_);
        }
        if (p_.outU != nullptr && !solverCopiesOut) {
            CopyOut(p_.flowU, p_.outU);
            CopyOut(p_.flowV, p_.outV);
            times_.Lap(times_.flowUpdate);
        }
    }

private:
    float *Ring(int ring) const { return scratch_ + layout::RingStart(ring); }
    // Row j of a band plane, j = -1 .. 7 for the down plane.
    float *BandPlaneRow(int plane, int j) const
    {
        float *band = scratch_ + layout::kBandStart + layout::kPad;
        if (plane < layout::kBandUp) {
            return band + plane * layout::kBandPlane + static_cast<ptrdiff_t>(j) * layout::kPitch;
        }
        const int downRow = plane == layout::kBandUp ? j - 1 : j;
        return band + layout::kBandDownAbove + static_cast<ptrdiff_t>(downRow + 1) * layout::kPitch;
    }
    float *VerticalTermsU() const { return scratch_ + layout::kVerticalTermsStart; }
    float *VerticalTermsV() const { return VerticalTermsU() + kWidth; }

    // The padding of the band's rows holds +0 throughout; no kernel writes it.
    void ZeroPadding()
    {
        for (int plane = 0; plane < layout::kBandPlanes; ++plane) {
            for (int j = 0; j < kBandRows; ++j) {
                float *row = BandPlaneRow(plane, j);
                ZeroFloats(row - layout::kPad, layout::kPad);
                ZeroFloats(row + kWidth, layout::kPad);
            }
        }
        ZeroFloats(BandPlaneRow(layout::kBandDown, -1) - layout::kPad, layout::kPitch);
    }

    void MakeBand(int band)
    {
        const int first = band * kBandRows;
        const int last = first + kBandRows - 1;

        // The warp also fills the flow's rings, whose rows first - 1 ..
        // last + 1 the band's link weights and divergence read: with rows to
        // last + 4 the rings hold fourteen rows at once.
        static_assert(layout::kRingRows >= kBandRows + 6, "the flow rows of a band and the warp ahead");
        for (const int needed = last + 4 < kHeight ? last + 4 : kHeight - 1; warped_ <= needed; ++warped_) {
            UnitMaskRow(warped_) = false;
            const WarpedRow out{RingRow(derivatives_.mask, warped_), RingRow(derivatives_.mean, warped_),
                                RingRow(derivatives_.difference, warped_), RingRow(flows_.u, warped_),
                                RingRow(flows_.v, warped_), &UnitMaskRow(warped_)};
            FlowRowBounded(warped_) = WarpRow(p_.im1, p_.flowU, p_.flowV, p_.im0, warped_, out);
        }
        times_.Lap(times_.warp);

        for (const int needed = last + 2 < kHeight ? last + 2 : kHeight - 1; gradients_ <= needed; ++gradients_) {
            GradientRow(deriv5_, derivatives_, gradients_, FiltersWithoutMiddle(gradients_, gradients_));
        }
        times_.Lap(times_.derivatives);

        // The flow rows, to row last + 1, came with the warp.
        if (last == kHeight - 1) {
            CopyPaddedRow(p_.edgeWeight + static_cast<size_t>(last) * kWidth, LastEdgeWeightRow());
        }
        if (band > 0) {
            // The row above the band: the band before's last down links.
            const float *lastDown = BandPlaneRow(layout::kBandDown, kBandRows - 1);
            float *above = BandPlaneRow(layout::kBandDown, -1);
            for (int x = 0; x < kWidth; x += kLanes) {
                Store(above + x, Load(lastDown + x));
            }
        }
        newBandLinksFinite_ = linksMayBeFinite_;
        for (int y = first > 0 ? first - 1 : 0; y <= last + 1 && y < kHeight; ++y) {
            newBandLinksFinite_ = newBandLinksFinite_ && FlowRowBounded(y);
        }
        for (int j = 0; j < kBandRows; ++j) {
            const int y = first + j;
            const bool withoutMiddle[2] = {WithoutMiddleTap(y), WithoutMiddleTap(y + 1)};
            LinkWeightRow(deriv3_, flows_, EdgeWeightRow(y), EdgeWeightRow(y + 1), y, p_.halfSmoothWeight,
                          withoutMiddle, CrossRowsOf(y), BandPlaneRow(layout::kBandRight, j),
                          BandPlaneRow(layout::kBandDown, j));
        }
        times_.Lap(times_.smoothness);

        for (int j = 0; j < kBandRows; ++j) {
            const int y = first + j;
            const SystemRowPlanes planes{BandPlaneRow(layout::kBandA11, j), BandPlaneRow(layout::kBandA12, j),
                                         BandPlaneRow(layout::kBandA22, j), BandPlaneRow(layout::kBandB1, j),
                                         BandPlaneRow(layout::kBandB2, j)};
            DataTermRow(deriv5_, y, p_.dataFactor, FiltersWithoutMiddle(y - 2, y + 2), RowsBounded(y - 4, y + 4),
                        UnitMaskRow(y), DataTermRowsOf(derivatives_, y), planes);
            const LinkTermsIn in{DivergenceRows{RingRow(flows_.u, y), RingRow(flows_.u, y + 1), VerticalTermsU()},
                                 DivergenceRows{RingRow(flows_.v, y), RingRow(flows_.v, y + 1), VerticalTermsV()},
                                 LinksOf(j)};
            CompleteRow(y, in, planes);
        }
        times_.Lap(times_.dataTerm);

        if (sweeps_ == 0) {
            return;  // nothing reads the matrices
        }
        const float *const planes[layout::kBandPlanes] = {
            BandPlaneRow(layout::kBandA11, 0), BandPlaneRow(layout::kBandA12, 0),   BandPlaneRow(layout::kBandA22, 0),
            BandPlaneRow(layout::kBandB1, 0),  BandPlaneRow(layout::kBandB2, 0),    BandPlaneRow(layout::kBandRight, 0),
            BandPlaneRow(layout::kBandUp, 0),  BandPlaneRow(layout::kBandDown, 0)};
        solver_.Pack(planes, band, newBandLinksFinite_);
        times_.Lap(times_.matrices);
    }

    // Row y's along-the-row differences are those made as the next ones of
    // row y - 1: the two pairs of rows swap roles from row to row.
    CrossRows CrossRowsOf(int y) const
    {
        float *base = scratch_ + layout::kCrossStart + layout::kPad;
        const int current = (y & 1) ? layout::kAlongNextU : layout::kAlongU;
        const int next = (y & 1) ? layout::kAlongU : layout::kAlongNextU;
        return CrossRows{base + layout::kCrossU * layout::kPitch, base + layout::kCrossV * layout::kPitch,
                         base + current * layout::kPitch,         base + (current + 1) * layout::kPitch,
                         base + next * layout::kPitch,            base + (next + 1) * layout::kPitch};
    }

    // Whether the central differences of flow row y may leave out their
    // middle tap: it is zero, and the warp found the row's flow finite.
    bool WithoutMiddleTap(int y) const { return middleTapZero_ && y < kHeight && FlowRowBounded(y); }

    // Whether the five-tap filters of the derivatives may leave out their
    // middle product (see derivative_rows-inl.h) on rows made from the mean
    // and difference rows first .. last (those in the image): the tap is
    // zero, and with bounded images and positions those rows are bounded, so
    // they and the mean's gradients are finite.
    bool FiltersWithoutMiddle(int first, int last) const { return middleTap5Zero_ && RowsBounded(first, last); }

    // Whether the mean and difference rows first .. last (those in the
    // image) are bounded: the images are, and the warp found the rows'
    // positions within kPositionBound, so every sample of the mean lies
    // below 2^105 in magnitude. Its five-tap derivatives, and theirs, then
    // lie below 2^107: they are finite.
    bool RowsBounded(int first, int last) const
    {
        bool bounded = imagesBounded_;
        for (int y = first > 0 ? first : 0; y <= last && y < kHeight; ++y) {
            bounded = bounded && FlowRowBounded(y);
        }
        return bounded;
    }

    // Whether the warp found every position of row y within its bound (so
    // the row's flow finite), for the rows it made last, which the ring
    // still holds.
    bool &FlowRowBounded(int y) { return boundedFlow_[y & (layout::kRingRows - 1)]; }
    bool FlowRowBounded(int y) const { return boundedFlow_[y & (layout::kRingRows - 1)]; }
    // Whether the warp found every mask of row y but those of its first and
    // last vector to be 1 (a target's warp may not say: false).
    bool &UnitMaskRow(int y) { return unitMask_[y & (layout::kRingRows - 1)]; }

    // Row y of the edge weight, read up to one element past its end: the
    // plane's row but for the last one, which is copied into a padded row.
    const float *EdgeWeightRow(int y) const
    {
        return y < kHeight - 1 ? p_.edgeWeight + static_cast<size_t>(y) * kWidth : LastEdgeWeightRow();
    }
    float *LastEdgeWeightRow() const { return Ring(layout::kEdgeWeightRing) + layout::kPad; }

    LinkRow LinksOf(int j) const
    {
        return LinkRow{BandPlaneRow(layout::kBandRight, j), BandPlaneRow(layout::kBandUp, j),
                       BandPlaneRow(layout::kBandDown, j)};
    }

    const IterationPlanes &p_;
    float *scratch_;
    IterationTimes &times_;
    const Taps5 deriv5_;
    const Taps3 deriv3_;
    const bool middleTapZero_;
    const bool middleTap5Zero_;
    const bool imagesBounded_;
    const bool linksMayBeFinite_;
    const int sweeps_;
    Solver solver_;
    DerivativeRings derivatives_{};
    FlowRings flows_{};
    bool boundedFlow_[layout::kRingRows] = {};
    bool unitMask_[layout::kRingRows] = {};
    // Whether every link weight of the band made last is finite: those of
    // its rows read the flow of the rows around them. Only its first sweep
    // asks.
    bool newBandLinksFinite_ = false;
    int warped_ = 0;
    int gradients_ = 0;
};

} // namespace iteration_detail

template <class Solver>
inline void OuterIteration(const IterationPlanes &planes, float *scratch, IterationTimes &times)
{
    iteration_detail::Iteration<Solver>(planes, scratch, times).Run();
}

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
