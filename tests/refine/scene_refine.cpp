/*
 * Fills a refinement workspace with two synthetic frames and a starting flow, generated at the
 * size of im0 and copied row by row so that a stride wider than the width is respected.
 */
#include "scene_refine.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace mv_synthetic {
namespace {

using MotionVector::MvGrayIm;

// Row-major width x height values into the plane's rows.
void CopyRows(MvGrayIm &plane, const float *values)
{
    for (int y = 0; y < plane.height; ++y) {
        const float *from = values + static_cast<ptrdiff_t>(y) * plane.width;
        std::copy(from, from + plane.width, plane.data + static_cast<ptrdiff_t>(y) * plane.stride);
    }
}

} // namespace

void LoadScene(MotionVector::MvRefine &refine, uint32_t seed, Motion motion, FlowKind flow)
{
    const int w = refine.im0.width;
    const int h = refine.im0.height;
    CopyRows(refine.im0, SceneFrame(seed, w, h, Motion::Same).data());
    CopyRows(refine.im1, SceneFrame(seed, w, h, motion).data());
    std::vector<float> initial = InitialFlow(seed, w, h, flow);
    // The initial flow is one array, the U plane followed by the V plane.
    CopyRows(refine.flowU, initial.data());
    CopyRows(refine.flowV, initial.data() + static_cast<size_t>(w) * h);
}

} // namespace mv_synthetic
