// Audio under fire: one thread processes buffers of random sizes while others write
// parameters (through the table and through IDispatch), load and save states, set formats,
// wait for the audio thread and ask for interfaces.
//   fire         nothing crashes or deadlocks, and every sample that comes out is finite and
//                within 3 x |OutGain| (the largest OutGain written), where the effect answers
//                IDistortionParams and that bound is a finite float;
//   fire-states  with LoadState writers only, every state saved equals one record loaded whole;
//   fire-fields  with put_ writers as well, every field saved or read equals a value written to
//                that field.
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "FireSupport.h"
#include "GuardedMemory.h"
#include "ParamAccess.h"
#include "RandomValues.h"
#include "Validation.h"

namespace vemra::validate {

// ---- What the checks share ---------------------------------------------------------------

void Findings::Add(const std::string& what) {
    // fetch_add returns the count before the add, so exactly one caller sees 0 and stores its
    // words; later callers only raise the count and never touch the lock.
    if (count_.fetch_add(1) == 0) {
        // The count rises before the words are stored, so a Report running at the same moment
        // could find a count with no text yet. The checks call Report after the crew has been
        // waited for.
        std::lock_guard<std::mutex> held(lock_);
        first_ = what;
    }
}

// Adds nothing to the result when there were no findings. Otherwise it fails the check once,
// however many there were, with the total and the first one's words.
void Findings::Report(CheckResult& result, const char* kind) const {
    if (count_ == 0) return;
    std::lock_guard<std::mutex> held(lock_);
    result.Fail(Format("%ld %s, the first: %s", count_.load(), kind, first_.c_str()));
}

void OutputBound::Include(float gain) {
    // Clearing the sign bit gives |gain| as an integer, so the maximum can be kept with integer
    // compares. For example -2.0f is 0xC0000000, masked to 0x40000000, which is above 0x3F800000,
    // the pattern of 1.0f.
    const std::uint32_t magnitude =
        BitsOf(gain) & 0x7FFFFFFFu;  // ordered like the magnitudes themselves
    std::uint32_t seen = largest_.load();
    // A failed exchange reloads seen with the current maximum, so the loop ends either when this
    // magnitude is stored or when another thread has stored one at least as large. The maximum
    // never falls.
    while (magnitude > seen && !largest_.compare_exchange_weak(seen, magnitude)) {
    }
}

float OutputBound::Limit() const {
    // A largest gain of 2.0 gives a limit of 6.0. Before any Include the maximum is 0 and so is
    // the limit, which is why the checks include the starting gain before the audio thread runs.
    return static_cast<float>(3.0 * static_cast<double>(FloatOf(largest_.load())));
}

// Each pass fills a buffer, keeps a copy of it, lets the effect process it in place and then
// compares the two. Everything but fire and bound belongs to this thread.
void AudioThread::operator()() {
    Doing("Process while other threads write");
    constexpr int kMaxFrames = 1024;
    GuardedSamples buffers(2 * kMaxFrames);
    std::vector<float> input(2 * kMaxFrames);
    // Relaxed order is enough because stop publishes no other data; the loop only has to see it
    // become true at some point. A buffer already begun is still processed and checked.
    while (!fire.stop.load(std::memory_order_relaxed)) {
        // The remainder is 0 to 1023, so a buffer has 1 to 1024 frames and is never empty.
        const int frames = 1 + static_cast<int>(random() % kMaxFrames);
        // Stereo or mono: the format may change under us, so two floats a frame are there,
        // beside one guard page or the other.
        float* samples = buffers.Next(2 * static_cast<size_t>(frames));
        FillSignal(random, samples, 2 * static_cast<size_t>(frames));
        // Process overwrites the samples in place, so this copy is the only way to tell afterwards
        // which of them the effect changed.
        std::memcpy(input.data(), samples, 2 * frames * sizeof(float));
        fire.effect->Process(samples, frames);
        // Returns the count before the add, so findings number buffers from 0. The count rises
        // even without a bound, because FireCheck fails when it stays at 0.
        const long buffer = fire.buffers.fetch_add(1);
        if (!bound) continue;
        // The limit has to be read after Process. A writer may raise OutGain while the buffer is
        // being processed, and a limit taken beforehand would not include that gain and would
        // report a correct sample.
        const float limit = bound->Limit();
        // An infinite or NaN limit can't judge anything, so the whole buffer goes unchecked, its
        // non-finite samples included.
        if (!std::isfinite(limit)) continue;
        for (int i = 0; i < 2 * frames; ++i) {
            const float y = samples[i];
            // Input that was left alone may lie beyond the limit without being the effect's
            // output. Comparing bits instead of floats also recognises an unchanged NaN, which
            // would compare unequal to itself.
            if (BitsOf(y) == BitsOf(input[i]))
                continue;  // not processed (a mono buffer's second half)
            // This test has to come first: a comparison with NaN is false, so a NaN would pass the
            // test against the limit below.
            if (!std::isfinite(y))
                fire.outputs.Add(Format("buffer %ld (%d frames), sample %d is %s", buffer, frames,
                                        i, std::isnan(y) ? "NaN" : "infinite"));
            else if (std::fabs(y) > limit)
                fire.outputs.Add(
                    Format("buffer %ld (%d frames), sample %d is %g, beyond 3 x |OutGain| = %g",
                           buffer, frames, i, static_cast<double>(y), static_cast<double>(limit)));
        }
    }
}

// If the factory gives no effect, params stays null and stateSize stays 0, so every check tests
// effect before it uses anything else here.
Fire::Fire(CheckContext& context) : c(context), effect(context.target.NewEffect()) {
    if (!effect) return;
    effect->QueryInterface(IID_IDistortionParams, params.OutVoid());
    stateSize = effect->GetStateSize();
    // The format is set here, before any thread exists, so the first Process call already has one.
    const WAVEFORMATEX format = FloatHeader(2, 48000);
    effect->SetFormat(&format);
}

// The order matters: the crew's loops end only when they see stop, so waiting before setting it
// would never finish. Once this returns, the checks read the counters and findings.
void Fire::Run(Crew& crew) {
    SleepFor(c.seconds);
    stop = true;
    crew.JoinOrReportDeadlock(30 + c.seconds);
}

// Sleep takes whole milliseconds, so 0.5 becomes 500 and anything below a millisecond becomes 0.
void SleepFor(double seconds) { Sleep(static_cast<DWORD>(seconds * 1000)); }

namespace {

// The answers every kind of caller may count on, asked again and again.
void Bystander(Fire& fire, Random random, std::atomic<long>& calls) {
    IInPlaceEffect* effect = fire.effect.get();
    while (!fire.stop.load(std::memory_order_relaxed)) {
        switch (random() % 8) {
        case 0:
            Doing("WaitIdle");
            effect->WaitIdle();
            break;
        case 1:
            Doing("WaitIdleEx");
            effect->WaitIdleEx(random(), random(), random());
            break;
        case 2:
            Doing("WaitIdle2");
            effect->WaitIdle2();
            break;
        case 3:
            Doing("WaitIdle3");
            effect->WaitIdle3();
            break;
        case 4: {
            Doing("QueryValue");
            LONG value = 0;
            effect->QueryValue(random(), random(), &value);
            break;
        }
        case 5: {
            Doing("QueryInterface and Release");
            // The low two bits are non-zero three times in four, so about three requests in four
            // name an interface from EffectInterfaces and the rest one from RefusedInterfaces.
            const auto& ids = (random() & 3) ? EffectInterfaces() : RefusedInterfaces();
            IUnknown* face = nullptr;
            // A successful QueryInterface hands over a reference, which must be released here or
            // the effect's count would grow with every round and the effect would never be
            // destroyed.
            if (SUCCEEDED(effect->QueryInterface(ids[random() % ids.size()],
                                                 reinterpret_cast<void**>(&face))) &&
                face)
                face->Release();
            break;
        }
        case 6: {
            Doing("GetPages");
            CAUUID pages{};
            // The caller owns the array of page ids that GetPages allocates, so it is freed each
            // round; otherwise this loop would leak for as long as the check runs.
            if (SUCCEEDED(effect->GetPages(&pages))) CoTaskMemFree(pages.pElems);
            break;
        }
        default:
            // Without IDistortionParams this round makes no call, yet it is still counted below.
            if (fire.params) {
                Doing("a get_ read");
                std::uint32_t value;
                GetParameter(fire.params.get(), static_cast<int>(random() % kParameterCount),
                             &value);
            }
            break;
        }
        calls.fetch_add(1, std::memory_order_relaxed);
    }
}

// One or two channels at one of four rates, so the format setter switches between mono and stereo
// while buffers are in flight.
WAVEFORMATEX AcceptedFormat(Random& random) {
    static const DWORD rates[] = {44100, 48000, 96000, 192000};
    const WORD channels = static_cast<WORD>(1 + random() % 2);
    return FloatHeader(channels, rates[random() % 4]);
}

std::string Count(long n, const char* what) { return Format("%ld %s", n, what); }

}  // namespace

// ---- fire ---------------------------------------------------------------------------------

void FireCheck(CheckContext& c) {
    Fire fire(c);
    if (!fire.effect) return c.result.Fail("no effect from the class factory");
    Random random(c.seed);
    OutputBound bound;
    IDistortionParams* params = fire.params.get();
    const long size = fire.stateSize;
    // Bounds the size before it is used to allocate records and guarded blocks: zero, negative and
    // anything above 1048576 bytes fail the check here.
    if (size <= 0 || size > (1 << 20)) return c.result.Fail(Format("GetStateSize gave %ld", size));

    // The records the loaders use are states the plug-in saved itself, after random writes, so
    // that their OutGain is one the bound knows.
    std::vector<std::vector<unsigned char>> records;
    // Runs before any thread starts, so each SaveState captures exactly the fields written just
    // above it. Every OutGain goes into the bound, since a loader may bring back any of the 16
    // records at any time.
    for (int i = 0; i < 16; ++i) {
        if (params) {
            for (int field = 0; field < kParameterCount; ++field) {
                const std::uint32_t value =
                    field == kOutGainIndex ? BitsOf(FiniteGain(random)) : HostileBits(random);
                if (field == kOutGainIndex) bound.Include(FloatOf(value));
                PutParameter(params, field, value);
            }
        }
        std::vector<unsigned char> record(static_cast<size_t>(size));
        if (params) {
            fire.effect->SaveState(record.data(), size);
        } else {
            // Without IDistortionParams the fields can't be set one by one, so the record is
            // random bytes. Its gain is unknown, which is acceptable because the audio thread then
            // gets no bound.
            record = HostileRecord(random, static_cast<size_t>(size));
        }
        records.push_back(record);
    }
    if (params) {
        // Takes in the gain the effect itself reports now, in case it differs from the value
        // written. If the read leaves gain at 0, the bound is unchanged.
        std::uint32_t gain = 0;
        GetParameter(params, kOutGainIndex, &gain);
        bound.Include(FloatOf(gain));
    }

    std::atomic<long> writes{0}, dispatchWrites{0}, loads{0}, formats{0}, calls{0};
    Crew crew;
    // Each thread has its own generator, seeded at a different offset from the check's seed, so
    // none is shared between threads and each thread's draws can be repeated from the same seed.
    crew.Start("the audio thread",
               AudioThread{fire, Random(c.seed + 1), params ? &bound : nullptr});
    if (params) {
        for (int w = 0; w < 2; ++w) {
            crew.Start("a put_ writer",
                       [&fire, &bound, &writes, params, r = Random(c.seed + 10 + w)]() mutable {
                           Doing("a put_ write");
                           while (!fire.stop.load(std::memory_order_relaxed)) {
                               const int field = static_cast<int>(r() % kParameterCount);
                               const std::uint32_t value =
                                   field == kOutGainIndex ? BitsOf(FiniteGain(r)) : HostileBits(r);
                               // Include must come before PutParameter. The other way round, the
                               // audio thread could use the new gain and check its output against
                               // a limit that does not cover it yet.
                               if (field == kOutGainIndex) bound.Include(FloatOf(value));
                               PutParameter(params, field, value);
                               writes.fetch_add(1, std::memory_order_relaxed);
                           }
                       });
        }
    }
    // The writer thread holds this object by reference, so it must live until the crew has
    // finished; fire.Run below waits for that before the function returns.
    DispatchParams dispatch(params);
    if (dispatch.available()) {
        crew.Start("an IDispatch writer",
                   [&fire, &bound, &dispatchWrites, &dispatch, r = Random(c.seed + 20)]() mutable {
                       Doing("an IDispatch::Invoke write");
                       while (!fire.stop.load(std::memory_order_relaxed)) {
                           const int field = static_cast<int>(r() % kParameterCount);
                           const std::uint32_t value =
                               field == kOutGainIndex ? BitsOf(FiniteGain(r)) : HostileBits(r);
                           if (field == kOutGainIndex) bound.Include(FloatOf(value));
                           dispatch.Put(field, value);
                           dispatchWrites.fetch_add(1, std::memory_order_relaxed);
                       }
                   });
    }
    // Loads and saves alternate on this one thread, while the put_ writers change fields in
    // between. What is saved is therefore not compared with the record; fire-states does that
    // without other writers.
    crew.Start("a state loader", [&fire, &records, &loads, size,
                                  r = Random(c.seed + 30)]() mutable {
        // Two destinations of exactly the state's size: writing past the end of the first, or
        // before the start of the second, hits a guard page and faults at once.
        const GuardedBlock saved[] = {
            {static_cast<size_t>(size), "state destination", Placement::EndsAtGuard},
            {static_cast<size_t>(size), "state destination", Placement::StartsAtGuard}};
        while (!fire.stop.load(std::memory_order_relaxed)) {
            Doing("LoadState");
            fire.effect->LoadState(records[r() % records.size()].data(), size);
            Doing("SaveState");
            // Only this thread changes loads, so its lowest bit alternates the blocks: round 0
            // uses the one that ends at a guard page, round 1 the one that starts at one.
            fire.effect->SaveState(saved[loads.load(std::memory_order_relaxed) & 1].data(), size);
            loads.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // A change from stereo to mono can fall between any two buffers or during one, which is why
    // the audio thread provides two floats a frame whatever the format.
    crew.Start("a format setter", [&fire, &formats, r = Random(c.seed + 40)]() mutable {
        while (!fire.stop.load(std::memory_order_relaxed)) {
            const WAVEFORMATEX format = AcceptedFormat(r);
            Doing("CheckFormat");
            fire.effect->CheckFormat(&format);
            Doing("SetFormat");
            fire.effect->SetFormat(&format);
            formats.fetch_add(1, std::memory_order_relaxed);
        }
    });
    crew.Start("a waiting thread",
               [&fire, &calls, seed = c.seed] { Bystander(fire, Random(seed + 50), calls); });
    fire.Run(crew);

    fire.outputs.Report(c.result, "samples out of bounds");
    // With no buffer finished, the absence of bad samples would prove nothing, so that is a
    // failure in itself.
    if (fire.buffers == 0) c.result.Fail("the audio thread finished no buffer");
    c.result.Figure(Count(fire.buffers, "buffers"));
    if (params) c.result.Figure(Count(writes, "put_ writes"));
    c.result.Figure(dispatch.available() ? Count(dispatchWrites, "IDispatch writes")
                                         : "no IDispatch writes (no type library)");
    c.result.Figure(Count(loads, "state loads and saves"));
    c.result.Figure(Count(formats, "formats set"));
    c.result.Figure(Count(calls, "waits, queries and reads"));
    if (params)
        c.result.Figure(Format("bound 3 x |OutGain| = %g", static_cast<double>(bound.Limit())));
    else
        c.result.Figure("no IDistortionParams: output not bounded");
}

// ---- fire-states ----------------------------------------------------------------------------

// Records that differ from each other in every word, so that a state torn between any two of
// them shows.
std::vector<std::vector<unsigned char>> DistinctRecords(Random& random, size_t size, int count) {
    std::vector<std::vector<unsigned char>> records;
    for (int i = 0; i < count; ++i) {
        std::vector<unsigned char> record = HostileRecord(random, size);
        // Works word by word; the last word is shorter when the size is no multiple of 4. A size
        // of 10 gives words at 0, 4 and 8 of 4, 4 and 2 bytes.
        for (size_t at = 0; at < size; at += 4) {
            const size_t n = std::min<size_t>(4, size - at);
            // Redraws the word while an earlier record has the same one at this place. The tries
            // are limited so that a short last word with few possible values can't keep the loop
            // going forever.
            for (int tries = 0; tries < 64; ++tries) {
                bool clash = false;
                for (const auto& other : records)
                    clash = clash || std::memcmp(&other[at], &record[at], n) == 0;
                if (!clash) break;
                const std::uint32_t word = random();
                std::memcpy(&record[at], &word, n);
            }
        }
        records.push_back(record);
    }
    return records;
}

void FireStatesCheck(CheckContext& c) {
    Fire fire(c);
    if (!fire.effect) return c.result.Fail("no effect from the class factory");
    Random random(c.seed);
    const long size = fire.stateSize;
    if (size <= 0 || size > (1 << 20)) return c.result.Fail(Format("GetStateSize gave %ld", size));
    const auto records = DistinctRecords(random, static_cast<size_t>(size), 16);
    // Loaded before any thread starts, so that a save made before the first loader gets its turn
    // already equals a record. Otherwise the effect's initial state would be reported as torn.
    fire.effect->LoadState(records[0].data(), size);

    std::atomic<long> loads{0}, saves{0};
    Crew crew;
    // No bound is passed: the records hold arbitrary gains, and fire.outputs collects torn states
    // in this check, not samples.
    crew.Start("the audio thread", AudioThread{fire, Random(c.seed + 1), nullptr});
    // Two loaders, so that loads overlap each other as well as the saver and the audio thread.
    for (int w = 0; w < 2; ++w) {
        crew.Start("a state loader",
                   [&fire, &records, &loads, size, r = Random(c.seed + 10 + w)]() mutable {
                       Doing("LoadState");
                       while (!fire.stop.load(std::memory_order_relaxed)) {
                           fire.effect->LoadState(records[r() % records.size()].data(), size);
                           loads.fetch_add(1, std::memory_order_relaxed);
                       }
                   });
    }
    crew.Start("a state saver", [&fire, &records, &saves, size] {
        const GuardedBlock saved[] = {
            {static_cast<size_t>(size), "state destination", Placement::EndsAtGuard},
            {static_cast<size_t>(size), "state destination", Placement::StartsAtGuard}};
        Doing("SaveState");
        while (!fire.stop.load(std::memory_order_relaxed)) {
            auto* bytes = static_cast<unsigned char*>(
                saved[saves.load(std::memory_order_relaxed) & 1].data());
            fire.effect->SaveState(bytes, size);
            const long save = saves.fetch_add(1, std::memory_order_relaxed);
            bool whole = false;
            // Any of the 16 records will do, because the loaders race and the saver can't know
            // which load came last. Only a mixture, or bytes from nowhere, fails.
            for (const auto& record : records)
                whole = whole || std::memcmp(record.data(), bytes, record.size()) == 0;
            if (whole) continue;
            // Which record each word came from says how the copy tore.
            std::string words;
            for (long at = 0; at < size; at += 4) {
                // Records differ at every word, so the first match names the source. A result of
                // 3,3,7,7 means the first two words came from record 3 and the rest from record 7;
                // a question mark is a word found in no record.
                int from = -1;
                for (size_t k = 0; k < records.size() && from < 0; ++k)
                    if (std::memcmp(&records[k][at], bytes + at, std::min<long>(4, size - at)) == 0)
                        from = static_cast<int>(k);
                words += from < 0 ? std::string("?") : Format("%d", from);
                if (at + 4 < size) words += ",";
            }
            fire.outputs.Add(
                Format("save %ld mixes records word by word (%s)", save, words.c_str()));
        }
    });
    fire.Run(crew);
    fire.outputs.Report(c.result, "saved states that equal no record loaded");
    c.result.Figure(Count(saves, "states saved") + " while " +
                    Count(loads, "records of 16 were loaded") + " and " +
                    Count(fire.buffers, "buffers processed"));
}

// ---- fire-fields ----------------------------------------------------------------------------

void FireFieldsCheck(CheckContext& c) {
    Fire fire(c);
    if (!fire.effect) return c.result.Fail("no effect from the class factory");
    IDistortionParams* params = fire.params.get();
    if (!params) return c.result.Skip("the effect does not answer IDistortionParams");
    Random random(c.seed);

    // Six values a field, distinct from each other, a signalling NaN among them (but for the
    // finite OutGain); the effect starts from the first ones.
    constexpr int kValues = 6;
    // Filled before the threads start and only read afterwards, so writers, loader and reader
    // share it without a lock.
    std::uint32_t values[kParameterCount][kValues];
    for (int field = 0; field < kParameterCount; ++field) {
        for (int k = 0; k < kValues; ++k) {
            std::uint32_t bits;
            bool clash;
            // Draws again until the bits differ from the field's earlier values. The test for
            // OutGain comes first, so that field gets finite gains even at index 1, where the
            // others get their signalling NaN.
            do {
                bits = field == kOutGainIndex ? BitsOf(FiniteGain(random))
                       : k == 1               ? SignallingNan(random)
                                              : HostileBits(random);
                clash = false;
                for (int j = 0; j < k; ++j) clash = clash || values[field][j] == bits;
            } while (clash);
            values[field][k] = bits;
        }
        // Makes the effect's starting value one of the six, so that a read which comes before any
        // write is judged correctly.
        PutParameter(params, field, values[field][0]);
    }
    // Compares bit patterns, not floats, so that a NaN matches itself and the two zeros stay
    // distinct.
    auto written = [&](int field, std::uint32_t bits) {
        for (int k = 0; k < kValues; ++k)
            if (values[field][k] == bits) return true;
        return false;
    };
    // The signalling NaN written to the field that `bits` is the quiet form of, or 0. A float
    // loaded onto the x87 and stored back comes out quiet: a put_ that stores through the x87
    // changes the value it was given.
    auto quietedFrom = [&](int field, std::uint32_t bits) -> std::uint32_t {
        // For example 0x7FA00001 with its quiet bit set is 0x7FE00001. Returning 0 for no match is
        // unambiguous, because 0 is not a signalling NaN.
        for (int k = 0; k < kValues; ++k)
            if (IsSignallingNan(values[field][k]) && (values[field][k] | kQuietBit) == bits)
                return values[field][k];
        return 0;
    };
    // Kept apart from fire.outputs so that each kind is counted and shows its own first example; a
    // flood of quieted NaNs can't hide a value that came from nowhere.
    Findings quieted;
    // What a field saved or read holds, when it is not a value written to it.
    auto judge = [&](bool saved, long read, int field, std::uint32_t bits) {
        // Comes first, so a pattern that is itself one of the field's six values passes even if it
        // is also the quiet form of another.
        if (written(field, bits)) return;
        const std::string held =
            Format(saved ? "save %ld: %s is 0x%08lx" : "read %ld: get_%s gave 0x%08lx", read,
                   ParameterName(field), static_cast<unsigned long>(bits));
        if (const std::uint32_t nan = quietedFrom(field, bits))
            quieted.Add(held +
                        Format(", the signalling NaN 0x%08lx written to it came back quieted",
                               static_cast<unsigned long>(nan)));
        else
            fire.outputs.Add(held + ", a value never written to it");
    };
    // With a reference, the record holds IDistortionParams' fields in order, four bytes each, so
    // records of those values can be loaded alongside, and saved states read field by field.
    constexpr long kFieldsSize = sizeof(std::uint32_t) * kParameterCount;
    // All three must hold before raw records are exchanged with the effect, because the loader and
    // reader use arrays of exactly kParameterCount words as the state. Otherwise only put_, get_
    // and IDispatch are exercised.
    const bool records =
        c.reference && fire.stateSize == c.reference->StateSize() && fire.stateSize == kFieldsSize;

    std::atomic<long> writes{0}, dispatchWrites{0}, loads{0}, reads{0};
    Crew crew;
    crew.Start("the audio thread", AudioThread{fire, Random(c.seed + 1), nullptr});
    for (int w = 0; w < 2; ++w) {
        crew.Start("a put_ writer", [&, r = Random(c.seed + 10 + w)]() mutable {
            Doing("a put_ write");
            while (!fire.stop.load(std::memory_order_relaxed)) {
                const int field = static_cast<int>(r() % kParameterCount);
                // Any of the six values may be overwritten by another thread at once, so the
                // reader accepts all six and does not ask which was last.
                PutParameter(params, field, values[field][r() % kValues]);
                writes.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    DispatchParams dispatch(params);
    if (dispatch.available()) {
        crew.Start("an IDispatch writer", [&, r = Random(c.seed + 20)]() mutable {
            Doing("an IDispatch::Invoke write");
            while (!fire.stop.load(std::memory_order_relaxed)) {
                const int field = static_cast<int>(r() % kParameterCount);
                dispatch.Put(field, values[field][r() % kValues]);
                dispatchWrites.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    if (records) {
        crew.Start("a state loader", [&, r = Random(c.seed + 30)]() mutable {
            Doing("LoadState");
            std::uint32_t loaded[kParameterCount];
            while (!fire.stop.load(std::memory_order_relaxed)) {
                // Each field is picked independently, so a record is a mixture from the start.
                // That suits this check, which judges single fields; whether a load stays whole is
                // the matter of fire-states.
                for (int field = 0; field < kParameterCount; ++field)
                    loaded[field] = values[field][r() % kValues];
                fire.effect->LoadState(loaded, sizeof loaded);
                loads.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    crew.Start("a reader", [&, r = Random(c.seed + 40)]() mutable {
        std::uint32_t saved[kParameterCount];
        while (!fire.stop.load(std::memory_order_relaxed)) {
            // Counted before the read, so the number is already there for the findings; all fields
            // of one saved state share it.
            const long read = reads.fetch_add(1, std::memory_order_relaxed);
            // With records, about half the rounds save a whole state and judge every field of it;
            // the others read one field through its getter. Without them, every round is a getter
            // read.
            if (records && (r() & 1)) {
                Doing("SaveState");
                fire.effect->SaveState(saved, sizeof saved);
                for (int field = 0; field < kParameterCount; ++field)
                    judge(true, read, field, saved[field]);
            } else {
                Doing("a get_ read");
                const int field = static_cast<int>(r() % kParameterCount);
                std::uint32_t value;
                GetParameter(params, field, &value);
                judge(false, read, field, value);
            }
        }
    });
    fire.Run(crew);
    fire.outputs.Report(c.result, "fields that hold no value written to them");
    // Either report fails the check, so a NaN that comes back quieted counts as a failure and not
    // merely as a note.
    quieted.Report(c.result, "fields that hold a signalling NaN written to them quieted");
    c.result.Figure(Count(reads, "reads and saves"));
    c.result.Figure(Count(writes, "put_ writes"));
    c.result.Figure(dispatch.available() ? Count(dispatchWrites, "IDispatch writes")
                                         : "no IDispatch writes (no type library)");
    if (records) c.result.Figure(Count(loads, "records loaded"));
    c.result.Figure(Count(fire.buffers, "buffers"));
}

}  // namespace vemra::validate
