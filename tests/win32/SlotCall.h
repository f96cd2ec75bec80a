// Calls one slot of a COM table by number with raw arguments, one machine word each, and reports
// how far the stack pointer moved over the call. On x86 a __stdcall callee pops its own
// arguments, so any drift but 0 means the slot took a different argument size than its table
// gives. On x64 the caller owns the stack and the drift is 0 for any callee that keeps the ABI.
#pragma once

#include <cstdint>
#include <vector>

// One argument: a 32-bit word on x86; on x64 a register's or a stack slot's 64 bits, of which a
// 32-bit parameter reads the low half.
using SlotWord = std::uintptr_t;

struct SlotCall {
    std::int32_t result;      // what the slot returned in EAX
    std::int32_t stackDrift;  // bytes; 0 when the callee popped exactly what was pushed
};

SlotCall CallSlot(const void* object, int slot, const std::vector<SlotWord>& args);

// A pointer or a float as the word that is passed.
SlotWord Word(const void* pointer);
SlotWord Word(float value);
