/*
 * Drains the source in one pass, chunk by chunk, keeping only running totals, so memory use does
 * not grow with its length; peak and RMS pool all channels.
 */
#include "Stats.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "Interrupt.h"

namespace vemra::render {

namespace {

std::string Decibels(double linear) {
    // The negated test sends NaN here along with zero, which has no finite logarithm; 0.5 goes on
    // to give -6.02 dBFS.
    if (!(linear > 0.0)) return "-inf dBFS";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f dBFS", 20.0 * std::log10(linear));
    return text;
}

}  // namespace

std::string StatsLine(SoundSource& source) {
    constexpr std::int64_t kChunk = 1 << 16;
    std::vector<float> buffer(std::size_t(kChunk) * source.channels());
    double peak = 0.0;
    double sumOfSquares = 0.0;
    std::int64_t counted = 0;
    std::int64_t nonFinite = 0;
    std::int64_t frames = 0;
    while (const std::int64_t n = source.Read(buffer.data(), kChunk)) {
        ThrowIfInterrupted();
        for (std::int64_t i = 0; i < n * source.channels(); ++i) {
            const double v = buffer[std::size_t(i)];
            if (!std::isfinite(v)) {
                ++nonFinite;
                continue;
            }
            peak = std::max(peak, std::fabs(v));
            sumOfSquares += v * v;
            ++counted;
        }
        frames += n;
    }
    // Divides by finite samples, not frames; with none, RMS is 0 and prints as -inf dBFS.
    const double rms = counted ? std::sqrt(sumOfSquares / double(counted)) : 0.0;

    char text[512];
    std::snprintf(text, sizeof text, "%s: peak %.6f (%s), RMS %.6f (%s), %d ch, %d Hz, %.3f s",
                  source.name().c_str(), peak, Decibels(peak).c_str(), rms, Decibels(rms).c_str(),
                  source.channels(), source.sampleRate(), double(frames) / source.sampleRate());
    std::string line = text;
    // Added outside the fixed buffer, so a name long enough to cut the text short cannot push this
    // count out.
    if (nonFinite) line += ", " + std::to_string(nonFinite) + " samples not finite";
    return line;
}

}  // namespace vemra::render
