// The DLL start-up's hold on the process's module-state slot (ModuleState.cpp).
#pragma once

#include "ModuleState.h"

// [DLL start-up] Joins the process's slot early, before anything else in the module runs.
void AfxAttachModuleStateSlot();
// [DLL unload] Leaves the slot, giving it back when no other module uses it. Not at process exit.
void AfxDetachModuleStateSlot();
// [DLL start-up] Makes `state` current on the calling thread and returns the state that was
// there (possibly null), for a switch that spans two calls of the loader.
AFX_MODULE_STATE* AfxSwapModuleState(AFX_MODULE_STATE* state);
