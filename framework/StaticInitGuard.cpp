// The guard around a function's static local, as the compiler calls it. Compiled into each DLL
// in place of the C++ runtime's own, which waits on the posix thread library's mutex and
// condition: those take a TLS slot, a thread record and two semaphores at their first use, and
// nothing gives them back when the DLL is freed, so every load kept them. A slim lock and a
// condition variable of the system need no set-up and leave nothing to free.
//
// The guard is 64 bits. Its first byte says "built" (the compiler's own test reads only that
// byte, before it calls here); the second says "being built" by some thread.
#include <windows.h>

#include <cxxabi.h>

namespace {

SRWLOCK g_lock = SRWLOCK_INIT;                           // orders the "being built" bytes
CONDITION_VARIABLE g_settled = CONDITION_VARIABLE_INIT;  // a guard was built or given up

char* BuiltByte(__cxxabiv1::__guard* guard) { return reinterpret_cast<char*>(guard); }
char* BuildingByte(__cxxabiv1::__guard* guard) { return reinterpret_cast<char*>(guard) + 1; }

// Ends a build, done or given up, and wakes every thread waiting for a guard to settle.
void Settle(__cxxabiv1::__guard* guard, bool built) {
    AcquireSRWLockExclusive(&g_lock);
    *BuildingByte(guard) = 0;
    if (built) __atomic_store_n(BuiltByte(guard), 1, __ATOMIC_RELEASE);
    ReleaseSRWLockExclusive(&g_lock);
    WakeAllConditionVariable(&g_settled);
}

}  // namespace

namespace __cxxabiv1 {

// [any thread] 1 when the caller is to build the object, 0 when it is built. Waits while
// another thread builds it. Takes the guard lock, never across the object's constructor.
extern "C" int __cxa_guard_acquire(__guard* guard) {
    if (__atomic_load_n(BuiltByte(guard), __ATOMIC_ACQUIRE)) return 0;
    AcquireSRWLockExclusive(&g_lock);
    int build = 0;
    for (;;) {
        if (__atomic_load_n(BuiltByte(guard), __ATOMIC_ACQUIRE)) break;
        if (!*BuildingByte(guard)) {
            *BuildingByte(guard) = 1;
            build = 1;
            break;
        }
        SleepConditionVariableSRW(&g_settled, &g_lock, INFINITE, 0);
    }
    ReleaseSRWLockExclusive(&g_lock);
    return build;
}

// [any thread] The object is built. Takes the guard lock.
extern "C" void __cxa_guard_release(__guard* guard) noexcept { Settle(guard, true); }

// [any thread] The constructor threw: the next caller builds it again. Takes the guard lock.
extern "C" void __cxa_guard_abort(__guard* guard) noexcept { Settle(guard, false); }

}  // namespace __cxxabiv1
