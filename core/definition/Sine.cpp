#include "Sine.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "DoubleDouble.h"

namespace vemra {

namespace {

// 2/pi in binary, 1280 bits: word k holds bits 32k + 1 to 32k + 32 after the point, the first of
// them in its top bit. Enough for every finite double: the largest needs bits up to about 1170.
constexpr std::uint32_t kTwoOverPi[40] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041, 0xFE5163AB, 0xDEBBC561,
    0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C, 0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484,
    0xE99C7026, 0xB45F7E41, 0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D, 0x7527BAC7, 0xEBE5F17B,
    0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08, 0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D,
};

// The 32 bits of 2/pi from bit `first` (1-based) on.
std::uint32_t TwoOverPiBits(int first) {
    const int word = (first - 1) / 32;
    const int shift = (first - 1) % 32;
    if (shift == 0) return kTwoOverPi[word];
    return (kTwoOverPi[word] << shift) | (kTwoOverPi[word + 1] >> (32 - shift));
}

double PowerOfTwo(int k) {  // k within the normal range
    const std::uint64_t bits = std::uint64_t(1023 + k) << 52;
    double p;
    std::memcpy(&p, &bits, sizeof p);
    return p;
}

constexpr double kQuarterPi = 0x1.921fb54442d18p-1;
// pi/2 as a double and the double nearest what that leaves out.
constexpr double kHalfPi = 0x1.921fb54442d18p0;
constexpr double kHalfPiRest = 0x1.1a62633145c07p-54;

}  // namespace

// |x| = m 2^e, m a 53-bit integer. x 2/pi = m 2^e sum b_i 2^-i over the bits b_i of 2/pi; the
// bits with i <= e - 2 give whole multiples of 4 quadrants, a whole turn, and are left out. The
// next 192 bits times m, an exact integer product, give the quadrant (its ones and twos bits)
// and the fraction within it; the bits after those move the fraction by less than 2^-137 of a
// quadrant, while no double lies closer than about 2^-62 quadrants to a multiple of pi/2. The
// fraction, taken to the nearest quadrant and so within half of one, is r / (pi/2), and r goes
// on as a double-double to the platform's sine and cosine, which need no reduction for
// |r| <= pi/4.
double ReducedSine(double x) {
    const double magnitude = std::fabs(x);
    if (!(magnitude > kQuarterPi) || !std::isfinite(x)) return std::sin(x);

    std::uint64_t bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const std::uint64_t m = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
    const int e = int(bits >> 52) - 1075;
    const int first = e - 1 > 1 ? e - 1 : 1;

    // The window of 2/pi as six words, most significant first, and m as two.
    std::uint32_t window[6];
    for (int i = 0; i < 6; ++i) window[i] = TwoOverPiBits(first + 32 * i);
    const std::uint64_t mWords[2] = {m & 0xFFFFFFFFu, m >> 32};

    // product = m window, least significant word first.
    std::uint32_t product[8] = {};
    for (int j = 0; j < 2; ++j) {
        std::uint64_t carry = 0;
        for (int i = 0; i < 6; ++i) {
            const int at = i + j;
            const std::uint64_t sum =
                std::uint64_t(window[5 - i]) * mWords[j] + product[at] + carry;
            product[at] = std::uint32_t(sum);
            carry = sum >> 32;
        }
        for (int at = 6 + j; carry != 0 && at < 8; ++at) {
            const std::uint64_t sum = std::uint64_t(product[at]) + carry;
            product[at] = std::uint32_t(sum);
            carry = sum >> 32;
        }
    }

    // x 2/pi = product 2^-point, up to whole turns: bits `point` and `point` + 1 count
    // quadrants, the bits below are the fraction.
    const int point = first + 191 - e;  // 190 to 245
    const auto bit = [&](int i) { return i < 256 ? (product[i / 32] >> (i % 32)) & 1u : 0u; };
    unsigned quadrant = bit(point) | (bit(point + 1) << 1);
    for (int i = 0; i < 8; ++i) {  // keep the fraction alone
        if (32 * i >= point) {
            product[i] = 0;
        } else if (32 * (i + 1) > point) {
            product[i] &= (std::uint32_t(1) << (point - 32 * i)) - 1;
        }
    }
    // A fraction of a half or more belongs to the next quadrant, as minus what it lacks.
    const bool negative = bit(point - 1) != 0;
    if (negative) {
        quadrant = (quadrant + 1) & 3;
        std::uint64_t carry = 1;  // two's complement within `point` bits
        for (int i = 0; 32 * i < point; ++i) {
            const std::uint64_t sum = std::uint64_t(~product[i]) + carry;
            product[i] = std::uint32_t(sum);
            carry = sum >> 32;
        }
        const int top = (point - 1) / 32;
        if (32 * (top + 1) > point) product[top] &= (std::uint32_t(1) << (point - 32 * top)) - 1;
    }

    // The fraction as a double-double, summed from its least significant word up; each word
    // times its power of two is exact.
    DoubleDouble fraction{0, 0};
    for (int i = 0; 32 * i < point; ++i) {
        const DoubleDouble sum =
            TwoSum(fraction.hi, double(product[i]) * PowerOfTwo(32 * i - point));
        fraction = {sum.hi, fraction.lo + sum.lo};
    }
    fraction = TwoSum(fraction.hi, fraction.lo);

    // r = fraction pi/2.
    const DoubleDouble head = TwoProduct(fraction.hi, kHalfPi);
    DoubleDouble r = TwoSum(head.hi, head.lo + (fraction.hi * kHalfPiRest + fraction.lo * kHalfPi));
    if (negative) r = {-r.hi, -r.lo};

    // sin(r.hi + r.lo) and cos(r.hi + r.lo) to first order in r.lo, which is below 2^-53 |r.hi|.
    const double s = std::sin(r.hi);
    const double c = std::cos(r.hi);
    double sine;
    switch (quadrant) {
    case 0:
        sine = s + c * r.lo;
        break;
    case 1:
        sine = c - s * r.lo;
        break;
    case 2:
        sine = -(s + c * r.lo);
        break;
    default:
        sine = -(c - s * r.lo);
        break;
    }
    return x < 0 ? -sine : sine;
}

double Sine(double x) {
#if defined(__MINGW32__)
    return ReducedSine(x);
#else
    return std::sin(x);
#endif
}

}  // namespace vemra
