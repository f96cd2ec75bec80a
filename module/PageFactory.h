// The editor page factory: one static object that the framework keeps from load to unload. No
// reference count and nothing to destroy.
#pragma once

#include "HostFramework.h"

class CPageFactory : public IPropPageFactory {
public:
    const GUID* GetClassId() override;         // [any thread] no lock
    const WCHAR* GetName() override;           // [any thread] no lock; refills title_ from entry 7
    IEffectPage* CreateInstance() override;    // [UI thread] no lock; under the module's state
    HINSTANCE GetResourceInstance() override;  // [any thread] no lock; the module instance handle
    LONG GetDialogId() override;               // [any thread] no lock; 129

private:
    WCHAR title_[128];
};
