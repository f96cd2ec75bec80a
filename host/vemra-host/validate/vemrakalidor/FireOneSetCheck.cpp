// fire-one-set, VemraKalidor's own: the portable core defines every sample, so each buffer that
// the effect processed while another thread kept changing it must equal, bit for bit, the core
// run with ONE of the parameter sets (and formats) that the effect held while the buffer ran,
// from the filter memory that the buffers before it left.
//
// One writer applies a known sequence of changes (single put_ writes through the table and
// IDispatch, whole records through LoadState, formats through SetFormat), publishing how many
// it has finished. The audio thread reads that count just before and just after each Process:
// with c0 before and c1 after, the effect held one of the states after c0 ... c1 + 1 changes
// while the buffer ran. A buffer that mixes two of them (a change landing inside it) matches
// none. The filter memory is followed along: the state that matched carries it on.
#include <atomic>
#include <cstring>

#include "EditorLikeState.h"
#include "StreamSession.h"
#include "FireSupport.h"
#include "GuardedMemory.h"
#include "ParamAccess.h"
#include "RandomValues.h"
#include "Validation.h"
#include "VemraKalidorReference.h"

namespace vemra::validate {

namespace {

// A small generator that any thread can run for change j alone.
struct SplitMix {
    std::uint64_t state;
    std::uint32_t operator()() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 16);
    }
};

struct HeldSettings {
    EffectState params;
    vemra::StreamFormat format;
};

enum ChangeKind { kPut, kDispatchPut, kLoad, kSetFormat };

struct Change {
    ChangeKind kind;
    int field;
    std::uint32_t bits;
    EffectState record;
    vemra::StreamFormat format;
};

float EditorLikeField(SplitMix& random, int field) {
    std::mt19937 draw(random());
    return EditorLikeState(draw).*kEffectParameterFields[field];
}

Change MakeChange(std::uint32_t seed, long index, bool dispatch) {
    SplitMix random{(static_cast<std::uint64_t>(seed) << 32) ^
                    static_cast<std::uint64_t>(index) * 0x2545F4914F6CDD1Dull};
    Change change{};
    const std::uint32_t pick = random() % 20;
    if (pick < 2) {
        change.kind = kLoad;
        std::mt19937 draw(random());
        change.record = EditorLikeState(draw);
    } else if (pick < 4) {
        static const std::uint32_t rates[] = {44100, 48000, 96000};
        change.kind = kSetFormat;
        change.format = vemra::FloatStreamFormat(static_cast<std::uint16_t>(1 + random() % 2),
                                                 rates[random() % 3]);
    } else {
        change.kind = dispatch && pick < 7 ? kDispatchPut : kPut;
        change.field = static_cast<int>(random() % kEffectParameterCount);
        change.bits = BitsOf(EditorLikeField(random, change.field));
    }
    return change;
}

void ApplyToModel(const Change& change, HeldSettings& model) {
    switch (change.kind) {
    case kPut:
    case kDispatchPut:
        std::memcpy(&(model.params.*kEffectParameterFields[change.field]), &change.bits, 4);
        break;
    case kLoad:
        model.params = change.record;
        break;
    case kSetFormat:
        model.format = change.format;
        break;
    }
}

}  // namespace

