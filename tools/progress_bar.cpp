/*
 * Redraws one line in place with a carriage return, and ends it with a newline only if something
 * was drawn.
 */
#include "progress_bar.h"

#include <algorithm>

namespace mvtool {

std::string RenderProgress(int done, int total, int barWidth)
{
    if (total <= 0) {
        return std::to_string(done) + " pairs";
    }
    // 7 of 20 at width 30 fills 210 / 20 = 10 marks. The wide product cannot overflow, and min
    // keeps the dash count from going negative.
    const int filled = static_cast<int>(static_cast<long long>(std::min(done, total)) * barWidth / total);
    std::string text = "[" + std::string(filled, '#') + std::string(barWidth - filled, '-') + "] ";
    const std::string count = std::to_string(done);
    const std::string all = std::to_string(total);
    // Pads 7 of 20 to " 7/20", so each redraw covers the last one.
    if (count.size() < all.size()) {
        text += std::string(all.size() - count.size(), ' ');
    }
    return text + count + "/" + all + " pairs";
}

ProgressBar::ProgressBar(FILE *out, bool enabled, int total) : out_(out), enabled_(enabled), total_(total) {}

void ProgressBar::Update(int done)
{
    if (!enabled_) {
        return;
    }
    std::fprintf(out_, "\r%s", RenderProgress(done, total_, 30).c_str());
    std::fflush(out_);
    drawn_ = true;
}

void ProgressBar::Finish()
{
    if (enabled_ && drawn_) {
        std::fputc('\n', out_);
        std::fflush(out_);
    }
    drawn_ = false;
}

} // namespace mvtool
