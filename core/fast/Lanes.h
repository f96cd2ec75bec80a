// Vectors of doubles for the kernel pass, in the compiler's generic vector types: two lanes
// (one SSE2 register) in the baseline pass, four (one AVX2 register) in the AVX2 and AVX-512
// passes, and eight (one AVX-512 register) in the AVX-512 pass's wide shaping. Every
// lane rounds exactly as the scalar expression it stands for: the trees build with
// -ffp-contract=off, and nothing here reassociates (MulAdd alone fuses, and says where that is
// allowed). A few operations that the generic types compile poorly (conversions, min and max,
// mask tests) have x86 forms below with the same results.
// Portable: no Windows header.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define VEMRA_LANES_X86 1
#endif

#define VEMRA_LANES_INLINE inline __attribute__((always_inline))
// For the rare paths, kept out of the loops they leave.
#define VEMRA_LANES_NOINLINE __attribute__((noinline))

// The code here is compiled once per instruction set: the AVX2 pass is its own translation unit,
// which defines VEMRA_LANES_AVX2 and sets #pragma GCC target("avx2") before including this, and
// so is the AVX-512 one, which defines VEMRA_LANES_AVX512 as well (and gains the eight-lane
// forms at the end). Each copy lives in its own namespace, so the linker can never hand one
// instruction set's copy to another's callers.
#if defined(VEMRA_LANES_AVX512)
#define VEMRA_ISA_NAMESPACE isa_avx512
#elif defined(VEMRA_LANES_AVX2)
#define VEMRA_ISA_NAMESPACE isa_avx2
#else
#define VEMRA_ISA_NAMESPACE isa_baseline
#endif

