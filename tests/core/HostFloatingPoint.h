// The floating-point states that hosts call plug-ins in, as a table, and a way to call into the
// product in one of them and read back what the call left in the registers. Hosts flush
// denormals, round otherwise, unmask exceptions to catch faults, or run the x87 at 53 bits (a
// Windows thread's default) or 24 (after a Direct3D device has been created without asking to
// keep the FPU); the product must give the same bits in each and hand each back untouched.
// Portable: no Windows header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vemra::test {

struct HostFloatingPoint {
    const char* name;
    std::uint32_t mxcsr;       // exception flags (bits 0 to 5) included
    std::uint16_t x87Control;  // where the x87 is used only
    std::uint16_t x87Status;   // where the x87 is used only: flags raised (masked ones) and
                               // condition codes set beforehand
};

// The states of this platform: the SSE ones everywhere on x86, with the x87's where the
// product's numbers use it (32-bit x86 and the 64-bit Windows tree).
// The first is the state our own programs start in.
std::vector<HostFloatingPoint> HostFloatingPointStates();

// What the registers held right after a call.
struct FloatingPointReading {
    std::uint32_t mxcsr;
    std::uint16_t x87Control, x87Status;
    std::uint16_t x87StatusBefore;  // the status word the call was made with
};

// Runs call(context) with the thread in `state`, reads the registers as the call left them and
// puts the test's own environment back. `call` must do no floating-point work of its own: an
// unmasked exception would stop it as it would stop the host.
FloatingPointReading CallInState(const HostFloatingPoint& state, void (*call)(void*),
                                 void* context);

// Empty when the reading is the state exactly, control words and status word (flags and
// condition codes); else what differs.
std::string ChangedState(const HostFloatingPoint& state, const FloatingPointReading& reading);

}  // namespace vemra::test
