// A progress bar on standard error for long renders, drawn only on a terminal so that logs and
// pipes get nothing but the result.
#pragma once

#include <cstdint>
#include <string>

namespace vemra::render {

class ProgressBar {
public:
    // Shown when standard error is a terminal and the work is more than kLongSeconds of audio.
    ProgressBar(std::string label, std::int64_t totalFrames, int sampleRate);
    ~ProgressBar();  // ends a bar left unfinished, so that an error message starts its own line
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    static constexpr int kLongSeconds = 20;

    void Update(std::int64_t doneFrames);  // redraws only when the percentage changes
    void Finish();

private:
    void Draw(int percent);

    std::string label_;
    std::int64_t total_;
    bool shown_;
    int drawn_ = -1;  // the percentage on screen, -1 before the first draw
    bool open_ = false;
};

}  // namespace vemra::render
