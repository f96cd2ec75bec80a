// The floating-point states that hosts run their audio threads in: flush-to-zero, another
// rounding mode, and on 32-bit Windows an x87 at 53 bits (a Windows thread's default, which the
// mingw-w64 pow computes with) or 24. Set for a scope, restored after it.
// Portable: no Windows header.
#pragma once

#include <cfenv>

#if defined(__i386__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace vemra::test {

class FloatingPointMode {
public:
    enum Kind { FlushToZero, RoundDown, X87Double, X87Single };
    explicit FloatingPointMode(Kind kind) {
#if defined(__i386__) || defined(__x86_64__)
        csr_ = _mm_getcsr();
#endif
        round_ = std::fegetround();
#if defined(__MINGW32__) && defined(__i386__)
        __asm__ volatile("fnstcw %0" : "=m"(cw_));
#endif
        switch (kind) {
        case FlushToZero:
#if defined(__i386__) || defined(__x86_64__)
            _mm_setcsr(csr_ | 0x8040);  // FTZ and DAZ
            applied_ = true;
#endif
            break;
        case RoundDown:
            applied_ = std::fesetround(FE_DOWNWARD) == 0;
            break;
        case X87Double:
        case X87Single:
#if defined(__MINGW32__) && defined(__i386__)
            SetPrecision(kind == X87Double ? 0x200 : 0x000);
            applied_ = true;
#endif
            break;
        }
    }
    ~FloatingPointMode() {
#if defined(__i386__) || defined(__x86_64__)
        _mm_setcsr(csr_);
#endif
        std::fesetround(round_);
#if defined(__MINGW32__) && defined(__i386__)
        __asm__ volatile("fldcw %0" : : "m"(cw_));
#endif
    }
    bool applied() const { return applied_; }

private:
#if defined(__MINGW32__) && defined(__i386__)
    void SetPrecision(unsigned short bits) {
        unsigned short cw = (unsigned short)((cw_ & ~0x300) | bits);
        __asm__ volatile("fldcw %0" : : "m"(cw));
    }
    unsigned short cw_ = 0;
#endif
    unsigned csr_ = 0;
    int round_ = 0;
    bool applied_ = false;
};

}  // namespace vemra::test
