/*
 * Reduces two flow planes to their means and maximum and pools such results across pairs.
 * ComputeFlowStats sums the known vectors in double and divides by their number; CombineFlowStats
 * weights the finished means by `pixels`, so pairs can be folded in one after another, starting
 * from an empty FlowStats.
 */
#include "flow/flow_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "flow/flow_color.h"

namespace mvtool {

FlowStats ComputeFlowStats(const float *u, const float *v, size_t count)
{
    FlowStats stats;
    double sumMagnitude = 0.0;
    double sumU = 0.0;
    double sumV = 0.0;
    for (size_t i = 0; i < count; ++i) {
        // Unknown vectors can hold values like 1e10, and a single one would swamp the sums and the
        // maximum.
        if (!IsKnownFlow(u[i], v[i])) {
            continue;
        }
        const double magnitude = std::hypot(static_cast<double>(u[i]), static_cast<double>(v[i]));
        sumMagnitude += magnitude;
        sumU += u[i];
        sumV += v[i];
        stats.maxMagnitude = std::max(stats.maxMagnitude, magnitude);
        ++stats.pixels;
    }
    if (stats.pixels > 0) {
        const double n = static_cast<double>(stats.pixels);
        stats.meanMagnitude = sumMagnitude / n;
        stats.meanU = sumU / n;
        stats.meanV = sumV / n;
    }
    return stats;
}

FlowStats CombineFlowStats(const FlowStats &a, const FlowStats &b)
{
    FlowStats out;
    out.pixels = a.pixels + b.pixels;
    out.maxMagnitude = std::max(a.maxMagnitude, b.maxMagnitude);
    if (out.pixels > 0) {
        // Means of 1 over 100 pixels and 3 over 300 weigh 0.25 and 0.75 and pool to 2.5; an empty
        // side weighs 0.
        const double wa = static_cast<double>(a.pixels) / static_cast<double>(out.pixels);
        const double wb = static_cast<double>(b.pixels) / static_cast<double>(out.pixels);
        out.meanMagnitude = a.meanMagnitude * wa + b.meanMagnitude * wb;
        out.meanU = a.meanU * wa + b.meanU * wb;
        out.meanV = a.meanV * wa + b.meanV * wb;
    }
    return out;
}

std::string FormatFlowStats(const FlowStats &stats)
{
    char line[160];
    std::snprintf(line, sizeof(line), "mean |flow| %.3f px, max |flow| %.3f px, mean u %.3f px, mean v %.3f px",
                  stats.meanMagnitude, stats.maxMagnitude, stats.meanU, stats.meanV);
    return line;
}

} // namespace mvtool
