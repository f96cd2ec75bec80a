#include "SlotCall.h"

#include <cstring>

// vemra_CallSlotRaw(object, slot, args, count, drift): pushes args[count-1] .. args[0], then
// the object, calls the slot, and stores ESP-after minus ESP-before in *drift. The stack is
// put back whatever the callee did, so a wrong-sized slot fails the test instead of the run.
extern "C" std::int32_t __cdecl vemra_CallSlotRaw(const void* object, int slot,
                                                  const std::uint32_t* args, int count,
                                                  std::int32_t* drift);
asm(R"(
    .text
    .globl _vemra_CallSlotRaw
_vemra_CallSlotRaw:
    .intel_syntax noprefix
    push ebp
    mov ebp, esp
    push esi
    push edi
    push ebx
    mov esi, esp
    mov ecx, [ebp+20]
    mov edx, [ebp+16]
1:  test ecx, ecx
    jz 2f
    dec ecx
    push dword ptr [edx+ecx*4]
    jmp 1b
2:  mov eax, [ebp+8]
    push eax
    mov eax, [eax]
    mov ecx, [ebp+12]
    call dword ptr [eax+ecx*4]
    mov ecx, esp
    sub ecx, esi
    mov esp, esi
    mov edx, [ebp+24]
    mov [edx], ecx
    pop ebx
    pop edi
    pop esi
    pop ebp
    ret
    .att_syntax prefix
)");

SlotCall CallSlot(const void* object, int slot, const std::vector<std::uint32_t>& args) {
    SlotCall call{};
    call.result = vemra_CallSlotRaw(object, slot, args.data(), int(args.size()), &call.stackDrift);
    return call;
}

std::uint32_t Word(const void* pointer) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

std::uint32_t Word(float value) {
    std::uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}
