// Calls one slot of a COM table by number with raw 32-bit arguments and reports how far the
// stack pointer moved over the call. A __stdcall callee pops its own arguments, so any drift
// but 0 means the slot took a different argument size than its table gives.
#pragma once

#include <cstdint>
#include <vector>

struct SlotCall {
    std::int32_t result;      // what the slot returned in EAX
    std::int32_t stackDrift;  // bytes; 0 when the callee popped exactly what was pushed
};

SlotCall CallSlot(const void* object, int slot, const std::vector<std::uint32_t>& args);

// A pointer or a float as the 32-bit word that goes on the stack.
std::uint32_t Word(const void* pointer);
std::uint32_t Word(float value);
