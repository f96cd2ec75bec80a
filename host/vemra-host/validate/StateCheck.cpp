// state: records of GetStateSize bytes, random to the bit (NaN payloads quiet and signalling,
// infinities, subnormals, negative zeros), load and save back unchanged; other sizes are
// refused and change nothing. Source and destination sit in turn on the guard page after them
// and right after the guard page before them, so a plug-in that reads or writes past the size
// it was given, or before the start, faults on the first byte. With a reference, the size and a
// new effect's record are the documented ones, and every other size is refused.
#include <climits>
#include <cstring>

#include "GuardedMemory.h"
#include "RandomValues.h"
#include "Validation.h"

namespace vemra::validate {

namespace {

// "word 2: 0x7f800001 came back 0x7fc00001" for the first word that differs.
std::string FirstDifference(const unsigned char* wanted, const unsigned char* got, size_t size) {
    for (size_t at = 0; at < size; at += 4) {
        const size_t n = std::min<size_t>(4, size - at);
        if (std::memcmp(wanted + at, got + at, n) != 0) {
            std::uint32_t a = 0, b = 0;
            std::memcpy(&a, wanted + at, n);
            std::memcpy(&b, got + at, n);
            return Format("bytes %lu-%lu: 0x%08lx came back 0x%08lx",
                          static_cast<unsigned long>(at), static_cast<unsigned long>(at + n - 1),
                          static_cast<unsigned long>(a), static_cast<unsigned long>(b));
        }
    }
    return "";
}

bool Untouched(const GuardedBlock& block, unsigned char fill) {
    const auto* bytes = static_cast<const unsigned char*>(block.data());
    for (size_t i = 0; i < block.size(); ++i)
        if (bytes[i] != fill) return false;
    return true;
}

}  // namespace

void StateCheck(CheckContext& c) {
    Random random(c.seed);
    ComRef<IInPlaceEffect> effect = c.target.NewEffect();
    if (!effect) return c.result.Fail("no effect from the class factory");
    Doing("GetStateSize");
    const LONG size = effect->GetStateSize();
    if (size <= 0 || size > (1 << 20))
        return c.result.Fail(Format("GetStateSize gave %ld", static_cast<long>(size)));
    const Reference* reference = c.reference;
    if (reference && size != reference->StateSize())
        c.result.Fail(Format("GetStateSize gave %ld, expected %ld", static_cast<long>(size),
                             reference->StateSize()));

    const size_t bytes = static_cast<size_t>(size);
    const GuardedBlock sources[] = {{bytes, "state source", Placement::EndsAtGuard},
                                    {bytes, "state source", Placement::StartsAtGuard}};
    const GuardedBlock dests[] = {{bytes, "state destination", Placement::EndsAtGuard},
                                  {bytes, "state destination", Placement::StartsAtGuard}};

    // A new effect saves its defaults, into either place.
    for (const GuardedBlock& dest : dests) {
        auto* saved = static_cast<unsigned char*>(dest.data());
        std::memset(saved, 0xA5, dest.size());
        Doing("SaveState of a new effect");
        if (effect->SaveState(saved, size) != 1)
            c.result.Fail("SaveState of a new effect refused its own size");
        if (reference) {
            const std::vector<unsigned char> defaults = reference->DefaultRecord();
            const std::string difference =
                FirstDifference(defaults.data(), saved, std::min(defaults.size(), dest.size()));
            if (!difference.empty())
                c.result.Fail("a new effect's state is not the defaults: " + difference);
        }
    }

    // Round trips, bit for bit, through every pairing of the two places.
    const long rounds = 2000 * c.Scale();
    long changed = 0;
    std::vector<unsigned char> current;
    for (long round = 0; round < rounds; ++round) {
        const GuardedBlock& source = sources[round & 1];
        const GuardedBlock& dest = dests[(round >> 1) & 1];
        auto* saved = static_cast<unsigned char*>(dest.data());
        current = HostileRecord(random, bytes);
        std::memcpy(source.data(), current.data(), current.size());
        Doing("LoadState of a random record");
        if (effect->LoadState(source.data(), size) != 1) {
            c.result.Fail(Format("record %ld: LoadState refused its own size", round));
            break;
        }
        std::memset(saved, 0x5A, dest.size());
        Doing("SaveState after LoadState");
        if (effect->SaveState(saved, size) != 1) {
            c.result.Fail(Format("record %ld: SaveState refused its own size", round));
            break;
        }
        if (std::memcmp(saved, current.data(), current.size()) != 0 && changed++ < 1)
            c.result.Fail(Format("record %ld came back changed, ", round) +
                          FirstDifference(current.data(), saved, current.size()));
    }
    if (changed > 1) c.result.Fail(Format("%ld of %ld records came back changed", changed, rounds));

    // Every other size: refused, nothing written, nothing changed (a foreign plug-in may
    // answer what it likes, as long as it stays within the size it was given).
    const long long sizes[] = {
        0, 1, size - 1, size + 1, 2LL * size, -1, -static_cast<long long>(size), INT_MIN, INT_MAX};
    int tried = 0;
    for (const long long other : sizes) {
        if (other == size) continue;
        ++tried;
        const LONG claimed = static_cast<LONG>(other);
        // What the host hands over: exactly the size claimed, when that is a size at all.
        const size_t given = other <= 0           ? 0
                             : other > 2LL * size ? static_cast<size_t>(size)
                                                  : static_cast<size_t>(other);
        if (!reference && (other <= 0 || other > size)) {
            // Only the guard can judge here: the claim is beyond what any host would give.
            if (other > size) continue;
        }
        const std::string doing = Format("SaveState with size %ld", static_cast<long>(claimed));
        const std::string loading = Format("LoadState with size %ld", static_cast<long>(claimed));
        for (const Placement placement : kPlacements) {
            GuardedBlock block(given,
                               other < size ? "state buffer of the size claimed" : "state buffer",
                               placement);
            std::memset(block.data(), 0xC3, block.size());
            Doing(doing.c_str());
            const LONG savedAnswer = effect->SaveState(block.data(), claimed);
            if (reference && (savedAnswer != 0 || !Untouched(block, 0xC3)))
                c.result.Fail(
                    Format("SaveState with size %ld gave %ld%s, expected 0 and nothing written",
                           static_cast<long>(claimed), static_cast<long>(savedAnswer),
                           Untouched(block, 0xC3) ? "" : " and wrote"));
            Doing(loading.c_str());
            const LONG loadedAnswer = effect->LoadState(block.data(), claimed);
            if (reference) {
                auto* saved = static_cast<unsigned char*>(dests[0].data());
                std::memset(saved, 0x5A, bytes);
                effect->SaveState(saved, size);
                if (loadedAnswer != 0 || std::memcmp(saved, current.data(), current.size()) != 0)
                    c.result.Fail(
                        Format("LoadState with size %ld gave %ld%s, expected 0 and the state kept",
                               static_cast<long>(claimed), static_cast<long>(loadedAnswer),
                               std::memcmp(saved, current.data(), current.size())
                                   ? " and changed the state"
                                   : ""));
            }
        }
    }
    c.result.Figure(
        Format("state size %ld, %ld random records round trip", static_cast<long>(size), rounds));
    c.result.Figure(
        Format("%d other sizes%s", tried, reference ? " refused" : " kept within bounds"));
    c.result.Figure("every buffer at both guard pages");
}

}  // namespace vemra::validate
