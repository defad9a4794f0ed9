// A one-line progress bar, redrawn in place with a carriage return.
#ifndef MV_TOOLS_PROGRESS_BAR_H
#define MV_TOOLS_PROGRESS_BAR_H

#include <cstdio>
#include <mutex>
#include <string>

namespace mvtool {

// "[#########-----------]  12/40 pairs"; without a known total (0) only the
// count: "12 pairs". `done` beyond `total` (an estimated count) fills the bar.
std::string RenderProgress(int done, int total, int barWidth);

// Safe to use from several threads: log lines may come from the library's.
class ProgressBar {
public:
    ProgressBar(FILE *out, bool enabled, int total);
    void Update(int done);
    void Finish();   // ends the line

    // Writes `line` and a newline to the same stream without breaking the bar:
    // a drawn bar is blanked first and drawn again after the line.
    void PrintLine(const std::string &line);

private:
    FILE *out_;
    bool enabled_;
    int total_;
    std::mutex mutex_;
    std::string shown_;   // the bar as drawn; empty when no bar is on the line
};

} // namespace mvtool

#endif
