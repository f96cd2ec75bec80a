// The facts that make the fast kernel exact: our b^k stays within its proven bound, the
// platform's pow within the bound we assume for it, and pow is exact where we rely on it.
// The reference is long double (64-bit significand on x86), far finer than the bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "FastPow.h"
#include "CoreTestSupport.h"
#include "DoubleDouble.h"
#include "FusedPow.h"
#include "KernelPass.h"
#include "FixedFloatingPoint.h"
#include "MusicSignal.h"
#include "PlatformPow.h"

namespace vemra {
namespace {

typedef lanes::Types<2>::Doubles Pair;

// The bases the kernel meets: 1 - |v| for float v in (-1, 1), rounded as it rounds them, with
// many v near 0 and near +-1 (a multiple of four of them, for whole vectors).
std::vector<double> Bases() {
    std::vector<double> bases = {0x1p-24,
                                 0.25,
                                 0.5,
                                 0x1.6a09e667f3bccp-1,
                                 0x1.6a09e667f3bcdp-1,
                                 0x1.6a09e667f3bcep-1,
                                 0.75,
                                 1 - 0x1p-24,
                                 1 - 0x1p-53};
    test::SignalRandom random(7);
    for (int i = 0; i < 20000; ++i) {
        const float v = float(random.Uniform() * std::ldexp(1.0, -int(random.Next() % 30)));
        bases.push_back(1.0 - double(v));
        bases.push_back(1.0 - double(1.0f - v));  // near |v| = 1
    }
    // The kernel takes b = 0 and b = 1 apart.
    std::vector<double> inside;
    for (double b : bases)
        if (b > 0 && b < 1) inside.push_back(b);
    inside.resize(inside.size() / 4 * 4);
    return inside;
}

// b^k in long double, and how far off that may itself be (relative): exp(k ln b) has the
// error of k ln b in absolute terms, a few units of 2^-64 times |k ln b|.
long double Reference(double b, double k) {
    return std::exp((long double)k * std::log((long double)b));
}
double ReferenceError(double b, double k) { return 0x1p-58 * (1 + std::fabs(k * std::log2(b))); }

struct Excess {
    double worst = 0;  // largest error seen, as a fraction of the bound
    std::string where;
    void Note(double error, double bound, double b, double k) {
        if (error / bound > worst) {
            worst = error / bound;
            where = "b = " + std::to_string(b) + " (" + std::to_string(1 - b) +
                    " below 1), k = " + std::to_string(k);
        }
    }
};

// Our b^k over all of `bases` at once, in one of its two compiled forms.
struct PowerForms {
    const char* name;
    void (*whole)(const std::vector<double>& bases, int k, std::vector<double>& q);
    void (*any)(const std::vector<double>& bases, double k, std::vector<double>& q,
                std::vector<double>& y);
};

void BaselineWhole(const std::vector<double>& bases, int k, std::vector<double>& q) {
    for (std::size_t i = 0; i < bases.size(); i += 2) {
        const Pair power = fastpow::WholePower(Pair{bases[i], bases[i + 1]}, k);
        q[i] = power[0];
        q[i + 1] = power[1];
    }
}
void BaselineAny(const std::vector<double>& bases, double k, std::vector<double>& q,
                 std::vector<double>& y) {
    const double factor = fastpow::LogFactor(k);
    for (std::size_t i = 0; i < bases.size(); i += 2) {
        const Pair logTimes = fastpow::LogTimes(Pair{bases[i], bases[i + 1]}, k, factor);
        const Pair power = fastpow::Exp2(logTimes);
        for (int j = 0; j < 2; ++j) {
            y[i + j] = logTimes[j];
            q[i + j] = power[j];
        }
    }
}
void FusedWhole(const std::vector<double>& bases, int k, std::vector<double>& q) {
    test::FusedWholePower(bases.data(), bases.size(), k, q.data());
}
void FusedAny(const std::vector<double>& bases, double k, std::vector<double>& q,
              std::vector<double>& y) {
    test::FusedAnyPower(bases.data(), bases.size(), k, q.data(), y.data());
}

// The baseline form everywhere; the fused one where this CPU runs the AVX2 pass.
std::vector<PowerForms> Forms() {
    std::vector<PowerForms> forms = {{"baseline", BaselineWhole, BaselineAny}};
    if (CpuHasAvx2AndFma()) forms.push_back({"fused", FusedWhole, FusedAny});
    return forms;
}

TEST(PowBound, WholePowerWithinItsBound) {
    const std::vector<double> bases = Bases();
    std::vector<double> q(bases.size());
    for (const PowerForms& form : Forms()) {
        Excess excess;
        for (int k = 2; k <= 64; ++k) {
            form.whole(bases, k, q);
            for (std::size_t i = 0; i < bases.size(); ++i) {
                const double b = bases[i];
                const long double p = Reference(b, k);
                const double bound = (k - 1) * fastpow::kWholeRelativePerStep * double(p) +
                                     ReferenceError(b, k) * double(p) + 0x1p-1060;
                const double error = double(std::fabs((long double)q[i] - p));
                excess.Note(error, bound, b, k);
                ASSERT_LE(error, bound) << form.name << ", b = " << b << ", k = " << k << ": got "
                                        << q[i] << ", expected " << double(p);
            }
        }
        std::printf("whole powers, %s: at most %.3f of the bound (%s)\n", form.name, excess.worst,
                    excess.where.c_str());
    }
}

TEST(PowBound, AnyPowerWithinItsBound) {
    const std::vector<double> bases = Bases();
    std::vector<double> q(bases.size()), y(bases.size());
    const float exponents[] = {0.0625f, 0.1f,  0.5f, 0.7f,   1.5f, 2.5f, 3.3f, 7.25f,
                               29.9f,   64.5f, 65,   100.5f, 1000, 1e5f, 3e38f};
    for (const PowerForms& form : Forms()) {
        Excess excess;
        for (float kf : exponents) {
            const double k = kf;
            form.any(bases, k, q, y);
            for (std::size_t i = 0; i < bases.size(); ++i) {
                const double b = bases[i];
                const long double p = Reference(b, k);
                const double bound =
                    (fastpow::kAnyRelative + fastpow::kAnyPerLog2 * std::fabs(y[i])) * double(p) +
                    ReferenceError(b, k) * double(p) + fastpow::kAbsolute;
                const double error = double(std::fabs((long double)q[i] - p));
                excess.Note(error, bound, b, k);
                ASSERT_LE(error, bound) << form.name << ", b = " << b << ", k = " << k << ": got "
                                        << q[i] << ", expected " << double(p);
            }
        }
        std::printf("any powers, %s: at most %.3f of the bound (%s)\n", form.name, excess.worst,
                    excess.where.c_str());
    }
}

// The platform's pow for each (b, k), against references worked out beforehand (the long
// double reference itself would lose precision with the x87's).
struct PowCase {
    double b;
    float k;
    long double p;
};

// pow itself for every case, in the environment that the processing calls it in.
VEMRA_FIXED_FP_WORK void PlatformPows(const std::vector<PowCase>* cases,
                                      std::vector<double>* results) {
    for (const PowCase& c : *cases) results->push_back(std::pow(c.b, double(c.k)));
}

TEST(PowBound, PlatformPowWithinTheBoundWeAssume) {
    std::vector<PowCase> cases;
    for (float k :
         {2.0f, 3.0f, 7.0f, 30.0f, 64.0f, 65.0f, 0.0625f, 0.5f, 2.5f, 7.25f, 100.5f, 1e5f})
        for (double b : Bases()) cases.push_back(PowCase{b, k, Reference(b, k)});
    std::vector<double> results;
    results.reserve(cases.size());
    InFixedFloatingPoint(PlatformPows, &cases, &results);
    Excess excess;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const PowCase& c = cases[i];
        const PowErrorBound bound = PlatformPowBound(c.k);
        if (!bound.known) continue;  // nothing is assumed: every value goes to pow
        const double limit =
            (bound.relative + bound.perLog * std::fabs(c.k * std::log(c.b))) * double(c.p) +
            ReferenceError(c.b, c.k) * double(c.p) + 0x1p-1060;
        const double error = double(std::fabs((long double)results[i] - c.p));
        excess.Note(error, limit, c.b, c.k);
        ASSERT_LE(error, limit) << "pow(" << c.b << ", " << c.k << "): got " << results[i]
                                << ", expected " << double(c.p);
    }
    std::printf("platform pow: at most %.3f of the assumed bound (%s)\n", excess.worst,
                excess.where.c_str());
}

// Near 1, in units of 2^-53: the platform's pow within the ulps it states, and our series within
// its 2.01u, against 1 - b^k in double-double arithmetic (below). The bases are the silence
// tail's, b = 1 - v for float v from 2^-54 to 2^-20, as the kernel forms them; the exponents
// every whole one the editor gives (1 to 30) and fractional ones up to 64, where the kernel
// brackets near 1. VEMRA_POW_NEAR_ONE_CASES sets how many (by default 10^7; the README gives
// the command that runs 10^8).

// Sums and products of double-doubles, each renormalised.
DoubleDouble Renormal(double hi, double lo) {
    const double s = hi + lo;
    return {s, lo - (s - hi)};
}
DoubleDouble Add(DoubleDouble a, DoubleDouble b) {
    const DoubleDouble s = TwoSum(a.hi, b.hi);
    return Renormal(s.hi, s.lo + a.lo + b.lo);
}
DoubleDouble Times(DoubleDouble a, double b) {
    const DoubleDouble p = TwoProduct(a.hi, b);
    return Renormal(p.hi, p.lo + a.lo * b);
}
DoubleDouble Times(DoubleDouble a, DoubleDouble b) {
    const DoubleDouble p = TwoProduct(a.hi, b.hi);
    return Renormal(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

// 1 - (1 - m)^k for 0 < m <= 2^-20, 0 < k <= 64, within 2^-66 of it (relative). With L =
// -ln(1 - m) = m + m^2/2 + m^3/3 + ... and y = k L <= 2^-13.9, 1 - b^k = 1 - e^-y = y - y^2 q,
// q = 1/2 - y/6 + y^2/24 - ...: m and m^2/2 are exact twins, the terms from m^3 on are below
// 2^-40 m and need only double precision, and those left out (m^6 on) are below 2^-100 m; q, in
// double precision to y^5 / 720, is within 2^-52 of its value, which moves y^2 q by at most
// 2^-66 y.
DoubleDouble OneMinusPowerExactly(double m, double k) {
    const double m2 = m * m;
    const double rest = m2 * m * (1.0 / 3 + m * (0.25 + m * 0.2));
    const DoubleDouble log =
        Add(Add(DoubleDouble{m, 0}, Times(TwoProduct(m, m), 0.5)), DoubleDouble{rest, 0});
    const DoubleDouble y = Times(log, k);
    const double x = y.hi;
    const double q = 0.5 - x * (1.0 / 6 - x * (1.0 / 24 - x * (1.0 / 120 - x * (1.0 / 720))));
    const DoubleDouble square = Times(y, y);
    return Add(y, Times(square, -q));
}

std::string NearOneCase(double m, double k) {
    char text[64];
    std::snprintf(text, sizeof text, "1 - b = %a, k = %.9g", m, k);
    return text;
}

// pow itself for each case, in the environment that the processing calls it in.
VEMRA_FIXED_FP_WORK void PlatformPowsOf(const double* bases, const float* exponents, std::size_t n,
                                        double* results) {
    for (std::size_t i = 0; i < n; ++i) results[i] = std::pow(bases[i], double(exponents[i]));
}

TEST(PowBound, NearOneWithinTheStatedUlpsAndOurSeriesBound) {
    std::uint64_t cases = 10000000;
    if (const char* text = std::getenv("VEMRA_POW_NEAR_ONE_CASES"))
        cases = std::strtoull(text, nullptr, 10);
    // The reference's own error, in units of 2^-53: 2^-66 of 1 - b^k <= 2^-13.9, and the
    // difference of two doubles near each other.
    const double referenceUlps = 0x1p-24;
    constexpr std::size_t kChunk = 1 << 16;
    std::vector<double> bases(kChunk), results(kChunk);
    std::vector<float> exponents(kChunk);
    test::SignalRandom random(22);
    double worstPow = 0, worstOurs = 0;
    std::string wherePow, whereOurs;
    std::uint64_t checked = 0, powChecked = 0;
    std::uint64_t done = 0;
    while (done < cases) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(kChunk, cases - done));
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t index = done + i;
            const int octave = 20 + int(random.Next() % 34);  // v in [2^-(octave + 1), 2^-octave)
            const float v = float((1 + random.Uniform()) * std::ldexp(1.0, -(octave + 1)));
            bases[i] = 1.0 - double(v);
            exponents[i] =
                index % 3 != 2 ? float(1 + (index / 3) % 30) : float(64 * (1 - random.Uniform()));
        }
        // pow itself only where it is held to units (its bound is the same for every exponent).
        if (PlatformPowBound(2.0f).ulps > 0)
            InFixedFloatingPoint(PlatformPowsOf, bases.data(), exponents.data(), n, results.data());
        for (std::size_t i = 0; i < n; ++i) {
            const double b = bases[i], k = exponents[i];
            if (b == 1.0) continue;    // the kernel takes b = 1 apart
            const double m = 1.0 - b;  // exact
            const DoubleDouble exact = OneMinusPowerExactly(m, k);
            const fastpow::NearOneTerms terms = fastpow::NearOneTermsFor(k);
            const double ourTerms[3] = {terms.a2, terms.a3, terms.a4};
            const double ours = fastpow::OneMinusPower(Pair{m, m}, k, ourTerms)[0];
            const double oursError =
                std::fabs((ours - exact.hi) - exact.lo) / (exact.hi * fastpow::kNearOneRelative);
            ++checked;
            if (oursError > worstOurs) {
                worstOurs = oursError;
                whereOurs = NearOneCase(m, k);
            }
            ASSERT_LE(oursError, 1 + 0x1p-20) << "1 - b = " << m << ", k = " << k;
            const PowErrorBound bound = PlatformPowBound(float(k));
            if (!(bound.known && bound.ulps > 0)) continue;
            // pow = 1 - j 2^-53, with j whole and 1 - pow exact; its error is j - t.
            const double j = (1.0 - results[i]) * 0x1p53;
            const double error = std::fabs((j - exact.hi * 0x1p53) - exact.lo * 0x1p53);
            ++powChecked;
            if (error > worstPow) {
                worstPow = error;
                wherePow = NearOneCase(m, k);
            }
            ASSERT_LE(error, bound.ulps + referenceUlps)
                << "pow(1 - " << m << ", " << k << ") = " << results[i];
        }
        done += n;
    }
    std::printf("near 1, %llu cases: our series at most %.3f of its bound (%s)",
                (unsigned long long)checked, worstOurs, whereOurs.c_str());
    if (powChecked > 0)
        std::printf("; pow at most %.6f units of 2^-53 (%s)", worstPow, wherePow.c_str());
    std::printf("\n");
}

