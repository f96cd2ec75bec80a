// What the battery holds a plug-in to beyond what every plug-in of the framework owes a host.
//
// A foreign plug-in has no reference (a null one): each check judges it on crashes, deadlocks,
// bounds, leaks and the host's floating-point state alone. A plug-in whose behaviour is defined
// to the bit (VemraKalidor, by its portable core) has one, and the same checks then also hold
// it to that: the answers its slots document (the answer columns of the checks' tables), its
// saved record, its samples and the editor page's numbers. The reference is the one way a
// check learns such things; the checks name no plug-in.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "RandomValues.h"

namespace vemra::validate {

class CheckResult;

// [one thread] One effect as the reference computes it: what the real one, given the same
// calls, must give sample for sample. A new model holds the defaults and no format.
class EffectModel {
public:
    virtual ~EffectModel() = default;
    virtual void LoadState(const std::vector<unsigned char>& record) = 0;
    virtual void SetFormat(const WAVEFORMATEX& header) = 0;
    virtual void Process(float* samples, long frames) = 0;
};

// [any thread] Everything is const and keeps nothing.
class Reference {
public:
    virtual ~Reference() = default;

    // The plug-in's name in the battery's first line.
    virtual const char* Name() const = 0;

    // The saved record: GetStateSize's answer; IDistortionParams' fields in order, four bytes
    // each; a new effect's record.
    virtual long StateSize() const = 0;
    virtual std::vector<unsigned char> DefaultRecord() const = 0;
    // A record as the editor makes one, drawn from `random`; and one with exponents that are
    // not whole, so that the shaping does real work.
    virtual std::vector<unsigned char> EditorRecord(Random& random) const = 0;
    virtual std::vector<unsigned char> OffGridRecord(Random& random) const = 0;

    // CheckFormat's answer to a header.
    virtual LONG FormatAnswer(const WAVEFORMATEX& header) const = 0;
    virtual std::unique_ptr<EffectModel> NewModel() const = 0;

    // The plug-in computes in a floating-point state of its own: the same bits under every host
    // state, no exception reaching the host, and the host's words given back to the bit.
    virtual bool OwnFloatingPointState() const = 0;

    // The largest gain the editor page writes: with OutGain's default, it bounds the output
    // while pages come and go.
    virtual float LargestPageGain() const = 0;
    // After the page's Apply: a failure for every field (`fields`, in IDistortionParams' order,
    // as bit patterns) that is not what the page's controls show.
    virtual void JudgeApplied(CheckResult& result, HWND page,
                              const std::uint32_t* fields) const = 0;
};

}  // namespace vemra::validate
