// Parameters of one refinement run. The record has no defaults of its own:
// PostProcess runs every refinement with BuiltInVariationalParam().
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

// The built-in parameters, which PostProcess::PostProcessMain refines every
// FOV frame with.
inline VariationalParam BuiltInVariationalParam()
{
    VariationalParam param{};
    param.smoothWeight = 1.0f;
    param.dataWeight = 0.71f;
    param.reservedWeight = 0.0f;
    param.sigma = 0.5f;
    param.warpIterations = 1;
    param.reservedIterations = 1;
    param.sorIterations = 5;
    param.sorRelaxation = 1.9f;
    return param;
}

} // namespace MotionVector

#endif
