// What the audio-under-fire checks share: the effect under fire, the audio thread, the bound
// on its output and the findings that threads report.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "ParamAccess.h"
#include "RandomValues.h"
#include "Validation.h"

namespace vemra::validate {

// [any thread] Counts findings and keeps the first one's words.
class Findings {
public:
    void Add(const std::string& what);
    void Report(CheckResult& result, const char* kind) const;
    long count() const { return count_; }

private:
    std::atomic<long> count_{0};
    mutable std::mutex lock_;
    std::string first_;
};

// [any thread] 3 x the largest |OutGain| written so far: every writer includes its value
// before it writes it, so whatever value a buffer used is within.
class OutputBound {
public:
    void Include(float gain);
    float Limit() const;  // may be infinite: then nothing is bounded

private:
    std::atomic<std::uint32_t> largest_{0};
};

struct Fire {
    explicit Fire(CheckContext& context);  // a new stereo 48 kHz effect
    // Lets the crew work for the check's seconds, stops it and waits for it.
    void Run(class Crew& crew);

    CheckContext& c;
    ComRef<IInPlaceEffect> effect;
    ComRef<IDistortionParams> params;  // null when the effect does not answer it
    long stateSize = 0;
    std::atomic<bool> stop{false};
    std::atomic<long> buffers{0};
    Findings outputs;
};

// [audio thread] Processes buffers of 1 to 1024 frames, each on a guard page (ending on the one
// after it or starting after the one before it, in turn), until the fire stops; with a bound,
// checks every processed sample against it.
struct AudioThread {
    Fire& fire;
    Random random;
    const OutputBound* bound;
    void operator()();
};

void SleepFor(double seconds);

}  // namespace vemra::validate
