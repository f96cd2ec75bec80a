// formats: a table of stream headers, valid and invalid, against CheckFormat; then SetFormat of
// each (refused ones included) and Process. Header and sample buffer are each handed over
// twice, once ending on a guard page and once starting right after one, so that reading or
// writing one byte outside either, before or after, faults. With a reference, the answers and
// samples are checked exactly: CheckFormat's against the reference's, SetFormat's for 1, the
// samples against its model.
#include <algorithm>
#include <cstring>

#include "GuardedMemory.h"
#include "RandomValues.h"
#include "Validation.h"

namespace vemra::validate {

namespace {

struct FormatRow {
    WORD tag;
    WORD channels;
    DWORD rate;
    WORD bits;
    WORD extension;  // cbSize: the bytes that follow the header
    bool oddFields;  // nAvgBytesPerSec and nBlockAlign that do not fit the rest
};

const FormatRow kRows[] = {
    {3, 2, 44100, 32, 0, false},
    {3, 1, 48000, 32, 0, false},
    {3, 2, 44001, 32, 0, false},
    {3, 1, 192000, 32, 0, false},
    {3, 2, 0xFFFFFFFFu, 32, 0, false},
    {3, 2, 48000, 32, 0, true},
    {3, 2, 48000, 32, 22, false},
    {3, 2, 44000, 32, 0, false},
    {3, 1, 22050, 32, 0, false},
    {3, 2, 0, 32, 0, false},
    {3, 0, 48000, 32, 0, false},
    {3, 3, 48000, 32, 0, false},
    {3, 65535, 48000, 32, 0, false},
    {1, 2, 48000, 32, 0, false},
    {1, 2, 48000, 16, 0, false},
    {3, 2, 48000, 64, 0, false},
    {3, 2, 48000, 0, 0, false},
    {0xFFFE, 2, 48000, 32, 22, false},
    {0, 0, 0, 0, 0, false},
};

std::string Describe(const FormatRow& row) {
    return Format("tag %u, %u ch, %lu Hz, %u bits%s%s", row.tag, row.channels,
                  static_cast<unsigned long>(row.rate), row.bits,
                  row.extension ? Format(", %u extension bytes", row.extension).c_str() : "",
                  row.oddFields ? ", odd block fields" : "");
}

// The header in guarded memory, its last byte (or its extension's) the last of its page, or its
// first byte the first of one.
class GuardedHeader {
public:
    GuardedHeader(const FormatRow& row, Placement placement)
        : block_(18 + row.extension, "format header", placement) {
        auto* bytes = static_cast<unsigned char*>(block_.data());
        std::memset(bytes, 0, block_.size());
        WAVEFORMATEX header{};
        header.wFormatTag = row.tag;
        header.nChannels = row.channels;
        header.nSamplesPerSec = row.rate;
        header.wBitsPerSample = row.bits;
        header.nBlockAlign = static_cast<WORD>(row.oddFields ? 3 : row.channels * row.bits / 8);
        header.nAvgBytesPerSec = row.oddFields ? 7 : row.rate * header.nBlockAlign;
        header.cbSize = row.extension;
        std::memcpy(bytes, &header, 18);
    }
    const WAVEFORMATEX* get() const { return static_cast<const WAVEFORMATEX*>(block_.data()); }

private:
    GuardedBlock block_;
};

}  // namespace

void FormatsCheck(CheckContext& c) {
    Random random(c.seed);
    const Reference* reference = c.reference;
    long answers = 0, buffers = 0, compared = 0;

    // Before any SetFormat, a buffer must come through without a fault (with a reference, as it
    // was: there is no rate to filter at).
    {
        ComRef<IInPlaceEffect> effect = c.target.NewEffect();
        if (!effect) return c.result.Fail("no effect from the class factory");
        for (const Placement placement : kPlacements) {
            GuardedBlock buffer(2 * 64 * sizeof(float), "sample buffer", placement);
            FillSignal(random, buffer.floats(), 128);
            std::vector<float> before(buffer.floats(), buffer.floats() + 128);
            Doing("Process before any SetFormat");
            effect->Process(buffer.floats(), 64);
            ++buffers;
            if (reference && std::memcmp(before.data(), buffer.data(), buffer.size()) != 0)
                c.result.Fail("Process before any SetFormat changed the buffer");
        }
    }

    const std::int32_t frameCounts[] = {1, 3, 64, 777};
    for (const FormatRow& row : kRows) {
        ComRef<IInPlaceEffect> effect = c.target.NewEffect();
        if (!effect) return c.result.Fail("no effect from the class factory");
        // The same answer wherever the header lies; SetFormat through the second place last.
        const GuardedHeader headers[] = {{row, Placement::EndsAtGuard},
                                         {row, Placement::StartsAtGuard}};
        for (const GuardedHeader& header : headers) {
            Doing("CheckFormat");
            const LONG answer = effect->CheckFormat(header.get());
            const LONG again = effect->CheckFormat(header.get());
            answers += 2;
            if (answer != again || (answer != 0 && answer != 1))
                c.result.Fail(Format("CheckFormat(%s) gave %ld, then %ld", Describe(row).c_str(),
                                     static_cast<long>(answer), static_cast<long>(again)));
            else if (reference && answer != reference->FormatAnswer(*header.get()))
                c.result.Fail(Format("CheckFormat(%s) gave %ld, expected %ld",
                                     Describe(row).c_str(), static_cast<long>(answer),
                                     static_cast<long>(reference->FormatAnswer(*header.get()))));

            Doing("SetFormat");
            const LONG set = effect->SetFormat(header.get());
            if (reference && set != 1)
                c.result.Fail(Format("SetFormat(%s) gave %ld, expected 1", Describe(row).c_str(),
                                     static_cast<long>(set)));
        }
        const GuardedHeader& header = headers[1];

        // A host hands over frames of its channel count; VemraKalidor reads one float a frame in
        // mono and two otherwise, so the buffer is never smaller than two a frame.
        const size_t perFrame = row.channels == 1 ? 1 : std::max<size_t>(row.channels, 2);
        const std::unique_ptr<EffectModel> model = reference ? reference->NewModel() : nullptr;
        if (model) model->SetFormat(*header.get());
        for (std::int32_t frames : frameCounts) {
            frames = static_cast<std::int32_t>(
                std::min<size_t>(static_cast<size_t>(frames), (1u << 18) / perFrame));
            const size_t count = perFrame * static_cast<size_t>(frames);
            const std::string doing = Format("Process of %ld frames after SetFormat(%s)",
                                             static_cast<long>(frames), Describe(row).c_str());
            for (const Placement placement : kPlacements) {
                GuardedBlock buffer(count * sizeof(float), "sample buffer", placement);
                FillSignal(random, buffer.floats(), count);
                std::vector<float> expected(buffer.floats(), buffer.floats() + count);
                Doing(doing.c_str());
                effect->Process(buffer.floats(), frames);
                ++buffers;
                if (!model) continue;
                model->Process(expected.data(), frames);
                ++compared;
                for (size_t i = 0; i < count; ++i) {
                    if (BitsOf(expected[i]) != BitsOf(buffer.floats()[i])) {
                        c.result.Fail(
                            Format("%s, %ld frames: sample %lu is 0x%08lx, the core gives 0x%08lx",
                                   Describe(row).c_str(), static_cast<long>(frames),
                                   static_cast<unsigned long>(i),
                                   static_cast<unsigned long>(BitsOf(buffer.floats()[i])),
                                   static_cast<unsigned long>(BitsOf(expected[i]))));
                        break;
                    }
                }
            }
        }
    }
    c.result.Figure(Format(
        "%lu headers, %ld CheckFormat answers, %ld guarded buffers (each at both guard pages)",
        static_cast<unsigned long>(sizeof kRows / sizeof kRows[0]), answers, buffers));
    if (reference) c.result.Figure(Format("%ld equal to the portable core", compared));
}

}  // namespace vemra::validate
