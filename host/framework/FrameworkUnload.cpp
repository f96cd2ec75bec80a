// The stand-in framework's unload. A host that frees the framework (a plug-in's last FreeLibrary
// takes it along) gets back what it kept: the factory table's memory.
#include <windows.h>

#include "FactoryTable.h"

// [load] Under the loader's lock. At process exit (`reserved` set) nothing is given back, since
// the other threads are gone already, perhaps in the middle of using the table.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH && !reserved) ClearFactoryEntries();
    return TRUE;
}
