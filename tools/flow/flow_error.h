// How far a flow is from a ground truth: the mean end-point error and the
// mean angular error, as the Middlebury benchmark (Baker et al.) and OpenCV's
// optical-flow evaluation measure them.
#ifndef MV_TOOLS_FLOW_ERROR_H
#define MV_TOOLS_FLOW_ERROR_H

#include <cstddef>
#include <string>

#include "flow/flow_field.h"

namespace mvtool {

struct FlowError {
    size_t pixels = 0;     // vectors compared
    size_t skipped = 0;    // left out because their truth is unknown
    double meanEndPoint = 0.0;   // pixels
    double meanAngular = 0.0;    // degrees
};

// End-point error of one vector: the length of the difference.
double EndPointError(double u, double v, double trueU, double trueV);

// Angular error of one vector in degrees: the angle between (u, v, 1) and
// (trueU, trueV, 1), so that it is defined for zero vectors too.
double AngularError(double u, double v, double trueU, double trueV);

// Compares `flow` with `truth` pixel by pixel, leaving out the pixels whose
// truth is unknown (IsKnownFlow false: a component of 1e9 or more, as the
// Middlebury files mark them, or NaN). False with `error` set when the sizes
// differ or no pixel has a known truth.
bool CompareWithTruth(const Flow &flow, const Flow &truth, FlowError *result, std::string *error);

// Pools the errors of several pairs: means weighted by the pixels compared.
FlowError CombineFlowErrors(const FlowError &a, const FlowError &b);

// "EPE 0.123 px, AE 1.234 deg"
std::string FormatFlowError(const FlowError &error);

} // namespace mvtool

#endif
