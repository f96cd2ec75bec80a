// The audio thread and the editor's thread meeting in one effect: a change made while a
// buffer is being processed lands after that buffer, never inside it, and the synchronising
// slots return only once the buffer is done. The tests observe order, not time: they catch
// Process in the middle of a buffer by watching its first sample change while its last is
// still the input.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DistortionKernel.h"
#include "Win32TestSupport.h"

namespace vemra::test {
namespace {

constexpr int kFrames = 1 << 16;  // stereo: long enough to be caught while it runs
const EffectState kDefaults = DefaultEffectState();

// A sample as the other thread wrote it (the buffer is shared while Process runs).
std::uint32_t SampleBits(const std::vector<float>& buffer, std::size_t i) {
    return static_cast<std::uint32_t>(
        InterlockedCompareExchange(reinterpret_cast<volatile LONG*>(const_cast<float*>(&buffer[i])), 0, 0));
}

std::vector<float> Input() {
    std::vector<float> in(std::size_t(kFrames) * 2);
    std::uint32_t seed = 12345;
    for (float& x : in) {
        seed = seed * 1664525u + 1013904223u;
        x = float(std::int32_t(seed >> 8) - (1 << 23)) / float(1 << 23);  // [-1, 1)
    }
    return in;
}

std::vector<float> CoreRun(const EffectState& params, std::vector<float> samples) {
    FilterState filter{};
    KernelSession session;
    ProcessBuffer(params, FloatStreamFormat(2, 48000), kPi, filter, session, samples.data(), kFrames);
    return samples;
}

std::size_t FirstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Bits(a[i]) != Bits(b[i])) return i;
    return a.size();
}

struct Change {
    const char* what;
    std::function<void(IInPlaceEffect*)> apply;  // from the editor's side, while Process runs
    EffectState after;                           // the parameters once it has landed
};

// Spins until Process has written the buffer's first sample (or has returned).
void WaitUntilStarted(const std::vector<float>& buffer, float first, const std::atomic<bool>& done) {
    while (SampleBits(buffer, 0) == Bits(first) && !done.load()) std::this_thread::yield();
}

// Runs one long buffer on an audio thread and applies `change` from this thread while the
// buffer is half done. Returns false when the buffer finished before it could be caught.
bool ChangeDuringBuffer(const Change& change, const std::vector<float>& in,
                        const std::vector<float>& before) {
    ComRef<IInPlaceEffect> effect = NewEffect();
    const WAVEFORMATEX format = FloatFormat(2, 48000);
    EXPECT_EQ(1, effect->SetFormat(&format));
    std::vector<float> buffer = in;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        EXPECT_EQ(1, effect->Process(buffer.data(), kFrames));
        done = true;
    });
    WaitUntilStarted(buffer, in.front(), done);
    const bool caught = SampleBits(buffer, buffer.size() - 1) == Bits(in.back());
    change.apply(effect.get());
    // The change returned, so the buffer must be finished: its last sample is written.
    if (caught) {
        EXPECT_NE(Bits(in.back()), SampleBits(buffer, buffer.size() - 1))
            << change.what << " returned before the buffer was finished";
    }
    audio.join();

    const std::size_t mixed = FirstDifference(before, buffer);
    EXPECT_EQ(buffer.size(), mixed) << change.what << ": the buffer is not wholly the old "
                                    << "values; first different sample " << mixed;
    const EffectState landed = SavedState(effect.get());
    EXPECT_EQ(0, std::memcmp(&change.after, &landed, 36))
        << change.what << " did not land";
    return caught;
}

