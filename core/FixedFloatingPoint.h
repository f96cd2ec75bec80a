// The one floating-point environment that all of the product's arithmetic runs in, whatever the
// calling thread has set: round to nearest, every exception masked, no flush-to-zero and no
// denormals-are-zero, and where the x87 is used the x87 at 64 bits (the Windows trees' pow, sin
// and cos compute on the x87, and are most accurate there; it is also what our own programs run
// with, so their bits are the product's). The caller's control and status words are put back
// exactly, flags included, when the guard goes, so the host sees neither our flags nor a trap.
//
// What it costs: on the way in the guard reads MXCSR and the x87 words and writes only those
// that differ from the fixed state. On the way out it writes MXCSR back unconditionally, which
// is cheaper than reading it first (the read waits for the buffer's last SSE operations to
// raise their flags); the x87 status word it does read, as only the flags decide whether there
// is anything to undo, and clearing them (fnclex) or loading a whole environment (fnstenv and
// fldenv, where our work raised x87 flags beside ones that the caller had) costs far more than
// the read. About 5 ns a call natively and 15 in the Windows tree, measured on this machine.
//
// The compiler does not treat these registers as dependences and may move floating-point work
// across inline assembly, so the guarded work must be a function of its own that the caller
// cannot see into: declare it VEMRA_FIXED_FP_WORK and call it through InFixedFloatingPoint.
// Portable: no Windows header.
#pragma once

#include <cstdint>
#include <utility>

#if !defined(__i386__) && !defined(__x86_64__)
#include <cfenv>
#endif

// The x87 is part of the environment wherever the C library computes on it: on 32-bit x86, and
// in the 64-bit Windows tree, whose pow, sin and cos (libmingwex) are the same x87 code.
#if defined(__i386__) || (defined(__x86_64__) && defined(__MINGW32__))
#define VEMRA_X87_ENVIRONMENT 1
#endif

#if defined(__clang__)
#define VEMRA_FIXED_FP_WORK __attribute__((noinline))
#else
#define VEMRA_FIXED_FP_WORK __attribute__((noipa))
#endif

namespace vemra {

// MXCSR: every exception masked (bits 7 to 12), round to nearest, no FTZ (bit 15) or DAZ (bit 6).
constexpr std::uint32_t kFixedMxcsr = 0x1F80;
constexpr std::uint32_t kMxcsrFlags = 0x3F;
// x87 control word: every exception masked (bits 0 to 5), 64-bit precision (bits 8 and 9 set),
// round to nearest (bits 10 and 11 clear); the other bits are left as the caller has them.
constexpr std::uint16_t kFixedX87Control = 0x033F;
constexpr std::uint16_t kX87ControlBits = 0x0F3F;
// x87 status word: the six exception flags and the stack fault; bit 7 sums up the unmasked ones.
// The condition codes (C0 to C3) are the caller's too: the C library's x87 code sets them.
constexpr std::uint16_t kX87Flags = 0x7F;
constexpr std::uint16_t kX87Pending = 0x80;
constexpr std::uint16_t kX87ConditionCodes = 0x4700;
// Everything but the stack top, which a balanced call leaves as it was.
constexpr std::uint16_t kX87StackTop = 0x3800;

// [any thread] For its lifetime, the fixed environment on this thread. Allocates nothing.
class FixedFloatingPoint {
public:
    FixedFloatingPoint() noexcept {
#if defined(__i386__) || defined(__x86_64__)
        __asm__ volatile("stmxcsr %0" : "=m"(mxcsr_) : : "memory");
        // The caller's flags stay: if our work raises only those, nothing is written back.
        if ((mxcsr_ & ~kMxcsrFlags) != kFixedMxcsr) SetMxcsr(kFixedMxcsr | (mxcsr_ & kMxcsrFlags));
#endif
#if defined(VEMRA_X87_ENVIRONMENT)
        __asm__ volatile("fnstcw %0\n\tfnstsw %1" : "=m"(control_), "=m"(status_) : : "memory");
        if (status_ & kX87Pending) {
            // An unmasked exception is pending: the next waiting x87 instruction would raise it.
            // fnstenv keeps the caller's environment whole and masks everything; fldenv gives it
            // back as it was.
            __asm__ volatile("fnstenv %0\n\tfnclex" : "=m"(environment_) : : "memory");
            SetX87Control(std::uint16_t((control_ & ~kX87ControlBits) | kFixedX87Control));
        } else if ((control_ & kX87ControlBits) != kFixedX87Control) {
            SetX87Control(std::uint16_t((control_ & ~kX87ControlBits) | kFixedX87Control));
        }
#elif !defined(__x86_64__)
        std::fegetenv(&environment_);
        std::fesetenv(FE_DFL_ENV);
#endif
    }

    ~FixedFloatingPoint() {
#if defined(VEMRA_X87_ENVIRONMENT)
        if (status_ & kX87Pending) {
            __asm__ volatile("fldenv %0" : : "m"(environment_) : "memory");
        } else {
            std::uint16_t status;
            __asm__ volatile("fnstsw %0" : "=m"(status) : : "memory");
            bool controlSet = false;
            if ((status ^ status_) & ~kX87StackTop) {
                if ((status_ & (kX87Flags | kX87Pending)) == 0 &&
                    ((status ^ status_) & kX87ConditionCodes) == 0) {
                    __asm__ volatile("fnclex" : : : "memory");  // only our flags to clear
                } else {
                    // The caller's flags or condition codes beside ours: only a whole
                    // environment sets them.
                    __asm__ volatile("fnstenv %0" : "=m"(environment_) : : "memory");
                    environment_.control = control_;
                    environment_.status = std::uint16_t((environment_.status & kX87StackTop) |
                                                        (status_ & ~kX87StackTop));
                    __asm__ volatile("fldenv %0" : : "m"(environment_) : "memory");
                    controlSet = true;
                }
            }
            if (!controlSet && (control_ & kX87ControlBits) != kFixedX87Control)
                SetX87Control(control_);
        }
#endif
#if defined(__i386__) || defined(__x86_64__)
        SetMxcsr(mxcsr_);
#else
        std::fesetenv(&environment_);
#endif
    }

    FixedFloatingPoint(const FixedFloatingPoint&) = delete;
    FixedFloatingPoint& operator=(const FixedFloatingPoint&) = delete;

private:
#if defined(__i386__) || defined(__x86_64__)
    static void SetMxcsr(std::uint32_t value) {
        __asm__ volatile("ldmxcsr %0" : : "m"(value) : "memory");
    }
    std::uint32_t mxcsr_;
#endif
#if defined(VEMRA_X87_ENVIRONMENT)
    static void SetX87Control(std::uint16_t value) {
        __asm__ volatile("fldcw %0" : : "m"(value) : "memory");
    }
    // The x87 environment as fnstenv stores it in 32-bit protected mode (and in 64-bit mode).
    struct X87Environment {
        std::uint16_t control, unused1, status, unused2;
        std::uint32_t rest[5];
    };
    static_assert(sizeof(X87Environment) == 28, "fnstenv stores 28 bytes");
    std::uint16_t control_, status_;
    X87Environment environment_;
#elif !defined(__x86_64__)
    std::fenv_t environment_;
#endif
};

// [any thread] work(args...) in the fixed environment. `work` must be declared
// VEMRA_FIXED_FP_WORK, so that none of its arithmetic runs before or after the guard.
template <class R, class... Parameters, class... Arguments>
inline R InFixedFloatingPoint(R (*work)(Parameters...), Arguments&&... args) {
    const FixedFloatingPoint fixed;
    return work(std::forward<Arguments>(args)...);
}

}  // namespace vemra
