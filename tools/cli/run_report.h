// What a run records of each pair: the figure columns of a sequence's
// pairs.csv and the report --json writes, with the figures pooled over all
// pairs.
#ifndef MV_TOOLS_RUN_REPORT_H
#define MV_TOOLS_RUN_REPORT_H

#include <string>
#include <vector>

#include "flow/flow_error.h"
#include "flow/flow_stats.h"

namespace mvtool {

struct PairRecord {
    std::string output;   // the outputs' name; a single pair's prefix
    std::string first;    // the frames, as pairs.csv shows them
    std::string second;
    double callMilliseconds = -1.0;   // ProcessMotionVector's wall time; below 0 without a call (--show)
    float colourScale = 0.0f;         // the picture's, in pixels
    double arrowScale = 0.0;
    FlowStats stats;
    std::string truth;    // the truth file, empty without one
    FlowError error;      // against it
};

// The figures a run records, as its options ask for them.
struct ReportColumns {
    bool colourScale = false;   // pictures are written
    bool arrowScale = false;    // --arrows
    bool truth = false;         // --truth: the time of the call and the errors
};

// pairs.csv's figure columns: "colour scale px", "arrow scale", then with a
// truth "time ms", "known pixels", "unknown pixels", "EPE px", "EPE sd px",
// "R0.5", "R1", "R3" (shares from 0 to 1) and "AE deg".
std::vector<std::string> FigureNames(const ReportColumns &columns);

// The row's values of those columns.
std::vector<std::string> Figures(const ReportColumns &columns, const PairRecord &record);

struct RunDescription {
    std::string tool;    // "motionvector_cli 1.0.0"
    std::string model;   // "fov", "qbhd"; empty when no model ran (--show)
    int flowMode = -1;   // the FOV model's; below 0 for none
};

// The JSON report: the run, each pair's figures as the columns ask for
// them (and the flow's statistics, and the call's time where there is
// one), then the figures pooled over all pixels of all pairs. Strings are
// escaped; bytes that are not UTF-8 become U+FFFD; numbers that are not
// finite are null.
std::string EncodeJsonReport(const RunDescription &run, const ReportColumns &columns,
                             const std::vector<PairRecord> &records);

} // namespace mvtool

#endif
