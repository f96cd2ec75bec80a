// The class object that GetClassObject hands out for a kept factory.
#pragma once

#include "FactoryTable.h"

// [any thread] A new class object for the factory, asked for `iid` (IClassFactory or IUnknown).
HRESULT CreateClassObject(const FactoryEntry& entry, REFIID iid, void** out);