void FireOneSetCheck(CheckContext& c) {
    if (!c.reference)
        return c.result.Skip("only for VemraKalidor, whose numbers the portable core defines");
    Fire fire(c);
    if (!fire.effect || !fire.params) return c.result.Fail("no effect answering IDistortionParams");
    IDistortionParams* params = fire.params.get();
    DispatchParams dispatch(params);

    HeldSettings start;
    Random random(c.seed);
    start.params = EditorLikeState(random);
    start.format = vemra::FloatStreamFormat(2, 48000);
    fire.effect->LoadState(&start.params, sizeof start.params);
    const WAVEFORMATEX header = WaveHeader(start.format);
    fire.effect->SetFormat(&header);

    std::atomic<long> done{0};
    const std::uint32_t seed = c.seed;
    const bool withDispatch = dispatch.available();
    Crew crew;
    crew.Start("the writer", [&, r = Random(c.seed + 7)]() mutable {
        long seenBuffers = -1;
        for (long index = 0; !fire.stop.load(std::memory_order_relaxed); ++index) {
            // Changes come in bursts of one to eight, each burst after the audio thread has
            // finished a buffer and a random while later, so that they land before, between and
            // inside buffers alike.
            if (index % 8 == 0 || r() % 4 == 0) {
                while (fire.buffers.load() == seenBuffers &&
                       !fire.stop.load(std::memory_order_relaxed))
                    SwitchToThread();
                seenBuffers = fire.buffers.load();
                for (volatile std::uint32_t spin = r() % 20000; spin > 0; --spin) {
                }
            }
            const Change change = MakeChange(seed, index, withDispatch);
            switch (change.kind) {
            case kPut:
                Doing("a put_ write");
                PutParameter(params, change.field, change.bits);
                break;
            case kDispatchPut:
                Doing("an IDispatch::Invoke write");
                dispatch.Put(change.field, change.bits);
                break;
            case kLoad:
                Doing("LoadState");
                fire.effect->LoadState(&change.record, sizeof change.record);
                break;
            case kSetFormat: {
                const WAVEFORMATEX format = WaveHeader(change.format);
                Doing("SetFormat");
                fire.effect->SetFormat(&format);
                break;
            }
            }
            done.store(index + 1, std::memory_order_release);
        }
    });

    // The audio thread is this one: it processes, then judges the buffer against the core.
    constexpr int kMaxFrames = 512;
    GuardedSamples guarded(2 * kMaxFrames);
    std::vector<float> input(2 * kMaxFrames), expected(2 * kMaxFrames);
    HeldSettings model = start;  // the effect after `modelAt` changes
    long modelAt = 0;
    std::vector<vemra::FilterState> memories{
        vemra::FilterState{}};  // what the buffers so far may have left
    long buffers = 0, changedDuring = 0, widest = 0, lost = 0;
    Random audio(c.seed + 1);
    Doing("Process while the writer changes the effect");
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(c.seconds * 1000);
    while (GetTickCount64() < deadline && !c.result.failed()) {
        const int frames = 1 + static_cast<int>(audio() % kMaxFrames);
        float* samples = guarded.Next(2 * static_cast<size_t>(frames));
        FillSignal(audio, samples, 2 * static_cast<size_t>(frames));
        std::memcpy(input.data(), samples, 2 * frames * sizeof(float));
        const long before = done.load(std::memory_order_acquire);
        fire.effect->Process(samples, frames);
        const long after = done.load(std::memory_order_acquire);
        fire.buffers.fetch_add(1);
        ++buffers;
        if (after > before) ++changedDuring;
        widest = std::max(widest, after + 1 - before);
        if (after + 1 - before > 4096) {  // the writer ran far ahead of a stalled audio thread
            ++lost;
            break;
        }

        while (modelAt < before) ApplyToModel(MakeChange(seed, modelAt++, withDispatch), model);
        std::vector<vemra::FilterState> next;
        HeldSettings candidate = model;
        int candidates = 0;
        for (long j = before; j <= after + 1; ++j) {
            if (j > before) ApplyToModel(MakeChange(seed, j - 1, withDispatch), candidate);
            ++candidates;
            for (const vemra::FilterState& memory : memories) {
                vemra::FilterState filter = memory;
                vemra::StreamSession session;
                std::memcpy(expected.data(), input.data(), 2 * frames * sizeof(float));
                session.Process(candidate.params, candidate.format, filter, expected.data(),
                                frames);
                if (std::memcmp(expected.data(), samples, 2 * frames * sizeof(float)) != 0)
                    continue;
                bool known = false;
                for (const auto& kept : next)
                    known = known || std::memcmp(&kept, &filter, sizeof filter) == 0;
                if (!known && next.size() < 8) next.push_back(filter);
            }
        }
        if (next.empty()) {
            c.result.Fail(Format(
                "buffer %ld (%d frames, %s) equals the core with none of the %d parameter sets the "
                "effect held while it ran",
                buffers - 1, frames, model.format.nChannels == 1 ? "mono" : "stereo", candidates));
            break;
        }
        memories = std::move(next);
    }
    fire.stop = true;
    crew.JoinOrReportDeadlock(30 + c.seconds);
    c.result.Figure(Format(
        "%ld buffers equal to the core with one parameter set, %ld of them with changes arriving "
        "meanwhile",
        buffers - (c.result.failed() ? 1 : 0), changedDuring));
    c.result.Figure(Format("%ld changes (%s)", done.load(),
                           withDispatch ? "put_, IDispatch, LoadState, SetFormat"
                                        : "put_, LoadState, SetFormat; no type library"));
    c.result.Figure(Format("at most %ld sets in question", widest));
    if (lost) c.result.Figure("stopped early: the writer ran too far ahead");
}

}  // namespace vemra::validate
