// How far a flow is from a ground truth: the mean end-point error, its
// spread and outlier rates, and the mean angular error, as the Middlebury
// benchmark (Baker et al.) and OpenCV's optical-flow evaluation measure them.
#ifndef MV_TOOLS_FLOW_ERROR_H
#define MV_TOOLS_FLOW_ERROR_H

#include <cstddef>
#include <string>

#include "flow/flow_field.h"

namespace mvtool {

// The outlier rates count the pixels whose end-point error is above these
// (R0.5, R1, R3).
constexpr int OUTLIER_LEVELS = 3;
constexpr double OUTLIER_THRESHOLDS[OUTLIER_LEVELS] = {0.5, 1.0, 3.0};
extern const char *const OUTLIER_NAMES[OUTLIER_LEVELS];   // "R0.5", "R1", "R3"

struct FlowError {
    size_t pixels = 0;     // vectors compared
    size_t skipped = 0;    // left out because their truth is unknown
    double meanEndPoint = 0.0;   // pixels
    double meanAngular = 0.0;    // degrees
    // The sum of the squared deviations of the end-point errors from their
    // mean: kept rather than the deviation itself so that pairs pool exactly.
    double endPointSquares = 0.0;
    size_t outliers[OUTLIER_LEVELS] = {};   // pixels above each threshold
};

// End-point error of one vector: the length of the difference.
double EndPointError(double u, double v, double trueU, double trueV);

// Angular error of one vector in degrees: the angle between (u, v, 1) and
// (trueU, trueV, 1), so that it is defined for zero vectors too.
double AngularError(double u, double v, double trueU, double trueV);

// Compares `flow` with `truth` pixel by pixel, leaving out the pixels whose
// truth is unknown (IsKnownFlow false: a component of 1e9 or more, as the
// Middlebury files mark them and the KITTI reader marks invalid pixels, or
// not finite). False with `error` set when the sizes differ or no pixel has
// a known truth.
bool CompareWithTruth(const Flow &flow, const Flow &truth, FlowError *result, std::string *error);

// The standard deviation of the end-point errors over the compared pixels
// (divided by their number: it describes these pixels); 0 without pixels.
double EndPointDeviation(const FlowError &error);

// The share (0 to 1) of the compared pixels above OUTLIER_THRESHOLDS[level].
double OutlierShare(const FlowError &error, int level);

// Pools the errors of several pairs, as if all their pixels had been
// compared at once: means weighted by the pixels compared, the spread with
// the pairs' means apart, the outliers summed.
FlowError CombineFlowErrors(const FlowError &a, const FlowError &b);

// "EPE 0.123 px, AE 1.234 deg"
std::string FormatFlowError(const FlowError &error);

// "EPE sd 0.456 px, R0.5 12.34 %, R1 5.67 %, R3 0.89 %"
std::string FormatFlowErrorSpread(const FlowError &error);

} // namespace mvtool

#endif
