// A synthetic scene loaded into a refinement workspace: the inputs shared by
// the refinement's tests, golden writer and benchmark, which refine it with
// the built-in parameters (BuiltInVariationalParam).
#ifndef MV_TESTS_REFINE_SCENE_REFINE_H
#define MV_TESTS_REFINE_SCENE_REFINE_H

#include <cstdint>

#include "refine/mv_refine.h"
#include "synthetic_scene.h"

namespace mv_synthetic {

// im0 the scene, im1 the scene under `motion`, flowU and flowV the initial
// flow of `flow`, all at the workspace's size.
void LoadScene(MotionVector::MvRefine &refine, uint32_t seed, Motion motion, FlowKind flow);

} // namespace mv_synthetic

#endif
