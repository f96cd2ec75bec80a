// Memory handed to the plug-in with no-access pages on both sides: the block's last byte is
// the last byte of a page, so a read or write one byte past its end (or before its start)
// faults at once, and the crash report says which block it was and how far outside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vemra::validate {

class GuardedBlock {
public:
    // `size` bytes (0 allowed: the pointer is then the first byte of the guard page after it).
    GuardedBlock(std::size_t size, const char* what);
    ~GuardedBlock();
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;

    void* data() const { return data_; }
    float* floats() const { return static_cast<float*>(data_); }
    std::size_t size() const { return size_; }

    // The block's own words for a faulting address near it, or "" when it is not near.
    static std::string Describe(std::uintptr_t address);

private:
    char* base_ = nullptr;   // the whole reservation
    std::size_t reserved_ = 0;
    void* data_ = nullptr;
    std::size_t size_ = 0;
    const char* what_;
};

}  // namespace vemra::validate
