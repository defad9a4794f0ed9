// Parameters of one refinement run. PostProcess fills every field before each
// run; the record has no defaults of its own.
#ifndef MV_REFINE_VARIATIONAL_PARAM_H
#define MV_REFINE_VARIATIONAL_PARAM_H

#include <cstdint>

namespace MotionVector {

struct VariationalParam {
    float smoothWeight;          // weight of the smoothness term
    float dataWeight;            // weight of the gradient-constancy data term
    float reservedWeight;        // carried, never read
    float sigma;                 // Gaussian presmoothing of both images
    int32_t warpIterations;      // outer iterations: warp, linearise, solve, update
    int32_t reservedIterations;  // carried, never read
    int32_t sorIterations;       // SOR sweeps per outer iteration
    float sorRelaxation;         // carried, never read: the sweep's factor is built in
};

} // namespace MotionVector

#endif
