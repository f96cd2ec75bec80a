// The host's road through IInPlaceEffect: the saved state, the format questions, and the
// processing, which must give the core's reference numbers to the bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "StreamSession.h"
#include "Win32TestSupport.h"

namespace vemra::test {
namespace {

// Runs a buffer through the effect's Process and gives it back.
std::vector<float> RunEffect(IInPlaceEffect* effect, std::vector<float> samples, int channels) {
    EXPECT_EQ(1, effect->Process(samples.data(), LONG(samples.size() / channels)));
    return samples;
}

// The same buffer through the portable core, as a fresh effect with these settings would
// process it.
struct CoreRun {
    EffectState params = DefaultEffectState();
    StreamFormat format = FloatStreamFormat(1, 44100);
    FilterState filter{};
    StreamSession session;

    std::vector<float> Run(std::vector<float> samples) {
        const int channels = format.nChannels == 1 ? 1 : 2;
        session.Process(params, format, filter, samples.data(),
                        std::int32_t(samples.size() / channels));
        return samples;
    }
};

ComRef<IInPlaceEffect> EffectWithFormat(WORD channels, DWORD rate) {
    ComRef<IInPlaceEffect> effect = NewEffect();
    const WAVEFORMATEX format = FloatHeader(channels, rate);
    EXPECT_EQ(1, effect->SetFormat(&format));
    return effect;
}

// ---- State -----------------------------------------------------------------------------------

TEST(EffectSavedState, FreshObjectSavesTheDefaults) {
    ComRef<IInPlaceEffect> effect = NewEffect();
    EXPECT_EQ(kStateSize, effect->GetStateSize());
    std::uint8_t saved[kStateSize];
    ASSERT_EQ(1, effect->SaveState(saved, kStateSize));
    for (int i = 0; i < kStateSize; ++i)
        EXPECT_EQ(kDefaultRecord[i], saved[i])
            << "byte " << i << ": got " << int(saved[i]) << ", expected " << int(kDefaultRecord[i]);
}

TEST(EffectSavedState, OnlyThirtySixBytesAreSavedOrLoaded) {
    ComRef<IInPlaceEffect> effect = NewEffect();
    std::uint8_t record[kStateSize];
    for (int i = 0; i < kStateSize; ++i)
        record[i] = std::uint8_t(0x11 * (i % 9) + i);  // NaNs, odd bits
    for (LONG size : {0L, 1L, kStateSize - 1, kStateSize + 1, 2 * kStateSize, -kStateSize}) {
        SCOPED_TRACE("size " + std::to_string(size));
        std::uint8_t dest[80];
        std::memset(dest, 0xAB, sizeof dest);
        EXPECT_EQ(0, effect->SaveState(dest, size));
        for (std::uint8_t b : dest) ASSERT_EQ(0xAB, b) << "SaveState wrote into a refused buffer";

        const EffectState before = SavedState(effect.get());
        EXPECT_EQ(0, effect->LoadState(record, size));
        const EffectState after = SavedState(effect.get());
        EXPECT_EQ(0, std::memcmp(&before, &after, kStateSize))
            << "LoadState changed the parameters";
        EXPECT_EQ(kStateSize, effect->GetStateSize());
    }

    // The record's bytes go in and come back out byte for byte, whatever they hold.
    ASSERT_EQ(1, effect->LoadState(record, kStateSize));
    std::uint8_t back[kStateSize];
    ASSERT_EQ(1, effect->SaveState(back, kStateSize));
    EXPECT_EQ(0, std::memcmp(record, back, kStateSize))
        << "a loaded record did not save back unchanged";
    EXPECT_EQ(kStateSize, effect->GetStateSize());
}

// ---- Formats ---------------------------------------------------------------------------------

TEST(EffectFormat, CheckFormatAcceptsOnlyFloatStreamsItCanProcess) {
    struct Case {
        const char* what;
        WORD tag;
        WORD bits;
        WORD channels;
        DWORD rate;
        LONG expected;
    };
    const Case cases[] = {
        {"stereo 44100", 3, 32, 2, 44100, 1},
        {"stereo 44000", 3, 32, 2, 44000, 0},
        {"stereo 44001", 3, 32, 2, 44001, 1},
        {"mono 48000", 3, 32, 1, 48000, 1},
        {"mono 192000", 3, 32, 1, 192000, 1},
        {"3 channels", 3, 32, 3, 48000, 0},
        {"no channels", 3, 32, 0, 48000, 0},
        {"integer samples, 32 bits", 1, 32, 2, 48000, 0},
        {"float, 64 bits", 3, 64, 2, 48000, 0},
        {"float, 16 bits", 3, 16, 2, 48000, 0},
        {"extensible header", 0xFFFE, 32, 2, 48000, 0},
        {"rate 0", 3, 32, 2, 0, 0},
        {"rate beyond 2^31 (unsigned)", 3, 32, 2, 0x80000000u, 1},
    };
    ComRef<IInPlaceEffect> effect = NewEffect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamFormat header = FloatStreamFormat(c.channels, c.rate);
        header.wFormatTag = c.tag;
        header.wBitsPerSample = c.bits;
        WAVEFORMATEX format = WaveHeader(header);
        EXPECT_EQ(c.expected, effect->CheckFormat(&format));
        // The rest of the header is not looked at.
        format.nAvgBytesPerSec = 1;
        format.nBlockAlign = 3;
        format.cbSize = 22;
        EXPECT_EQ(c.expected, effect->CheckFormat(&format)) << "with odd block fields";
    }
}

// SetFormat stores what it is given, accepted or not, and CheckFormat changes nothing: the
// processing shows which header the effect holds.
TEST(EffectFormat, SetFormatStoresEvenARefusedFormat) {
    struct Case {
        const char* what;
        StreamFormat header;
    };
    StreamFormat integer = FloatStreamFormat(1, 44100);
    integer.wFormatTag = 1;
    const Case cases[] = {
        {"44000 Hz", FloatStreamFormat(1, 44000)},
        {"integer tag, mono", integer},
        {"3 channels (processed as stereo)", FloatStreamFormat(3, 44100)},
        {"22050 Hz stereo", FloatStreamFormat(2, 22050)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComRef<IInPlaceEffect> effect = NewEffect();
        const WAVEFORMATEX format = WaveHeader(c.header);
        ASSERT_EQ(0, effect->CheckFormat(&format));
        EXPECT_EQ(1, effect->SetFormat(&format));
        const WAVEFORMATEX other = FloatHeader(2, 96000);
        EXPECT_EQ(1, effect->CheckFormat(&other));  // asks, stores nothing

        CoreRun core;
        core.format = c.header;
        const std::vector<float> in = {1.0f, 0.0f, 0.25f, -0.5f, 0.0f, 0.75f};
        const int channels = c.header.nChannels == 1 ? 1 : 2;
        ExpectSamples(core.Run(in), RunEffect(effect.get(), in, channels));
    }
}

// A host's buffer of `bytes` bytes between two pages that fault on any access: placed against
// the one after it, any read or write beyond its end faults; against the one before it, any
// before its start. The rest of the writable pages holds a pattern that must survive.
class GuardedBuffer {
public:
    GuardedBuffer(std::size_t bytes, bool againstEnd) : bytes_(bytes) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        span_ = (bytes + page_ - 1) / page_ * page_;
        base_ = static_cast<std::uint8_t*>(
            VirtualAlloc(nullptr, span_ + 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
        DWORD old;
        if (base_ && VirtualProtect(base_ + page_, span_, PAGE_READWRITE, &old)) {
            std::memset(base_ + page_, 0x5A, span_);
            data_ = base_ + page_ + (againstEnd ? span_ - bytes : 0);
        }
    }
    ~GuardedBuffer() {
        if (base_) VirtualFree(base_, 0, MEM_RELEASE);
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    std::uint8_t* data() const { return data_; }
    // Whether every writable byte outside the buffer still holds the pattern.
    bool SurroundingsIntact() const {
        for (std::uint8_t* p = base_ + page_; p < base_ + page_ + span_; ++p)
            if ((p < data_ || p >= data_ + bytes_) && *p != 0x5A) return false;
        return true;
    }

private:
    std::size_t bytes_, page_ = 0, span_ = 0;
    std::uint8_t* base_ = nullptr;
    std::uint8_t* data_ = nullptr;
};

// SetFormat stores any header, so Process meets formats it cannot process: it must stay inside
// the buffer that the format describes (n frames of nChannels samples of wBitsPerSample bits),
// and process only 32-bit samples with a channel at least; anything else leaves the buffer and
// the filter memory alone.
TEST(EffectFormat, ProcessStaysInsideTheBufferItsFormatDescribes) {
    struct Case {
        const char* what;
        WORD tag, bits, channels;
        bool processed;
    };
    const Case cases[] = {
        {"8-bit PCM, mono", 1, 8, 1, false},
        {"8-bit PCM, stereo", 1, 8, 2, false},
        {"16-bit PCM, stereo", 1, 16, 2, false},
        {"24-bit PCM, stereo", 1, 24, 2, false},
        {"float, no channel", 3, 32, 0, false},
        {"64-bit float, mono", 3, 64, 1, false},
        {"64-bit float, stereo", 3, 64, 2, false},
        {"float, mono", 3, 32, 1, true},
        {"float, stereo", 3, 32, 2, true},
        {"float, 3 channels (the first two floats a frame)", 3, 32, 3, true},
        {"float, 6 channels", 3, 32, 6, true},
        {"32-bit PCM, stereo (its words taken as floats)", 1, 32, 2, true},
    };
    for (const Case& c : cases) {
        for (LONG frames : {1L, 64L, 1000L, 1024L}) {
            for (bool againstEnd : {true, false}) {
                SCOPED_TRACE(
                    std::string(c.what) + ", " + std::to_string(frames) + " frames, " +
                    (againstEnd ? "against the page after it" : "against the page before it"));
                StreamFormat header = FloatStreamFormat(c.channels, 48000);
                header.wFormatTag = c.tag;
                header.wBitsPerSample = c.bits;
                header.nBlockAlign = WORD(c.channels * c.bits / 8);
                const std::size_t bytes = std::size_t(frames) * header.nBlockAlign;
                ComRef<IInPlaceEffect> effect = NewEffect();
                const WAVEFORMATEX format = WaveHeader(header);
                ASSERT_EQ(1, effect->SetFormat(&format));

                GuardedBuffer buffer(bytes, againstEnd);
                ASSERT_NE(nullptr, buffer.data());
                // Music where the samples are floats; the same bytes otherwise.
                const std::vector<float> music =
                    MusicSignal(std::size_t(frames) * 6, 1, 48000, std::uint64_t(frames));
                std::memcpy(buffer.data(), music.data(), bytes);
                std::vector<std::uint8_t> before(buffer.data(), buffer.data() + bytes);

                EXPECT_EQ(1, effect->Process(reinterpret_cast<float*>(buffer.data()), frames));
                EXPECT_TRUE(buffer.SurroundingsIntact()) << "wrote outside the buffer";
                std::vector<std::uint8_t> expected = before;
                if (c.processed) {
                    CoreRun core;
                    core.format = header;
                    std::vector<float> floats(bytes / 4);
                    std::memcpy(floats.data(), before.data(), bytes);
                    core.session.Process(core.params, core.format, core.filter, floats.data(),
                                         frames);
                    std::memcpy(expected.data(), floats.data(), bytes);
                }
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.data()))
                    << (c.processed ? "not the core's output"
                                    : "a refused format's buffer changed");

                // Refused or not, the memory is what the processed buffers left: none here.
                if (!c.processed) {
                    const WAVEFORMATEX mono = FloatHeader(1, 44100);
                    ASSERT_EQ(1, effect->SetFormat(&mono));
                    ExpectSamples(ImpulseResponse(), RunEffect(effect.get(), {1, 0, 0}, 1));
                }
            }
        }
    }
}

// ---- Processing ------------------------------------------------------------------------------

// One Process call as a host makes it from its own thread's floating-point state.
struct ProcessCall {
    IInPlaceEffect* effect;
    float* samples;
    LONG frames;
    LONG result;
};
void CallProcess(void* call) {
    ProcessCall& c = *static_cast<ProcessCall*>(call);
    c.result = c.effect->Process(c.samples, c.frames);
}

// Process in the host's state: the buffer as it comes back, and a failure if the call left the
// host's registers otherwise than it found them.
std::vector<float> RunEffectIn(const HostFloatingPoint& host, IInPlaceEffect* effect,
                               std::vector<float> samples, int channels) {
    ProcessCall call{effect, samples.data(), LONG(samples.size() / channels), 0};
    const std::string changed = ChangedState(host, CallInState(host, CallProcess, &call));
    EXPECT_EQ("", changed) << "Process left the host's registers changed";
    EXPECT_EQ(1, call.result);
    return samples;
}

// The reference numbers to the bit, whatever state the host's thread is in: the x87's
// precision and rounding, SSE's rounding, flushing, any exception unmasked, flags raised before
// the call. No state may trap or come back changed.
TEST(EffectProcess, ReferenceNumbersInEveryHostState) {
    for (const HostFloatingPoint& host : HostFloatingPointStates()) {
        for (const ReferenceCase& c : ReferenceCases()) {
            SCOPED_TRACE(std::string(c.what) + ", " + host.name);
            ComRef<IInPlaceEffect> effect = EffectWithFormat(c.channels, c.rate);
            ComRef<IDistortionParams> params = ParamsOf(effect.get());
            params->put_OutGain(c.outGain);
            params->put_LowDist(c.exponent);
            params->put_MidDist(c.exponent);
            params->put_HighDist(c.exponent);
            ExpectSamples(c.expected, RunEffectIn(host, effect.get(), c.input, c.channels));
        }
    }
}

// Music at exponents whose curves take pow at non-whole powers, and at the editor's steepest,
// buffer by buffer in each host state: the bits of the core in the state our programs start in.
TEST(EffectProcess, MusicInEveryHostState) {
    struct Setting {
        const char* what;
        float low, mid, high;
    };
    const Setting settings[] = {{"exponents 2.5, 0.5, 7.25", 2.5f, 0.5f, 7.25f},
                                {"exponents 30, 12, 2", 30, 12, 2}};
    const std::vector<float> music = MusicSignal(4096, 2, 48000, 9);
    for (const Setting& setting : settings) {
        CoreRun core;
        core.format = FloatStreamFormat(2, 48000);
        core.params.LowDist = setting.low;
        core.params.MidDist = setting.mid;
        core.params.HighDist = setting.high;
        core.params.MidGain = 3;
        std::vector<std::vector<float>> want;
        for (std::size_t at = 0; at < music.size(); at += 1024)
            want.push_back(
                core.Run(std::vector<float>(music.begin() + at, music.begin() + at + 1024)));
        for (const HostFloatingPoint& host : HostFloatingPointStates()) {
            SCOPED_TRACE(std::string(setting.what) + ", " + host.name);
            ComRef<IInPlaceEffect> effect = EffectWithFormat(2, 48000);
            ComRef<IDistortionParams> params = ParamsOf(effect.get());
            params->put_LowDist(setting.low);
            params->put_MidDist(setting.mid);
            params->put_HighDist(setting.high);
            params->put_MidGain(3);
            for (std::size_t at = 0, i = 0; at < music.size(); at += 1024, ++i) {
                const std::vector<float> got = RunEffectIn(
                    host, effect.get(),
                    std::vector<float>(music.begin() + at, music.begin() + at + 1024), 2);
                ASSERT_EQ(want[i].size(), got.size());
                for (std::size_t j = 0; j < got.size(); ++j)
                    ASSERT_EQ(Bits(want[i][j]), Bits(got[j]))
                        << "sample " << at + j << ": got " << Show(got[j]) << ", expected "
                        << Show(want[i][j]);
            }
        }
    }
}

// The filter memory runs on across buffers; nothing but Process touches it.
TEST(EffectProcess, FilterMemoryCarriesOverAndSurvivesStateFormatAndParameterChanges) {
    ComRef<IInPlaceEffect> effect = EffectWithFormat(2, 48000);
    ComRef<IDistortionParams> params = ParamsOf(effect.get());
    CoreRun core;
    core.format = FloatStreamFormat(2, 48000);
    const std::vector<float> a = {1.0f, -0.5f, 0.25f, 0.125f};
    const std::vector<float> b = {-0.75f, 0.5f, 0.0f, 0.3f};

    ExpectSamples(core.Run(a), RunEffect(effect.get(), a, 2));

    // Count 0, a negative count and a null buffer leave the memory alone.
    float untouched[2] = {0.5f, 0.5f};
    EXPECT_EQ(1, effect->Process(untouched, 0));
    EXPECT_EQ(1, effect->Process(untouched, -5));
    EXPECT_EQ(1, effect->Process(nullptr, 2));
    EXPECT_BITS(0.5f, untouched[0]);
    EXPECT_BITS(0.5f, untouched[1]);
    ExpectSamples(core.Run(b), RunEffect(effect.get(), b, 2));

    // A state load, a parameter write and a new format change the next buffer's settings but
    // continue from the same memory.
    EffectState loaded = DefaultEffectState();
    loaded.Frequency = 2500.0f;
    loaded.MidDist = 3.0f;
    ASSERT_EQ(1, effect->LoadState(&loaded, kStateSize));
    ASSERT_EQ(S_OK, params->put_LowGain(4.0f));
    const WAVEFORMATEX at96 = FloatHeader(2, 96000);
    ASSERT_EQ(1, effect->SetFormat(&at96));
    core.params = loaded;
    core.params.LowGain = 4.0f;
    core.format = FloatStreamFormat(2, 96000);
    ExpectSamples(core.Run(a), RunEffect(effect.get(), a, 2));
}

TEST(EffectProcess, BeforeAnyFormatTheBufferIsLeftAlone) {
    ComRef<IInPlaceEffect> effect = NewEffect();
    std::vector<float> in = {0.5f, -0.25f, 1.0f, 0.0f};
    ExpectSamples(in, RunEffect(effect.get(), in, 1));
    // And the memory is still at rest for the first real buffer.
    const WAVEFORMATEX mono = FloatHeader(1, 44100);
    ASSERT_EQ(1, effect->SetFormat(&mono));
    ExpectSamples(ImpulseResponse(), RunEffect(effect.get(), {1, 0, 0}, 1));
}

}  // namespace
}  // namespace vemra::test
