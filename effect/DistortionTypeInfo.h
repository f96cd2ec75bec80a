// The description of IDistortionParams, taken from the registered type library on first use
// and shared by every effect in the module.
#pragma once

#include <oaidl.h>

// [any thread] no lock. The module's cached description, loading it when the cache is still
// empty; null when the library is not registered or does not describe the interface, in
// which case nothing is kept and the next call tries again. The cache keeps its own
// reference for the rest of the process; callers that hand the pointer on add one.
ITypeInfo* DistortionTypeInfo();