// Everything here is inlined into the function that uses it, so no vector crosses a call and
// the note that AVX vectors would pass differently without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vemra::lanes {
inline namespace VEMRA_ISA_NAMESPACE {

template <int W>
struct Types {
    typedef double Doubles __attribute__((vector_size(8 * W)));
    typedef std::int64_t Mask __attribute__((vector_size(8 * W)));      // -1 true, 0 false
    typedef std::uint64_t RawBits __attribute__((vector_size(8 * W)));  // the doubles' bits
    typedef float Floats __attribute__((vector_size(4 * W)));
};

template <class D>
constexpr int kWidthOf = int(sizeof(D) / sizeof(double));
template <class D>
using Mask = typename Types<kWidthOf<D>>::Mask;
template <class D>
using RawBits = typename Types<kWidthOf<D>>::RawBits;
template <class D>
using Floats = typename Types<kWidthOf<D>>::Floats;

// x - 0 is x exactly, -0 included, and the compiler makes the whole of it one broadcast, where
// lanes set one at a time from a value in memory became a masked load for each lane.
template <class D>
VEMRA_LANES_INLINE D Splat(double x) {
    return x - D{};
}

// Lanes where the mask is false become +0.
template <class D>
VEMRA_LANES_INLINE D ZeroOutside(D x, Mask<D> mask) {
    return (D)((RawBits<D>)x & (RawBits<D>)mask);
}

// -x where the mask is set, x elsewhere (a sign flip, as negation is).
template <class D>
VEMRA_LANES_INLINE D NegateWhere(D x, Mask<D> mask) {
    return (D)((RawBits<D>)x ^ ((RawBits<D>)mask & 0x8000000000000000ull));
}

template <class D>
VEMRA_LANES_INLINE D Abs(D x) {
    return (D)((RawBits<D>)x & 0x7FFFFFFFFFFFFFFFull);
}

// The generic forms; x86 has its own below.
template <class D>
VEMRA_LANES_INLINE D Load(const float* p) {
    Floats<D> f;
    std::memcpy(&f, p, sizeof f);
    return __builtin_convertvector(f, D);
}

// Rounds each lane to a float and keeps it as a double (exactly: every float is a double).
template <class D>
VEMRA_LANES_INLINE D RoundToFloat(D x) {
    return __builtin_convertvector(__builtin_convertvector(x, Floats<D>), D);
}

// x where x > floor, else floor: NaN gives floor, as the plain formula's !(x >= floor) test.
template <class D>
VEMRA_LANES_INLINE D AtLeast(D x, double floor) {
    return x > floor ? x : Splat<D>(floor);
}

// x where x < ceiling, else ceiling (NaN stays NaN).
template <class D>
VEMRA_LANES_INLINE D AtMost(D x, double ceiling) {
    return ceiling < x ? Splat<D>(ceiling) : x;
}

// The largest whole number at most x, for |x| < 2^51: the nearest one, less one where that is
// above x (adding 1.5 2^52 rounds to a whole number held in the low bits).
template <class D>
VEMRA_LANES_INLINE D Floor(D x) {
    const D nearest = (x + 0x1.8p52) - 0x1.8p52;
    return nearest - ZeroOutside(Splat<D>(1.0), nearest > x);
}

// x in every lane of D, for D a vector or double itself.
template <class D>
VEMRA_LANES_INLINE D Broadcast(double x) {
    if constexpr (sizeof(D) == sizeof(double))
        return x;
    else
        return Splat<D>(x);
}

// a b + c with one rounding where the build has a fused multiply-add (the AVX2 pass) and two
// elsewhere. Only for values whose use allows either: the filter's guesses, and the error
// bounds of FastPow.h, which count roundings and so hold for the fused form as well.
template <class D>
VEMRA_LANES_INLINE D MulAdd(D a, D b, D c) {
    return a * b + c;
}

#if VEMRA_LANES_X86 && defined(VEMRA_LANES_AVX2)
template <>
VEMRA_LANES_INLINE double MulAdd<double>(double a, double b, double c) {
    return __builtin_fma(a, b, c);
}
template <>
VEMRA_LANES_INLINE Types<2>::Doubles MulAdd<Types<2>::Doubles>(Types<2>::Doubles a,
                                                               Types<2>::Doubles b,
                                                               Types<2>::Doubles c) {
    return (Types<2>::Doubles)_mm_fmadd_pd((__m128d)a, (__m128d)b, (__m128d)c);
}
template <>
VEMRA_LANES_INLINE Types<4>::Doubles MulAdd<Types<4>::Doubles>(Types<4>::Doubles a,
                                                               Types<4>::Doubles b,
                                                               Types<4>::Doubles c) {
    return (Types<4>::Doubles)_mm256_fmadd_pd((__m256d)a, (__m256d)b, (__m256d)c);
}
#endif

// Rounds a scalar to a float and keeps it as a double.
VEMRA_LANES_INLINE double RoundToFloat(double x) { return double(float(x)); }

// Rounds to float precision on the bits, half away from zero: the nearest float wherever x is
// within the normal float range and not halfway between two floats. Only for guesses (the
// filter's), which the plain step checks: two integer operations where the two conversions of
// RoundToFloat take three times as long. Subnormal floats and overflow are not handled.
template <class D>
VEMRA_LANES_INLINE D RoundToFloatOnBits(D x) {
    return (D)(((RawBits<D>)x + 0x10000000u) & ~0x1FFFFFFFull);
}

// Four floats in one 128-bit register: the lanes of a vector of two or four doubles rounded to
// float, in its low lanes.
#if VEMRA_LANES_X86
typedef __m128 Float128;
#else
typedef float Float128 __attribute__((vector_size(16)));
#endif

// The register that holds a vector's lanes rounded to float: a Float128, or eight floats in one
// 256-bit register for the AVX-512 pass's eight lanes (below).
template <class D>
struct RoundedLanesOf {
    typedef Float128 type;
};
template <class D>
using RoundedLanes = typename RoundedLanesOf<D>::type;

template <class D>
VEMRA_LANES_INLINE RoundedLanes<D> RoundToFloats(D x) {
    RoundedLanes<D> q = {};
    for (int i = 0; i < kWidthOf<D>; ++i) q[i] = float(x[i]);
    return q;
}

// The floats back as doubles, exactly.
template <class D>
VEMRA_LANES_INLINE D WidenFloats(RoundedLanes<D> q) {
    D x;
    for (int i = 0; i < kWidthOf<D>; ++i) x[i] = double(q[i]);
    return x;
}

template <class D>
VEMRA_LANES_INLINE void StoreFloats(float* p, RoundedLanes<D> q) {
    std::memcpy(p, &q, sizeof(float) * kWidthOf<D>);
}

// Bit i set where float i differs in any bit (+0 and -0 differ).
VEMRA_LANES_INLINE int DifferentBits(Float128 a, Float128 b) {
#if VEMRA_LANES_X86
    return _mm_movemask_ps(
               _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b)))) ^
           0xF;
