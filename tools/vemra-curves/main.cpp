// vemra-curves: the numbers behind the README's pictures, computed by the processing core
// itself, as columns for a plotting program.
//   vemra-curves response FREQUENCY QWIDTH   Hz, then the low, band and high parts' gain in dB
//   vemra-curves shape                       v, then S(v, k) for exponents 1, 2, 7 and 30
// The responses are the effect's own: a small impulse through the core with one band's
// gain at 1, the others at 0 and exponent 1 (where the curve is the identity), read off by a
// discrete Fourier transform at log-spaced frequencies.
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "StreamSession.h"
#include "PlainKernel.h"  // Shape
#include "StreamFormat.h"

namespace {

using namespace vemra;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kLength = 1 << 16;  // long enough for the slowest decay shown
constexpr float kImpulse = 1e-3f;         // small: no band reaches the clip

std::vector<float> BandImpulseResponse(float frequency, float qWidth, int band) {
    EffectState params = DefaultEffectState();
    params.Frequency = frequency;
    params.QWidth = qWidth;
    float* gains = &params.LowGain;
    for (int b = 0; b < 3; ++b) gains[b] = b == band ? 1.0f : 0.0f;
    std::vector<float> samples(kLength, 0.0f);
    samples[0] = kImpulse;
    FilterState filter{};
    StreamSession().Process(params, FloatStreamFormat(1, kRate), filter, samples.data(),
                            std::int32_t(samples.size()));
    return samples;
}

double GainDb(const std::vector<float>& response, double hz) {
    const double step = 2 * M_PI * hz / kRate;
    std::complex<double> sum = 0;
    for (std::size_t n = 0; n < response.size(); ++n)
        sum += double(response[n]) * std::polar(1.0, -step * double(n));
    return 20 * std::log10(std::max(std::abs(sum) / kImpulse, 1e-12));
}

int Response(float frequency, float qWidth) {
    std::vector<float> responses[3];
    for (int band = 0; band < 3; ++band)
        responses[band] = BandImpulseResponse(frequency, qWidth, band);
    std::printf("# Frequency %g Hz, QWidth %g, %u Hz: Hz, low dB, band dB, high dB\n",
                double(frequency), double(qWidth), kRate);
    for (int i = 0; i <= 240; ++i) {
        const double hz = 20 * std::pow(1000.0, i / 240.0);  // 20 Hz to 20 kHz
        std::printf("%.3f %.4f %.4f %.4f\n", hz, GainDb(responses[0], hz), GainDb(responses[1], hz),
                    GainDb(responses[2], hz));
    }
    return 0;
}

int Shapes() {
    std::printf("# v, S(v, 1), S(v, 2), S(v, 7), S(v, 30)\n");
    for (int i = -600; i <= 600; ++i) {
        const float v = float(i) / 400;
        std::printf("%.4f %.6f %.6f %.6f %.6f\n", double(v), Shape(v, 1), Shape(v, 2), Shape(v, 7),
                    Shape(v, 30));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "response")
        return Response(std::strtof(argv[2], nullptr), std::strtof(argv[3], nullptr));
    if (argc == 2 && std::string_view(argv[1]) == "shape") return Shapes();
    std::fprintf(stderr, "usage: vemra-curves response FREQUENCY QWIDTH | vemra-curves shape\n");
    return 2;
}
