// The private memory a process has committed, counted from its address space.
#pragma once

#include <cstdint>

namespace vemra::validate {

// [any thread] Bytes in committed private regions, by walking the address space with
// VirtualQuery: under Wine GetProcessMemoryInfo's PrivateUsage is always 0.
std::int64_t CommittedPrivateBytes();

}  // namespace vemra::validate