TEST(EffectThreads, ChangesWaitForTheBufferInProgress) {
    const std::vector<float> in = Input();
    const std::vector<float> before = CoreRun(kDefaults, in);
    EffectState midGain = DefaultEffectState();
    midGain.MidGain = 3.0f;
    EffectState loaded = DefaultEffectState();
    loaded.Frequency = 3000.0f;
    loaded.LowDist = 4.0f;
    loaded.OutGain = 0.5f;

    const Change changes[] = {
        {"put_MidGain", [](IInPlaceEffect* e) { EXPECT_EQ(S_OK, ParamsOf(e)->put_MidGain(3.0f)); }, midGain},
        {"LoadState", [loaded](IInPlaceEffect* e) { EXPECT_EQ(1, e->LoadState(&loaded, 36)); }, loaded},
        {"SetFormat",
         [](IInPlaceEffect* e) {
             const WAVEFORMATEX format = FloatFormat(2, 96000);
             EXPECT_EQ(1, e->SetFormat(&format));
         },
         DefaultEffectState()},
        {"WaitIdle", [](IInPlaceEffect* e) { EXPECT_EQ(1, e->WaitIdle()); }, DefaultEffectState()},
        {"WaitIdleEx", [](IInPlaceEffect* e) { EXPECT_EQ(1, e->WaitIdleEx(0, 0, 0)); }, DefaultEffectState()},
        {"WaitIdle2", [](IInPlaceEffect* e) { EXPECT_EQ(1, e->WaitIdle2()); }, DefaultEffectState()},
        {"WaitIdle3", [](IInPlaceEffect* e) { EXPECT_EQ(1, e->WaitIdle3()); }, DefaultEffectState()},
        {"QueryValue",
         [](IInPlaceEffect* e) {
             LONG value = 7;
             EXPECT_EQ(0, e->QueryValue(0, 0, &value));
             EXPECT_EQ(0, value);
         },
         DefaultEffectState()},
        {"SaveState", [](IInPlaceEffect* e) { SavedState(e); }, DefaultEffectState()},
    };
    // The buffer's ends change, so the watcher can tell where Process is.
    ASSERT_NE(Bits(in.front()), Bits(before.front()));
    ASSERT_NE(Bits(in.back()), Bits(before.back()));
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        if (std::memcmp(&change.after, &kDefaults, 36) != 0) {
            const std::vector<float> after = CoreRun(change.after, in);
            ASSERT_NE(in.size(), FirstDifference(before, after)) << "the change must show in the output";
        }
        bool caught = false;
        for (int attempt = 0; attempt < 5 && !caught; ++attempt) caught = ChangeDuringBuffer(change, in, before);
        EXPECT_TRUE(caught) << "Process finished every time before " << change.what
                            << " could be called during it";
    }
}

// The change that landed after a buffer is what the next buffer is processed with.
TEST(EffectThreads, TheNextBufferUsesTheNewValues) {
    const std::vector<float> in = Input();
    ComRef<IInPlaceEffect> effect = NewEffect();
    const WAVEFORMATEX format = FloatFormat(2, 48000);
    ASSERT_EQ(1, effect->SetFormat(&format));
    ComRef<IDistortionParams> params = ParamsOf(effect.get());

    std::vector<float> first = in;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        effect->Process(first.data(), kFrames);
        done = true;
    });
    WaitUntilStarted(first, in.front(), done);
    ASSERT_EQ(S_OK, params->put_HighGain(0.25f));
    audio.join();

    std::vector<float> second = in;
    ASSERT_EQ(1, effect->Process(second.data(), kFrames));

    EffectState changed = DefaultEffectState();
    changed.HighGain = 0.25f;
    FilterState filter{};
    KernelSession session;
    std::vector<float> expected = in;
    ProcessBuffer(DefaultEffectState(), FloatStreamFormat(2, 48000), kPi, filter, session, expected.data(), kFrames);
    EXPECT_EQ(first.size(), FirstDifference(expected, first)) << "first buffer: old values";
    expected = in;
    ProcessBuffer(changed, FloatStreamFormat(2, 48000), kPi, filter, session, expected.data(), kFrames);
    EXPECT_EQ(second.size(), FirstDifference(expected, second)) << "second buffer: new values";
}

}  // namespace
}  // namespace vemra::test
