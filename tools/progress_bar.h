// A one-line progress bar, redrawn in place with a carriage return.
#ifndef MV_TOOLS_PROGRESS_BAR_H
#define MV_TOOLS_PROGRESS_BAR_H

#include <cstdio>
#include <string>

namespace mvtool {

// "[#########-----------]  12/40 pairs"; without a known total (0) only the
// count: "12 pairs". `done` beyond `total` (an estimated count) fills the bar.
std::string RenderProgress(int done, int total, int barWidth);

class ProgressBar {
public:
    ProgressBar(FILE *out, bool enabled, int total);
    void Update(int done);
    void Finish();   // ends the line

private:
    FILE *out_;
    bool enabled_;
    int total_;
    bool drawn_ = false;
};

} // namespace mvtool

#endif
