/*
 * Draws a progress line on a stream and keeps it whole when other lines are printed meanwhile.
 * Update, Finish and PrintLine share shown_, the text last drawn, under one mutex.
 */
#include "cli/progress_bar.h"

#include <algorithm>

namespace mvtool {

std::string RenderProgress(int done, int total, int barWidth)
{
    if (total <= 0) {
        return std::to_string(done) + " pairs";
    }
    // 12 of 40 at width 30 gives 12 * 30 / 40 = 9 marks. The product is a long long so that large
    // counts do not overflow, and the cap at `total` keeps the number of dashes from going
    // negative.
    const int filled = static_cast<int>(static_cast<long long>(std::min(done, total)) * barWidth / total);
    std::string text = "[" + std::string(filled, '#') + std::string(barWidth - filled, '-') + "] ";
    const std::string count = std::to_string(done);
    const std::string all = std::to_string(total);
    // Pads the count to the width of the total, so that the bar keeps its length and each redraw
    // covers the last.
    if (count.size() < all.size()) {
        text += std::string(all.size() - count.size(), ' ');
    }
    return text + count + "/" + all + " pairs";
}

ProgressBar::ProgressBar(FILE *out, bool enabled, int total) : out_(out), enabled_(enabled), total_(total) {}

void ProgressBar::Update(int done)
{
    // With the bar disabled shown_ stays empty, so Finish writes nothing and PrintLine writes
    // plain lines.
    if (!enabled_) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    shown_ = RenderProgress(done, total_, 30);
    std::fprintf(out_, "\r%s", shown_.c_str());
    std::fflush(out_);
}

void ProgressBar::Finish()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!shown_.empty()) {
        std::fputc('\n', out_);
        std::fflush(out_);
    }
    shown_.clear();
}

void ProgressBar::PrintLine(const std::string &line)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Spaces rather than a terminal's erase sequence: the bar may go to a file.
    if (!shown_.empty()) {
        std::fprintf(out_, "\r%s\r", std::string(shown_.size(), ' ').c_str());
    }
    std::fprintf(out_, "%s\n%s", line.c_str(), shown_.c_str());
    std::fflush(out_);
}

} // namespace mvtool
