// The module's non-throwing new, straight from the C heap. Compiled into each DLL that hands
// objects to a host, which replaces the C++ runtime's own in that DLL.
//
// The runtime's nothrow new calls the throwing one and catches. With no memory left at all that
// throw cannot be made: allocating the exception fails over to the runtime's emergency pool,
// whose lock wants memory of its own on first use, fails, and throws again, until the stack
// overflows inside the host. Here a failed allocation is only a null result.
#include <cstdlib>
#include <new>

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size ? size : 1);
}

// Everything the runtime's delete operators free came from malloc, ours included.
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }

void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
