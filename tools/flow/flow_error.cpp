/*
 * Measures a flow against its ground truth. CompareWithTruth walks both fields twice, first for
 * the means and outlier counts, then for the squared deviations from the finished mean, and fills
 * a FlowError. Results of several pairs go through CombineFlowErrors, which accepts empty ones,
 * and EndPointDeviation and OutlierShare derive the printed figures from the stored sums and
 * counts. All of these divide by `pixels`, so the other fields must stay consistent with it.
 */
#include "flow/flow_error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "flow/flow_color.h"

namespace mvtool {

const char *const OUTLIER_NAMES[OUTLIER_LEVELS] = {"R0.5", "R1", "R3"};

double EndPointError(double u, double v, double trueU, double trueV)
{
    return std::hypot(u - trueU, v - trueV);
}

double AngularError(double u, double v, double trueU, double trueV)
{
    constexpr double DEGREES_PER_RADIAN = 57.29577951308232;
    // The third component of both vectors is 1, which gives the + 1.0 here and keeps `lengths`
    // from being 0. For (1, 0) against (0, 0) dot is 1 and lengths is the square root of 2, so the
    // angle is 45 degrees.
    const double dot = u * trueU + v * trueV + 1.0;
    const double lengths = std::sqrt((u * u + v * v + 1.0) * (trueU * trueU + trueV * trueV + 1.0));
    // Rounding can push the cosine of two equal vectors just above 1.
    return std::acos(std::clamp(dot / lengths, -1.0, 1.0)) * DEGREES_PER_RADIAN;
}

bool CompareWithTruth(const Flow &flow, const Flow &truth, FlowError *result, std::string *error)
{
    if (flow.width != truth.width || flow.height != truth.height) {
        *error = "the truth is " + std::to_string(truth.width) + "x" + std::to_string(truth.height) +
                 ", the flow " + std::to_string(flow.width) + "x" + std::to_string(flow.height);
        return false;
    }
    // Gathered in a local, so *result keeps its old contents when no pixel has a known truth.
    FlowError sums;
    double endPoint = 0.0;
    double angular = 0.0;
    for (size_t i = 0; i < flow.Pixels(); ++i) {
        const float trueU = truth.U()[i];
        const float trueV = truth.V()[i];
        if (!IsKnownFlow(trueU, trueV)) {
            ++sums.skipped;
            continue;
        }
        const double pixelError = EndPointError(flow.U()[i], flow.V()[i], trueU, trueV);
        endPoint += pixelError;
        angular += AngularError(flow.U()[i], flow.V()[i], trueU, trueV);
        for (int level = 0; level < OUTLIER_LEVELS; ++level) {
            // The comparison is strict and the levels overlap: an error of 2 px counts for 0.5 and
            // 1 but not for 3, and one of exactly 3 px stays out of the last level too.
            sums.outliers[level] += pixelError > OUTLIER_THRESHOLDS[level] ? 1 : 0;
        }
        ++sums.pixels;
    }
    if (sums.pixels == 0) {
        *error = "the truth is unknown at every pixel";
        return false;
    }
    sums.meanEndPoint = endPoint / static_cast<double>(sums.pixels);
    sums.meanAngular = angular / static_cast<double>(sums.pixels);
    // A second pass around the mean: summing squares and subtracting the
    // squared mean would cancel away the spread of small errors.
    for (size_t i = 0; i < flow.Pixels(); ++i) {
        // This must be the same test as in the first pass, since the sum is later divided by the
        // pixels counted there.
        if (IsKnownFlow(truth.U()[i], truth.V()[i])) {
            const double deviation =
                EndPointError(flow.U()[i], flow.V()[i], truth.U()[i], truth.V()[i]) - sums.meanEndPoint;
            sums.endPointSquares += deviation * deviation;
        }
    }
    *result = sums;
    return true;
}

double EndPointDeviation(const FlowError &error)
{
    return error.pixels == 0 ? 0.0 : std::sqrt(error.endPointSquares / static_cast<double>(error.pixels));
}

double OutlierShare(const FlowError &error, int level)
{
    return error.pixels == 0 ? 0.0
                             : static_cast<double>(error.outliers[level]) / static_cast<double>(error.pixels);
}

FlowError CombineFlowErrors(const FlowError &a, const FlowError &b)
{
    FlowError combined;
    combined.pixels = a.pixels + b.pixels;
    combined.skipped = a.skipped + b.skipped;
    for (int level = 0; level < OUTLIER_LEVELS; ++level) {
        combined.outliers[level] = a.outliers[level] + b.outliers[level];
    }
    // With both sides empty the means stay 0; dividing by n would give NaN.
    if (combined.pixels > 0) {
        const double na = static_cast<double>(a.pixels);
        const double nb = static_cast<double>(b.pixels);
        const double n = static_cast<double>(combined.pixels);
        combined.meanEndPoint = na / n * a.meanEndPoint + nb / n * b.meanEndPoint;
        combined.meanAngular = na / n * a.meanAngular + nb / n * b.meanAngular;
        // The squares about the pooled mean: each pair's own, plus what its
        // mean's distance from the other's adds (Chan et al.).
        const double apart = b.meanEndPoint - a.meanEndPoint;
        // One error of 1 pooled with three of 5: apart is 4 and the added term 16 * 1 * 3 / 4 =
        // 12, which is the sum of squares of 1, 5, 5, 5 about their mean 4.
        combined.endPointSquares = a.endPointSquares + b.endPointSquares + apart * apart * na * nb / n;
    }
    return combined;
}

std::string FormatFlowError(const FlowError &error)
{
    char text[96];
    std::snprintf(text, sizeof(text), "EPE %.3f px, AE %.3f deg", error.meanEndPoint, error.meanAngular);
    return text;
}

std::string FormatFlowErrorSpread(const FlowError &error)
{
    char text[128];
    std::snprintf(text, sizeof(text), "EPE sd %.3f px, %s %.2f %%, %s %.2f %%, %s %.2f %%", EndPointDeviation(error),
                  OUTLIER_NAMES[0], 100.0 * OutlierShare(error, 0), OUTLIER_NAMES[1], 100.0 * OutlierShare(error, 1),
                  OUTLIER_NAMES[2], 100.0 * OutlierShare(error, 2));
    return text;
}

} // namespace mvtool
