// The four thread calls that the C runtime's exception unwinder makes, on the system's slim
// locks. The unwinder of the posix build registers the module's unwind tables at every load,
// under a mutex set up by pthread_once; the posix thread library behind those calls took a TLS
// slot and a thread record at the first one and never gave them back when the DLL was freed.
// A slim lock needs no set-up and leaves nothing to free, so these are all the thread library a
// DLL needs: it links none (see the module runtime in CMakeLists.txt).
#include <windows.h>

#include <pthread.h>

static_assert(sizeof(pthread_mutex_t) == sizeof(SRWLOCK), "a mutex word holds a slim lock");

namespace {

// Every once-only set-up of the unwinder runs under this one lock: they are few, short and
// call nothing that takes it again.
SRWLOCK g_onceLock = SRWLOCK_INIT;
constexpr pthread_once_t kOnceDone = 1;

PSRWLOCK SlimLockOf(pthread_mutex_t* mutex) {
    // A mutex set up statically with PTHREAD_MUTEX_INITIALIZER becomes an unlocked slim lock at
    // its first use; one set up by pthread_mutex_init is one already.
    InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(mutex), nullptr,
                                      reinterpret_cast<PVOID>(PTHREAD_MUTEX_INITIALIZER));
    return reinterpret_cast<PSRWLOCK>(mutex);
}

}  // namespace

// [any thread] Runs `init` once for the process's life of this module; later callers wait for
// it to have run. Takes the once lock while `init` runs.
extern "C" int pthread_once(pthread_once_t* once, void (*init)(void)) {
    if (__atomic_load_n(once, __ATOMIC_ACQUIRE) == kOnceDone) return 0;
    AcquireSRWLockExclusive(&g_onceLock);
    if (__atomic_load_n(once, __ATOMIC_RELAXED) != kOnceDone) {
        init();
        __atomic_store_n(once, kOnceDone, __ATOMIC_RELEASE);
    }
    ReleaseSRWLockExclusive(&g_onceLock);
    return 0;
}

// [any thread] An unlocked mutex; the attributes (the unwinder passes none) are not used.
extern "C" int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t*) {
    InitializeSRWLock(reinterpret_cast<PSRWLOCK>(mutex));
    return 0;
}

// [any thread] Not recursive, as the unwinder's use needs.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
    AcquireSRWLockExclusive(SlimLockOf(mutex));
    return 0;
}

extern "C" int pthread_mutex_unlock(pthread_mutex_t* mutex) {
    ReleaseSRWLockExclusive(SlimLockOf(mutex));
    return 0;
}
