/*
 * Builds the table of register states and makes a call under one of them. CallInState saves the
 * thread's own environment, loads the state, calls, reads the registers at once and restores what
 * it saved; ChangedState then turns the reading into text for a failure message. The order
 * matters: ordinary floating-point work between loading and reading would run in the host's state
 * and could raise flags that the reading would blame on the call. Without x86 registers the call
 * is made plainly and the reading stays zero.
 */
#include "HostFloatingPoint.h"

#include <cstdio>

#include "FixedFloatingPoint.h"  // VEMRA_X87_ENVIRONMENT: where the product's numbers use the x87

namespace vemra::test {

namespace {

#if defined(VEMRA_X87_ENVIRONMENT)
// The layout must match the processor's 28 bytes: control at offset 0, status at 4, and the tag
// word at the start of rest.
struct X87Environment {  // as fnstenv stores it in 32-bit protected mode and in 64-bit mode
    std::uint16_t control, unused1, status, unused2;
    std::uint32_t rest[5];
};
#endif

std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

}  // namespace

std::vector<HostFloatingPoint> HostFloatingPointStates() {
    std::vector<HostFloatingPoint> states = {{"as our programs start", 0x1F80, 0x037F, 0}};
#if defined(__i386__) || defined(__x86_64__)
    // Built from 0x1F80, all six exceptions masked in bits 7 to 12. Bits 13 and 14 choose the
    // rounding (0x1F80 + 0x2000 = 0x3F80 rounds down), and clearing a mask bit unmasks its
    // exception (0x1F80 - 0x80 = 0x1F00 for invalid).
    const std::vector<HostFloatingPoint> sse = {
        {"SSE rounding down", 0x3F80, 0x037F, 0},
        {"SSE rounding up", 0x5F80, 0x037F, 0},
        {"SSE rounding toward zero", 0x7F80, 0x037F, 0},
        {"flush to zero and denormals are zero", 0x9FC0, 0x037F, 0},
        {"SSE invalid unmasked", 0x1F00, 0x037F, 0},
        {"SSE denormal unmasked", 0x1E80, 0x037F, 0},
        {"SSE divide by zero unmasked", 0x1D80, 0x037F, 0},
        {"SSE overflow unmasked", 0x1B80, 0x037F, 0},
        {"SSE underflow unmasked", 0x1780, 0x037F, 0},
        {"SSE inexact unmasked", 0x0F80, 0x037F, 0},
        {"inexact raised beforehand", 0x1F80 | 0x20, 0x037F, 0x20},
        {"every flag raised beforehand", 0x1F80 | 0x3F, 0x037F, 0x3F},
    };
    states.insert(states.end(), sse.begin(), sse.end());
#endif
#if defined(VEMRA_X87_ENVIRONMENT)
    // Here the masks are bits 0 to 5, the precision bits 8 and 9, the rounding bits 10 and 11. A
    // flag raised beforehand must be a masked one, or the next x87 instruction that checks would
    // trap: 0x0363 unmasks bits 2 to 4, while 0x23 raises bits 0, 1 and 5.
    const std::vector<HostFloatingPoint> x87 = {
        {"x87 at 24 bits", 0x1F80, 0x007F, 0},
        {"x87 at 53 bits (a Windows thread)", 0x1F80, 0x027F, 0},
        {"x87 at 64 bits", 0x1F80, 0x037F, 0},
        {"x87 rounding down", 0x1F80, 0x077F, 0},
        {"x87 rounding up", 0x1F80, 0x0B7F, 0},
        {"x87 rounding toward zero", 0x1F80, 0x0F7F, 0},
        {"x87 invalid unmasked", 0x1F80, 0x037E, 0},
        {"x87 denormal unmasked", 0x1F80, 0x037D, 0},
        {"x87 divide by zero unmasked", 0x1F80, 0x037B, 0},
        {"x87 overflow unmasked", 0x1F80, 0x0377, 0},
        {"x87 underflow unmasked", 0x1F80, 0x036F, 0},
        {"x87 inexact unmasked", 0x1F80, 0x035F, 0},
        {"x87 flags raised beforehand, others unmasked", 0x1F80, 0x0363, 0x23},
        {"x87 condition codes set beforehand", 0x1F80, 0x027F, 0x4500},
        // Flushing, rounding up and trapping everything on SSE, the x87 at 24 bits rounding down
        // and trapping everything.
        {"all of it at once", 0xC040, 0x0440, 0},
    };
    states.insert(states.end(), x87.begin(), x87.end());
#endif
    return states;
}

// Nothing here may be inlined into a caller, whose own floating-point work the compiler could
// then move into the host's state.
__attribute__((noipa)) FloatingPointReading CallInState(const HostFloatingPoint& state,
                                                        void (*call)(void*), void* context) {
    FloatingPointReading reading{};
#if defined(__i386__) || defined(__x86_64__)
    std::uint32_t ownMxcsr;
    __asm__ volatile("stmxcsr %0" : "=m"(ownMxcsr) : : "memory");
#if defined(VEMRA_X87_ENVIRONMENT)
    X87Environment own, host;
    // fnstenv masks all x87 exceptions once it has stored the environment, so loading it straight
    // back undoes that.
    __asm__ volatile("fnstenv %0\n\tfldenv %0" : "+m"(own) : : "memory");
    host = own;
    host.control = state.x87Control;
    // Bits 11 to 13 are the stack top. They stay the thread's own, to agree with the tag word
    // copied from the same environment.
    host.status = std::uint16_t((own.status & 0x3800) | state.x87Status);
    __asm__ volatile("fldenv %0" : : "m"(host) : "memory");
#endif
    std::uint32_t mxcsr = state.mxcsr;
    __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr) : "memory");
