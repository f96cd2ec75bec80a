// What tests can steer and read back: a forced result for the next call of each operation, how
// often each was called, and the arguments worth checking.
#pragma once

#include "FrameworkApi.h"

// [any thread] Counts a call of the operation and takes its forced result, if one is pending:
// true and *result set when the call must return that result.
bool TakeForcedResult(LONG operation, LONG* result);

void RecordEffectFactory(IInPlaceFactory* factory);  // [any thread]
void RecordPageFactory(IPropPageFactory* factory);   // [any thread]
void RecordRegisteredModule(HINSTANCE module);       // [any thread]
