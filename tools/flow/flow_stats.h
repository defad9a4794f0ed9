// Summary numbers of a flow field, for the tool's one-line report.
#ifndef MV_TOOLS_FLOW_STATS_H
#define MV_TOOLS_FLOW_STATS_H

#include <cstddef>
#include <string>

namespace mvtool {

struct FlowStats {
    size_t pixels = 0;        // vectors counted (unknown ones are left out)
    double meanMagnitude = 0.0;
    double maxMagnitude = 0.0;
    double meanU = 0.0;
    double meanV = 0.0;
};

FlowStats ComputeFlowStats(const float *u, const float *v, size_t count);

// Pools per-pair statistics: means weighted by pixel counts, the largest maximum.
FlowStats CombineFlowStats(const FlowStats &a, const FlowStats &b);

// "mean |flow| 0.512 px, max |flow| 7.903 px, mean u 0.010 px, mean v -0.020 px"
std::string FormatFlowStats(const FlowStats &stats);

} // namespace mvtool

#endif
