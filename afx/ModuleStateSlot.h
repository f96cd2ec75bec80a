// The DLL start-up's hold on the process's module-state slot (ModuleState.cpp).
#pragma once

// [DLL start-up] Joins the process's slot early, before anything else in the module runs.
void AfxAttachModuleStateSlot();
// [DLL unload] Leaves the slot, giving it back when no other module uses it. Not at process exit.
void AfxDetachModuleStateSlot();
