// Memory handed to the plug-in with no-access pages on both sides. A guard page catches only
// an access right beside it, so a block is placed one of two ways: ending on the guard page
// after it (its last byte the last byte of a page: one byte past its end faults) or starting
// right after the guard page before it (one byte before its start faults). The checks hand
// over every kind of block in both places, and the crash report says which block it was and
// how far outside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vemra::validate {

enum class Placement { EndsAtGuard, StartsAtGuard };
constexpr Placement kPlacements[] = {Placement::EndsAtGuard, Placement::StartsAtGuard};

class GuardedBlock {
public:
    // `size` bytes (0 allowed: the pointer is then the first byte of the guard page after it).
    GuardedBlock(std::size_t size, const char* what, Placement placement = Placement::EndsAtGuard);
    ~GuardedBlock();
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;

    void* data() const { return data_; }
    float* floats() const { return static_cast<float*>(data_); }
    std::size_t size() const { return size_; }

    // The block's own words for a faulting address near it, or "" when it is not near.
    static std::string Describe(std::uintptr_t address);

private:
    char* base_ = nullptr;  // the whole reservation
    std::size_t reserved_ = 0;
    void* data_ = nullptr;
    std::size_t size_ = 0;
    const char* what_;
};

// [one thread] Sample buffers of up to `capacity` floats, handed out in turn ending on the
// guard page after them and starting right after the guard page before them.
class GuardedSamples {
public:
    explicit GuardedSamples(std::size_t capacity);
    float* Next(std::size_t count);

private:
    GuardedBlock atEnd_;
    GuardedBlock atStart_;
    bool start_ = false;
};

}  // namespace vemra::validate
