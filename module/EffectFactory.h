// The effect factory: one static object that the framework keeps from load to unload. Two
// tables, the factory's and then IFactoryInfo's, so the framework finds the second table pointer
// right after the first. No reference count and nothing to destroy.
#pragma once

#include "HostFramework.h"

class CEffectFactory : public IInPlaceFactory, public IFactoryInfo {
public:
    // ---- IInPlaceFactory ----
    const GUID* GetClassId() override;    // [any thread] no lock
    const WCHAR* GetName() override;      // [any thread] no lock; refills name_ from entry 1
    IUnknown* CreateInstance() override;  // [any thread] no lock; a new effect at count 0, or null

    // ---- IFactoryInfo ----
    const char* GetAnsiName() override;  // [any thread] no lock; refills ansiName_ from entry 4
    const char* GetHelpFile() override;  // [any thread] no lock; refills helpFile_ from entry 8
    LONG GetInfoFlag() override;         // [any thread] no lock; 1

private:
    // Every call that hands out a text reloads the same text into the same field, so two threads
    // asking at once write identical bytes and get the same pointer.
    WCHAR name_[128];
    char ansiName_[128];
    char helpFile_[128];
};