TEST(PowBound, PowIsExactWhereTheKernelSaysSo) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // pow(1, k) = 1 for every k; pow(b, +-0) = 1 for every b; pow(0, k) = +0 for k > 0.
    for (double k : {0.0, -0.0, 1.0, 2.0, 2.5, 30.0, 1e6, -2.5, inf, -inf, nan}) {
        EXPECT_EQ(test::Bits(1.0f), test::Bits(float(std::pow(1.0, k)))) << "pow(1, " << k << ")";
    }
    for (double b : {0.0, 0x1p-24, 0.5, 0.75, 1.0, 3.0, nan}) {
        EXPECT_EQ(1.0, std::pow(b, 0.0)) << "pow(" << b << ", 0)";
        EXPECT_EQ(1.0, std::pow(b, -0.0)) << "pow(" << b << ", -0)";
    }
    for (double k : {0.0625, 0.5, 1.0, 2.0, 2.5, 7.0, 30.0, 64.0, 65.0, 1e5}) {
        const double p = std::pow(0.0, k);
        EXPECT_TRUE(p == 0 && !std::signbit(p)) << "pow(0, " << k << ") = " << p;
    }

    // pow(b, 1) = b: checked at every power of two the kernel can meet, where a pow within its
    // bound could still answer otherwise, and at every base within 2^-31 of 1 (the silence
    // tail's), where a wrong last bit would show most.
    if (!PlatformPowKeepsIdentity()) GTEST_SKIP();
    for (int j = 0; j <= 24; ++j) {
        const double b = std::ldexp(1.0, -j);
        EXPECT_EQ(b, std::pow(b, 1.0)) << "pow(2^-" << j << ", 1)";
    }
    std::uint32_t wrong = 0;
    for (std::uint32_t m = 1; m <= (1u << 22); ++m) {
        const double b = 1.0 - m * 0x1p-53;
        wrong += std::pow(b, 1.0) != b;
    }
    EXPECT_EQ(0u, wrong) << "bases just below 1 for which pow(b, 1) is not b";
    for (double b : Bases()) EXPECT_EQ(b, std::pow(b, 1.0)) << "pow(" << b << ", 1)";
}

}  // namespace
}  // namespace vemra
