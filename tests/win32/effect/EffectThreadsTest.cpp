// The audio thread and the editor's thread meeting in one effect: a change made while a
// buffer is being processed lands after that buffer, never inside it, and the synchronising
// slots return only once the buffer is done. The tests observe order, not time: a guard page
// under the buffer's last samples stops Process there, inside the buffer, until the test lets
// it go on, so a change is always made while a buffer is in progress, however busy the machine.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "StreamSession.h"
#include "Win32TestSupport.h"

namespace vemra::test {
namespace {

constexpr int kFrames = 1 << 16;  // stereo: many pages before the held one
const EffectState kDefaults = DefaultEffectState();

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
    StreamSession session;
    session.Process(params, FloatStreamFormat(2, 48000), filter, samples.data(), kFrames);
    return samples;
}

std::size_t FirstDifference(const float* a, const std::vector<float>& b) {
    for (std::size_t i = 0; i < b.size(); ++i)
        if (Bits(a[i]) != Bits(b[i])) return i;
    return b.size();
}

// A copy of the input whose last page is a guard page. The first touch of that page, from
// inside Process, lands in a vectored handler that reports it and waits for Release; the
// guard is gone once it has fired, so Process then goes on where it stopped.
class HeldBuffer {
public:
    explicit HeldBuffer(const std::vector<float>& in) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        const std::size_t bytes = in.size() * sizeof(float);
        const std::size_t whole = (bytes + page_ - 1) / page_ * page_;
        base_ = static_cast<char*>(
            VirtualAlloc(nullptr, whole, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        data_ =
            reinterpret_cast<float*>(base_ + whole - bytes);  // the last sample ends the last page
        std::memcpy(data_, in.data(), bytes);
        lastPage_ = base_ + whole - page_;
        DWORD old = 0;
        VirtualProtect(lastPage_, page_, PAGE_READWRITE | PAGE_GUARD, &old);
        held_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        current_ = this;
        handler_ = AddVectoredExceptionHandler(1, &HeldBuffer::OnFault);
    }
    ~HeldBuffer() {
        RemoveVectoredExceptionHandler(handler_);
        current_ = nullptr;
        CloseHandle(held_);
        CloseHandle(release_);
        VirtualFree(base_, 0, MEM_RELEASE);
    }
    HeldBuffer(const HeldBuffer&) = delete;
    HeldBuffer& operator=(const HeldBuffer&) = delete;

    float* data() const { return data_; }
    // True once Process has reached the last page and is held there.
    bool WaitUntilHeld() const { return WaitForSingleObject(held_, 60000) == WAIT_OBJECT_0; }
    void Release() const { SetEvent(release_); }

private:
    static LONG CALLBACK OnFault(EXCEPTION_POINTERS* info) {
        const EXCEPTION_RECORD* record = info->ExceptionRecord;
        HeldBuffer* self = current_;
        if (self == nullptr || record->ExceptionCode != STATUS_GUARD_PAGE_VIOLATION ||
            record->NumberParameters < 2)
            return EXCEPTION_CONTINUE_SEARCH;
        const char* at = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
        if (at < self->lastPage_ || at >= self->lastPage_ + self->page_)
            return EXCEPTION_CONTINUE_SEARCH;
        SetEvent(self->held_);
        WaitForSingleObject(self->release_, INFINITE);
        return EXCEPTION_CONTINUE_EXECUTION;
    }

    static inline HeldBuffer* current_ = nullptr;
    std::size_t page_ = 0;
    char* base_ = nullptr;
    char* lastPage_ = nullptr;
    float* data_ = nullptr;
    HANDLE held_ = nullptr;
    HANDLE release_ = nullptr;
    PVOID handler_ = nullptr;
};

struct Change {
    const char* what;
    std::function<void(IInPlaceEffect*)> apply;  // from the editor's side, while Process runs
    EffectState after;                           // the parameters once it has landed
};

// Runs one buffer on an audio thread, holds Process inside it, and applies `change` from
// another thread meanwhile. The change must not return while the buffer is held, and must
// land after it.
void ChangeDuringBuffer(const Change& change, const std::vector<float>& in,
                        const std::vector<float>& before) {
    ComRef<IInPlaceEffect> effect = NewEffect();
    const WAVEFORMATEX format = FloatHeader(2, 48000);
    EXPECT_EQ(1, effect->SetFormat(&format));
    HeldBuffer buffer(in);
    std::thread audio([&] { EXPECT_EQ(1, effect->Process(buffer.data(), kFrames)); });
    const bool held = buffer.WaitUntilHeld();
    EXPECT_TRUE(held) << "Process never reached the buffer's last page";

    std::atomic<bool> returned{false};
    std::thread editor([&] {
        change.apply(effect.get());
        returned = true;
    });
    // A change that does not wait returns at once; one that waits is still blocked when
    // Process is let go, however long this sleep turns out to be.
    if (held) Sleep(50);
    EXPECT_FALSE(returned.load()) << change.what << " returned while the buffer was in progress";
    buffer.Release();
    editor.join();
    audio.join();

    const std::size_t mixed = FirstDifference(buffer.data(), before);
    EXPECT_EQ(before.size(), mixed) << change.what << ": the buffer is not wholly the old "
                                    << "values; first different sample " << mixed;
    const EffectState landed = SavedState(effect.get());
    EXPECT_EQ(0, std::memcmp(&change.after, &landed, kStateSize)) << change.what << " did not land";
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
        {"put_MidGain", [](IInPlaceEffect* e) { EXPECT_EQ(S_OK, ParamsOf(e)->put_MidGain(3.0f)); },
         midGain},
        {"LoadState",
         [loaded](IInPlaceEffect* e) { EXPECT_EQ(1, e->LoadState(&loaded, kStateSize)); }, loaded},
        {"SetFormat",
         [](IInPlaceEffect* e) {
             const WAVEFORMATEX format = FloatHeader(2, 96000);
             EXPECT_EQ(1, e->SetFormat(&format));
         },
         DefaultEffectState()},
        {"WaitIdle", [](IInPlaceEffect* e) { EXPECT_EQ(1, e->WaitIdle()); }, DefaultEffectState()},
        {"WaitIdleEx", [](IInPlaceEffect* e) { EXPECT_EQ(1, e->WaitIdleEx(0, 0, 0)); },
         DefaultEffectState()},
        {"WaitIdle2", [](IInPlaceEffect* e) { EXPECT_EQ(1, e->WaitIdle2()); },
         DefaultEffectState()},
        {"WaitIdle3", [](IInPlaceEffect* e) { EXPECT_EQ(1, e->WaitIdle3()); },
         DefaultEffectState()},
        {"QueryValue",
         [](IInPlaceEffect* e) {
             LONG value = 7;
             EXPECT_EQ(0, e->QueryValue(0, 0, &value));
             EXPECT_EQ(0, value);
         },
         DefaultEffectState()},
        {"SaveState", [](IInPlaceEffect* e) { SavedState(e); }, DefaultEffectState()},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        if (std::memcmp(&change.after, &kDefaults, kStateSize) != 0) {
            const std::vector<float> after = CoreRun(change.after, in);
            ASSERT_NE(in.size(), FirstDifference(before.data(), after))
                << "the change must show in the output";
        }
        ChangeDuringBuffer(change, in, before);
    }
}

// The change that landed after a buffer is what the next buffer is processed with.
TEST(EffectThreads, TheNextBufferUsesTheNewValues) {
    const std::vector<float> in = Input();
    ComRef<IInPlaceEffect> effect = NewEffect();
    const WAVEFORMATEX format = FloatHeader(2, 48000);
    ASSERT_EQ(1, effect->SetFormat(&format));
    ComRef<IDistortionParams> params = ParamsOf(effect.get());

    HeldBuffer first(in);
    std::thread audio([&] { effect->Process(first.data(), kFrames); });
    EXPECT_TRUE(first.WaitUntilHeld()) << "Process never reached the buffer's last page";
    std::thread editor([&] { EXPECT_EQ(S_OK, params->put_HighGain(0.25f)); });
    first.Release();
    editor.join();
    audio.join();

    std::vector<float> second = in;
    ASSERT_EQ(1, effect->Process(second.data(), kFrames));

    EffectState changed = DefaultEffectState();
    changed.HighGain = 0.25f;
    FilterState filter{};
    StreamSession session;
    std::vector<float> expected = in;
    session.Process(DefaultEffectState(), FloatStreamFormat(2, 48000), filter, expected.data(),
                    kFrames);
    EXPECT_EQ(in.size(), FirstDifference(first.data(), expected)) << "first buffer: old values";
    expected = in;
    session.Process(changed, FloatStreamFormat(2, 48000), filter, expected.data(), kFrames);
    EXPECT_EQ(in.size(), FirstDifference(second.data(), expected)) << "second buffer: new values";
}

}  // namespace
}  // namespace vemra::test
