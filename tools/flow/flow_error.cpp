#include "flow/flow_error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "flow/flow_color.h"

namespace mvtool {

double EndPointError(double u, double v, double trueU, double trueV)
{
    return std::hypot(u - trueU, v - trueV);
}

double AngularError(double u, double v, double trueU, double trueV)
{
    constexpr double DEGREES_PER_RADIAN = 57.29577951308232;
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
        endPoint += EndPointError(flow.U()[i], flow.V()[i], trueU, trueV);
        angular += AngularError(flow.U()[i], flow.V()[i], trueU, trueV);
        ++sums.pixels;
    }
    if (sums.pixels == 0) {
        *error = "the truth is unknown at every pixel";
        return false;
    }
    sums.meanEndPoint = endPoint / static_cast<double>(sums.pixels);
    sums.meanAngular = angular / static_cast<double>(sums.pixels);
    *result = sums;
    return true;
}

FlowError CombineFlowErrors(const FlowError &a, const FlowError &b)
{
    FlowError combined;
    combined.pixels = a.pixels + b.pixels;
    combined.skipped = a.skipped + b.skipped;
    if (combined.pixels > 0) {
        const double wa = static_cast<double>(a.pixels) / static_cast<double>(combined.pixels);
        const double wb = static_cast<double>(b.pixels) / static_cast<double>(combined.pixels);
        combined.meanEndPoint = wa * a.meanEndPoint + wb * b.meanEndPoint;
        combined.meanAngular = wa * a.meanAngular + wb * b.meanAngular;
    }
    return combined;
}

std::string FormatFlowError(const FlowError &error)
{
    char text[96];
    std::snprintf(text, sizeof(text), "EPE %.3f px, AE %.3f deg", error.meanEndPoint, error.meanAngular);
    return text;
}

} // namespace mvtool
