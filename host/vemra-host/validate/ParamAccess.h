// IDistortionParams' properties by index in the interface's own order (Frequency 0 ...
// OutGain 8), through the interface's table and, where a type library describes it, through
// IDispatch. A plug-in that answers the interface has its properties; the battery asks no more.
#pragma once

#include <cstddef>
#include <functional>
#include <iterator>

#include "DistortionProperties.h"

#include "Validation.h"

namespace vemra::validate {

constexpr int kParameterCount = static_cast<int>(std::size(kDistortionProperties));

// The name of property `index`, as the interface and its type information give it.
inline const char* ParameterName(int index) { return kDistortionProperties[index].Name; }

// The index of the property named `name`.
constexpr int PropertyIndex(const char* name) {
    for (int index = 0; index < kParameterCount; ++index) {
        const char* a = kDistortionProperties[index].Name;
        const char* b = name;
        while (*a && *a == *b) ++a, ++b;
        if (*a == *b) return index;
    }
    return -1;
}
constexpr int kOutGainIndex = PropertyIndex("OutGain");
static_assert(kOutGainIndex >= 0, "IDistortionParams has an OutGain");

// Values travel as bit patterns: a float returned by value on 32-bit x86 passes through the
// x87 stack, which quiets a signalling NaN, and a NaN's payload is part of what is written.
HRESULT PutParameter(IDistortionParams* params, int index, std::uint32_t bits);
HRESULT GetParameter(IDistortionParams* params, int index, std::uint32_t* bits);

// Late-bound writes and reads by the names the plug-in's type information gives.
class DispatchParams {
public:
    explicit DispatchParams(IDistortionParams* params);
    bool available() const { return available_; }
    HRESULT Put(int index, std::uint32_t bits) const;

private:
    IDistortionParams* params_;
    bool available_ = false;
    DISPID ids_[kParameterCount] = {};
};

// The thread a check starts, ended by the check; a thread still busy when the check gives up
// waiting is a deadlock, and the check's process ends with that said.
class Crew {
public:
    ~Crew();
    template <class Fn>
    void Start(const char* name, Fn fn) {
        auto* job = new Job{name, std::function<void()>(fn), this};
        jobs_.push_back(job);
        job->handle = CreateThread(nullptr, 0, &Crew::Run, job, 0, nullptr);
    }
    // Waits for every thread; ends the process with a failure line naming the threads that do
    // not finish within `limitSeconds`.
    void JoinOrReportDeadlock(double limitSeconds);

private:
    struct Job {
        const char* name;
        std::function<void()> fn;
        Crew* crew;
        HANDLE handle = nullptr;
    };
    static DWORD WINAPI Run(void* job);
    std::vector<Job*> jobs_;
};

}  // namespace vemra::validate