#else
    int bits = 0;
    for (int i = 0; i < 4; ++i) bits |= std::memcmp(&a[i], &b[i], 4) != 0 ? 1 << i : 0;
    return bits;
#endif
}

// Bit i set where the values of float i differ (+0 equals -0; a NaN differs from everything).
VEMRA_LANES_INLINE int DifferentValues(Float128 a, Float128 b) {
#if VEMRA_LANES_X86
    return _mm_movemask_ps(_mm_cmpneq_ps(a, b));
#else
    int bits = 0;
    for (int i = 0; i < 4; ++i) bits |= !(a[i] == b[i]) ? 1 << i : 0;
    return bits;
#endif
}

// Bit i set where lane i of the mask is set.
template <class M>
VEMRA_LANES_INLINE int MaskBits(M mask) {
    int bits = 0;
    for (unsigned i = 0; i < sizeof(M) / sizeof(std::int64_t); ++i) bits |= mask[i] ? 1 << i : 0;
    return bits;
}

#if VEMRA_LANES_X86
using Sse2 = Types<2>::Doubles;

template <>
VEMRA_LANES_INLINE Sse2 Load<Sse2>(const float* p) {
    return (Sse2)_mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64((const __m128i*)p)));
}
template <>
VEMRA_LANES_INLINE Sse2 RoundToFloat<Sse2>(Sse2 x) {
    return (Sse2)_mm_cvtps_pd(_mm_cvtpd_ps((__m128d)x));
}
// maxpd and minpd return their second operand when either is NaN.
template <>
VEMRA_LANES_INLINE Sse2 AtLeast<Sse2>(Sse2 x, double floor) {
    return (Sse2)_mm_max_pd((__m128d)x, _mm_set1_pd(floor));
}
template <>
VEMRA_LANES_INLINE Sse2 AtMost<Sse2>(Sse2 x, double ceiling) {
    return (Sse2)_mm_min_pd(_mm_set1_pd(ceiling), (__m128d)x);
}
template <>
VEMRA_LANES_INLINE int MaskBits<Types<2>::Mask>(Types<2>::Mask mask) {
    return _mm_movemask_pd(_mm_castsi128_pd((__m128i)mask));
}
template <>
VEMRA_LANES_INLINE Float128 RoundToFloats<Sse2>(Sse2 x) {
    return _mm_cvtpd_ps((__m128d)x);
}
template <>
VEMRA_LANES_INLINE Sse2 WidenFloats<Sse2>(Float128 q) {
    return (Sse2)_mm_cvtps_pd(q);
}
template <>
VEMRA_LANES_INLINE void StoreFloats<Sse2>(float* p, Float128 q) {
    _mm_storel_epi64((__m128i*)p, _mm_castps_si128(q));
}

#endif

#if VEMRA_LANES_X86 && defined(VEMRA_LANES_AVX2)
using Avx2 = Types<4>::Doubles;

