#include "SlotCall.h"

#include <cstring>

// vemra_CallSlotRaw(object, slot, args, count, drift): passes the object and args[0] ..
// args[count-1] as the ABI passes them, calls the slot, and stores the stack pointer after the
// call minus the one before in *drift. The stack is put back whatever the callee did, so a
// wrong-sized slot fails the test instead of the run.
extern "C" std::int32_t __cdecl vemra_CallSlotRaw(const void* object, int slot,
                                                  const SlotWord* args, int count,
                                                  std::int32_t* drift);
#if defined(__x86_64__)
// x64: the object in RCX and the first three arguments in RDX, R8 and R9, each also in XMM1 to
// XMM3 for a float parameter; the rest on the stack above the 32 bytes of home space.
asm(R"(
    .text
    .globl vemra_CallSlotRaw
vemra_CallSlotRaw:
    .intel_syntax noprefix
    push rbp
    mov rbp, rsp
    push rsi
    push rdi
    push rbx
    push r12
    push r13
    sub rsp, 8
    mov r13, rcx
    mov r12d, edx
    mov rsi, r8
    mov edi, r9d
    mov rbx, [rbp+48]
    mov eax, edi
    sub eax, 3
    jg 1f
    xor eax, eax
1:  lea rcx, [rax+1]
    and rcx, -2
    shl rcx, 3
    add rcx, 32
    sub rsp, rcx
    xor ecx, ecx
2:  cmp ecx, eax
    jge 3f
    mov rdx, [rsi+rcx*8+24]
    mov [rsp+rcx*8+32], rdx
    inc ecx
    jmp 2b
3:  xor edx, edx
    xor r8d, r8d
    xor r9d, r9d
    test edi, edi
    jz 4f
    mov rdx, [rsi]
    cmp edi, 1
    je 4f
    mov r8, [rsi+8]
    cmp edi, 2
    je 4f
    mov r9, [rsi+16]
4:  movq xmm1, rdx
    movq xmm2, r8
    movq xmm3, r9
    mov rcx, r13
    mov rax, [r13]
    mov rdi, rsp
    call qword ptr [rax+r12*8]
    mov rcx, rsp
    sub rcx, rdi
    mov [rbx], ecx
    lea rsp, [rbp-40]
    pop r13
    pop r12
    pop rbx
    pop rdi
    pop rsi
    pop rbp
    ret
    .att_syntax prefix
)");
#else
// x86: args[count-1] .. args[0], then the object, pushed on the stack.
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
#endif

SlotCall CallSlot(const void* object, int slot, const std::vector<SlotWord>& args) {
    SlotCall call{};
    call.result = vemra_CallSlotRaw(object, slot, args.data(), int(args.size()), &call.stackDrift);
    return call;
}

SlotWord Word(const void* pointer) { return reinterpret_cast<SlotWord>(pointer); }

SlotWord Word(float value) {
    std::uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}
