/*
 * Redraws one terminal line in place, each time from a carriage return and without a newline.
 * While open_ is set the cursor still stands on that line, and Finish or the destructor ends it.
 */
#include "ProgressBar.h"

#include <unistd.h>

#include <cstdio>

namespace vemra::render {

ProgressBar::ProgressBar(std::string label, std::int64_t totalFrames, int sampleRate)
    : label_(std::move(label)),
      total_(totalFrames),
      shown_(::isatty(STDERR_FILENO) == 1 && sampleRate > 0 &&
             totalFrames > std::int64_t(kLongSeconds) * sampleRate) {}

ProgressBar::~ProgressBar() {
    if (open_) std::fputc('\n', stderr);
}

void ProgressBar::Update(std::int64_t doneFrames) {
    if (!shown_) return;
    // total_ is above zero here, as shown_ requires.
    const int percent = int(doneFrames * 100 / total_);
    if (percent != drawn_) Draw(percent);
}

void ProgressBar::Finish() {
    if (!shown_) return;
    Draw(100);
    std::fputc('\n', stderr);
    open_ = false;
    shown_ = false;
}

void ProgressBar::Draw(int percent) {
    constexpr int kWidth = 40;
    char bar[kWidth + 1];
    // Rounds down, so 99% fills 39 of 40 cells.
    const int filled = percent * kWidth / 100;
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    std::fprintf(stderr, "\r%s [%s] %3d%%", label_.c_str(), bar, percent);
    std::fflush(stderr);
    drawn_ = percent;
    open_ = true;
}

}  // namespace vemra::render