template <>
VEMRA_LANES_INLINE Avx2 Load<Avx2>(const float* p) {
    return (Avx2)_mm256_cvtps_pd(_mm_loadu_ps(p));
}
template <>
VEMRA_LANES_INLINE Avx2 RoundToFloat<Avx2>(Avx2 x) {
    return (Avx2)_mm256_cvtps_pd(_mm256_cvtpd_ps((__m256d)x));
}
template <>
VEMRA_LANES_INLINE Avx2 AtLeast<Avx2>(Avx2 x, double floor) {
    return (Avx2)_mm256_max_pd((__m256d)x, _mm256_set1_pd(floor));
}
template <>
VEMRA_LANES_INLINE Avx2 AtMost<Avx2>(Avx2 x, double ceiling) {
    return (Avx2)_mm256_min_pd(_mm256_set1_pd(ceiling), (__m256d)x);
}
template <>
VEMRA_LANES_INLINE int MaskBits<Types<4>::Mask>(Types<4>::Mask mask) {
    return _mm256_movemask_pd(_mm256_castsi256_pd((__m256i)mask));
}
template <>
VEMRA_LANES_INLINE Float128 RoundToFloats<Avx2>(Avx2 x) {
    return _mm256_cvtpd_ps((__m256d)x);
}
template <>
VEMRA_LANES_INLINE Avx2 WidenFloats<Avx2>(Float128 q) {
    return (Avx2)_mm256_cvtps_pd(q);
}
template <>
VEMRA_LANES_INLINE void StoreFloats<Avx2>(float* p, Float128 q) {
    _mm_storeu_ps(p, q);
}
template <>
VEMRA_LANES_INLINE Avx2 Floor<Avx2>(Avx2 x) {
    return (Avx2)_mm256_round_pd((__m256d)x, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}
#endif

#if VEMRA_LANES_X86 && defined(VEMRA_LANES_AVX512)
// Eight lanes in one AVX-512 register, for the shaping of the AVX-512 pass.
using Avx512 = Types<8>::Doubles;

template <>
struct RoundedLanesOf<Avx512> {
    typedef __m256 type;
};
template <>
VEMRA_LANES_INLINE Avx512 MulAdd<Avx512>(Avx512 a, Avx512 b, Avx512 c) {
    return (Avx512)_mm512_fmadd_pd((__m512d)a, (__m512d)b, (__m512d)c);
}
// (The masked forms, every lane set, where the plain ones warn of an input they never read:
// here, and in Floor below.)
template <>
VEMRA_LANES_INLINE Avx512 AtLeast<Avx512>(Avx512 x, double floor) {
    return (Avx512)_mm512_mask_max_pd((__m512d)x, 0xFF, (__m512d)x, _mm512_set1_pd(floor));
}
template <>
VEMRA_LANES_INLINE Avx512 AtMost<Avx512>(Avx512 x, double ceiling) {
    return (Avx512)_mm512_mask_min_pd((__m512d)x, 0xFF, _mm512_set1_pd(ceiling), (__m512d)x);
}
template <>
VEMRA_LANES_INLINE int MaskBits<Types<8>::Mask>(Types<8>::Mask mask) {
    return int(_mm512_movepi64_mask((__m512i)mask));
}
template <>
VEMRA_LANES_INLINE Avx512 Load<Avx512>(const float* p) {
    return (Avx512)_mm512_maskz_cvtps_pd(0xFF, _mm256_loadu_ps(p));
}
template <>
VEMRA_LANES_INLINE Avx512 RoundToFloat<Avx512>(Avx512 x) {
    return (Avx512)_mm512_maskz_cvtps_pd(0xFF, _mm512_maskz_cvtpd_ps(0xFF, (__m512d)x));
}
// (The conversions in the compiler's own form, for the same reason; widening in the masked
// form, as the compiler's own splits it into two halves and a shuffle.)
template <>
VEMRA_LANES_INLINE __m256 RoundToFloats<Avx512>(Avx512 x) {
    return (__m256) __builtin_convertvector(x, Floats<Avx512>);
}
template <>
VEMRA_LANES_INLINE Avx512 WidenFloats<Avx512>(__m256 q) {
    return (Avx512)_mm512_maskz_cvtps_pd(0xFF, q);
}
template <>
VEMRA_LANES_INLINE void StoreFloats<Avx512>(float* p, __m256 q) {
    _mm256_storeu_ps(p, q);
}
template <>
VEMRA_LANES_INLINE Avx512 Floor<Avx512>(Avx512 x) {
    return (Avx512)_mm512_mask_roundscale_pd((__m512d)x, 0xFF, (__m512d)x,
                                             _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}
VEMRA_LANES_INLINE int DifferentBits(__m256 a, __m256 b) {
    return _mm256_movemask_ps(_mm256_castsi256_ps(
               _mm256_cmpeq_epi32(_mm256_castps_si256(a), _mm256_castps_si256(b)))) ^
           0xFF;
}
VEMRA_LANES_INLINE int DifferentValues(__m256 a, __m256 b) {
    return _mm256_movemask_ps(_mm256_cmp_ps(a, b, _CMP_NEQ_UQ));
}
#endif

}  // namespace VEMRA_ISA_NAMESPACE
}  // namespace vemra::lanes
