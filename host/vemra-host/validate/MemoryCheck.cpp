// memory: Process keeps nothing from call to call. One effect processes buffer after buffer;
// what the process holds (the busy heap blocks of every heap, walked; its committed private
// memory; its handles) is measured after a warm-up and after each of two equal runs of
// buffers. A plug-in that takes a cache or a scratch buffer once has taken it in the warm-up;
// one that keeps something on every call grows in both runs, and the figure says by how much a
// call.
#include "CommittedMemory.h"
#include "GuardedMemory.h"
#include "ProcessFigures.h"
#include "RandomValues.h"
#include "Validation.h"

namespace vemra::validate {

namespace {

struct Held {
    std::int64_t heapBytes, heapBlocks, committed, handles;
};

Held Measure() {
    const ProcessFigures figures = MeasureProcess();
    return {figures.heapBytes, figures.heapBlocks, CommittedPrivateBytes(), figures.handles};
}

// Grown in both runs by more than the process does on its own in one run (a heap taking a new
// segment, a page committed): a call that keeps even one small block keeps it in every run.
bool GrowsPerCall(std::int64_t first, std::int64_t second, std::int64_t allowed) {
    return first > allowed && second > allowed;
}

}  // namespace

void MemoryCheck(CheckContext& c) {
    Random random(c.seed);
    ComRef<IInPlaceEffect> effect = c.target.NewEffect();
    if (!effect) return c.result.Fail("no effect from the class factory");
    const WAVEFORMATEX format = FloatHeader(2, 48000);
    effect->SetFormat(&format);

    constexpr int kMaxFrames = 1024;
    GuardedSamples buffers(2 * kMaxFrames);
    long calls = 0;
    auto run = [&](long count) {
        Doing("Process, call after call on one effect");
        for (long i = 0; i < count; ++i) {
            const int frames = 1 + static_cast<int>(random() % kMaxFrames);
            float* samples = buffers.Next(2 * static_cast<size_t>(frames));
            FillSignal(random, samples, 2 * static_cast<size_t>(frames));
            effect->Process(samples, frames);
        }
        calls += count;
    };

    const long perRun = 4096 * c.Scale();
    run(256);
    const Held warm = Measure();
    run(perRun);
    const Held middle = Measure();
    run(perRun);
    const Held after = Measure();

    const Held first = {middle.heapBytes - warm.heapBytes, middle.heapBlocks - warm.heapBlocks,
                        middle.committed - warm.committed, middle.handles - warm.handles};
    const Held second = {after.heapBytes - middle.heapBytes, after.heapBlocks - middle.heapBlocks,
                         after.committed - middle.committed, after.handles - middle.handles};
    const double calls2 = 2.0 * perRun;
    if (GrowsPerCall(first.heapBytes, second.heapBytes, perRun / 16) ||
        GrowsPerCall(first.heapBlocks, second.heapBlocks, perRun / 256))
        c.result.Fail(Format(
            "the heap grows with every Process call: %+lld B in %+lld blocks, then %+lld B in "
            "%+lld "
            "blocks, over two runs of %ld calls (%.1f bytes a call)",
            static_cast<long long>(first.heapBytes), static_cast<long long>(first.heapBlocks),
            static_cast<long long>(second.heapBytes), static_cast<long long>(second.heapBlocks),
            perRun, static_cast<double>(first.heapBytes + second.heapBytes) / calls2));
    if (GrowsPerCall(first.committed, second.committed, perRun * 4))
        c.result.Fail(Format(
            "committed memory grows with every Process call: %+lld KiB, then %+lld KiB, over two "
            "runs of %ld calls (%.1f bytes a call)",
            static_cast<long long>(first.committed / 1024),
            static_cast<long long>(second.committed / 1024), perRun,
            static_cast<double>(first.committed + second.committed) / calls2));
    if (warm.handles >= 0 && GrowsPerCall(first.handles, second.handles, perRun / 256))
        c.result.Fail(Format(
            "the process holds more handles with every Process call: %+lld, then %+lld, over two "
            "runs of %ld calls",
            static_cast<long long>(first.handles), static_cast<long long>(second.handles), perRun));
    c.result.Figure(Format(
        "%ld Process calls on one effect; over two runs of %ld: heap %+lld and %+lld B (%+lld and "
        "%+lld blocks), committed %+lld and %+lld KiB, handles %+lld and %+lld",
        calls, perRun, static_cast<long long>(first.heapBytes),
        static_cast<long long>(second.heapBytes), static_cast<long long>(first.heapBlocks),
        static_cast<long long>(second.heapBlocks), static_cast<long long>(first.committed / 1024),
        static_cast<long long>(second.committed / 1024), static_cast<long long>(first.handles),
        static_cast<long long>(second.handles)));
}

}  // namespace vemra::validate
