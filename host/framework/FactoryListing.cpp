// The hosts' listing of registered factories (FrameworkApi.h).
#include "FactoryTable.h"

LONG __stdcall VemraFrameworkFactoryCount(void) { return static_cast<LONG>(FactoryEntryCount()); }

// [any thread] The texts are asked of the factory now, outside the framework's lock.
BOOL __stdcall VemraFrameworkGetFactory(LONG index, VemraFactoryInfo* info) {
    FactoryEntry entry;
    if (!info || index < 0 || !FactoryEntryAt(static_cast<size_t>(index), &entry)) return FALSE;
    *info = VemraFactoryInfo{};
    info->kind = entry.kind;
    info->classId = entry.classId;
    info->module = entry.module;
    if (entry.kind == VEMRA_FACTORY_EFFECT) {
        IInPlaceFactory* factory = entry.Effect();
        info->name = factory->GetName();
        info->ansiName = FactoryInfoOf(factory)->GetAnsiName();
        info->helpFile = FactoryInfoOf(factory)->GetHelpFile();
        info->infoFlag = FactoryInfoOf(factory)->GetInfoFlag();
    } else {
        IPropPageFactory* factory = entry.Page();
        info->name = factory->GetName();
        info->resourceInstance = factory->GetResourceInstance();
        info->dialogId = factory->GetDialogId();
    }
    return TRUE;
}
