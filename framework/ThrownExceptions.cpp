// Where a thrown exception lives: its memory, and each thread's record of the exceptions it is
// handling. Compiled into each DLL in place of the C++ runtime's own, which a freed DLL never
// gave back: the runtime keeps the record in emulated TLS (a key of the posix thread library,
// whose first use takes a TLS slot, a thread record and handles) and sets a 19 KB heap block
// aside for throws when the heap is out, at every load.
//
// Here the record is the module's own thread-local data, which the loader gives every thread
// and takes back with the module, and the reserve for an exhausted heap is static data of the
// image. The layouts are the C++ ABI's: the runtime's throw and catch read them.
#include <windows.h>
#include <winternl.h>

#include <cxxabi.h>
#include <unwind.h>

#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

// ---- The exception's memory --------------------------------------------------------------

// __cxa_exception: what the runtime keeps just before every thrown object. A dependent
// exception (a rethrown exception_ptr) has the same layout, its first word naming the primary.
struct ExceptionHeader {
    std::type_info* exceptionType;
    void (*exceptionDestructor)(void*);
    std::terminate_handler unexpectedHandler;
    std::terminate_handler terminateHandler;
    ExceptionHeader* nextException;
    int handlerCount;
    int handlerSwitchValue;
    const unsigned char* actionRecord;
    const unsigned char* languageSpecificData;
    _Unwind_Ptr catchTemp;
    void* adjustedPtr;
    _Unwind_Exception unwindHeader;
};

// __cxa_refcounted_exception: a primary exception, counted by the exception_ptrs that hold it.
struct RefcountedHeader {
    int referenceCount;
    ExceptionHeader exception;
};

// A throw while the heap is out takes one of these, as the runtime's own reserve served
// std::bad_alloc. Enough for a few exceptions in flight at once, each of a small object.
constexpr size_t kReserveBlocks = 8;
constexpr size_t kReserveBlockBytes = 1024;
struct alignas(RefcountedHeader) ReserveBlock {
    unsigned char bytes[kReserveBlockBytes];
};
ReserveBlock g_reserve[kReserveBlocks];
LONG g_reserveTaken[kReserveBlocks];  // 1 while its block holds an exception

void* TakeReserve(size_t bytes) {
    if (bytes > kReserveBlockBytes) return nullptr;
    for (size_t i = 0; i < kReserveBlocks; ++i)
        if (InterlockedCompareExchange(&g_reserveTaken[i], 1, 0) == 0) return g_reserve[i].bytes;
    return nullptr;
}

// [any thread] `bytes` with the first `header` of them zero; the end of the process when not
// even the reserve has room, as with the runtime's own.
void* AllocateZeroedHead(size_t bytes, size_t header) {
    void* block = std::malloc(bytes);
    if (!block) block = TakeReserve(bytes);
    if (!block) std::terminate();
    std::memset(block, 0, header);
    return block;
}

void FreeBlock(void* block) {
    const auto* first = reinterpret_cast<const unsigned char*>(g_reserve);
    const auto* at = static_cast<const unsigned char*>(block);
    if (at >= first && at < first + sizeof g_reserve) {
        InterlockedExchange(&g_reserveTaken[(at - first) / sizeof(ReserveBlock)], 0);
        return;
    }
    std::free(block);
}

// ---- Each thread's record ----------------------------------------------------------------

// __cxa_eh_globals: the exceptions a thread is handling, innermost first, and how many thrown
// ones are not caught yet.
struct ThreadExceptions {
    ExceptionHeader* caughtExceptions;
    unsigned int uncaughtExceptions;
};

// The module's thread-local data is the image's .tls section: the loader copies it for every
// thread, those running at the load included, into a block listed in the thread's environment
// block at the module's index, and frees the blocks with the module or the thread. The C
// runtime's start-up files give the section its bounds and the index.
extern "C" char _tls_start;
extern "C" ULONG _tls_index;
__attribute__((section(".tls$VEMRA"))) ThreadExceptions g_threadExceptionsTemplate = {nullptr, 0};

// [any thread] The calling thread's own copy.
// (GCC 12 takes the segment read inside NtCurrentTeb for an access to an empty array.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
ThreadExceptions* OwnThreadExceptions() {
    // The thread's list of blocks is its environment block's ThreadLocalStoragePointer, the
    // word after its first eleven on every Windows (what the compilers' own thread-local code
    // reads too).
    auto* blocks = static_cast<char**>(NtCurrentTeb()->Reserved1[11]);
    const ptrdiff_t offset = reinterpret_cast<char*>(&g_threadExceptionsTemplate) - &_tls_start;
    return reinterpret_cast<ThreadExceptions*>(blocks[_tls_index] + offset);
}
#pragma GCC diagnostic pop

}  // namespace

namespace __cxxabiv1 {

// [any thread] A thrown object's memory, behind its zeroed header.
extern "C" void* __cxa_allocate_exception(size_t bytes) noexcept {
    void* block = AllocateZeroedHead(sizeof(RefcountedHeader) + bytes, sizeof(RefcountedHeader));
    return static_cast<RefcountedHeader*>(block) + 1;
}

// [any thread]
extern "C" void __cxa_free_exception(void* object) noexcept {
    FreeBlock(static_cast<RefcountedHeader*>(object) - 1);
}

// [any thread] A zeroed dependent exception.
extern "C" __cxa_dependent_exception* __cxa_allocate_dependent_exception() noexcept {
    return static_cast<__cxa_dependent_exception*>(
        AllocateZeroedHead(sizeof(ExceptionHeader), sizeof(ExceptionHeader)));
}

// [any thread]
extern "C" void __cxa_free_dependent_exception(__cxa_dependent_exception* exception) noexcept {
    FreeBlock(exception);
}

// [any thread] The calling thread's record; nothing to set up, so both are the same.
extern "C" __cxa_eh_globals* __cxa_get_globals() noexcept {
    return reinterpret_cast<__cxa_eh_globals*>(OwnThreadExceptions());
}

extern "C" __cxa_eh_globals* __cxa_get_globals_fast() noexcept {
    return reinterpret_cast<__cxa_eh_globals*>(OwnThreadExceptions());
}

}  // namespace __cxxabiv1