#if defined(VEMRA_X87_ENVIRONMENT)
    // Read back from the register, as the word now holds the thread's stack top beside the table's
    // flags.
    __asm__ volatile("fnstsw %0" : "=m"(reading.x87StatusBefore) : : "memory");
#endif
    call(context);
    __asm__ volatile("stmxcsr %0" : "=m"(reading.mxcsr) : : "memory");
#if defined(VEMRA_X87_ENVIRONMENT)
    __asm__ volatile("fnstcw %0\n\tfnstsw %1"
                     : "=m"(reading.x87Control), "=m"(reading.x87Status)
                     :
                     : "memory");
    // The flags are cleared first: an unmasked one that the call left raised would otherwise trap
    // at fldenv.
    __asm__ volatile("fnclex\n\tfldenv %0" : : "m"(own) : "memory");
#endif
    __asm__ volatile("ldmxcsr %0" : : "m"(ownMxcsr) : "memory");
#else
    call(context);
#endif
    return reading;
}

// Each register that differs adds one part ending in "; ", so several can be reported together.
// The x87 status is held to the word read just before the call, not to the table's.
std::string ChangedState(const HostFloatingPoint& state, const FloatingPointReading& reading) {
    std::string changed;
#if defined(__i386__) || defined(__x86_64__)
    if (reading.mxcsr != state.mxcsr)
        changed += "MXCSR " + Hex(reading.mxcsr) + ", expected " + Hex(state.mxcsr) + "; ";
#endif
#if defined(VEMRA_X87_ENVIRONMENT)
    if (reading.x87Control != state.x87Control)
        changed += "x87 control word " + Hex(reading.x87Control) + ", expected " +
                   Hex(state.x87Control) + "; ";
    // All but the stack top, which a balanced call leaves as it was.
    if ((reading.x87Status & ~0x3800) != (reading.x87StatusBefore & ~0x3800))
        changed += "x87 status word " + Hex(reading.x87Status) + ", expected " +
                   Hex(reading.x87StatusBefore) + "; ";
#endif
    (void)state;
    (void)reading;
    return changed;
}

}  // namespace vemra::test
