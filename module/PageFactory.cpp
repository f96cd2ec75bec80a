#include "PageFactory.h"

#include <new>

#include "ClassIds.h"
#include "DistortionPage.h"
#include "ModuleText.h"
#include "PluginApp.h"
#include "resource.h"

const GUID* CPageFactory::GetClassId() { return &CLSID_DistortionPage; }

const WCHAR* CPageFactory::GetName() {
    return LoadWideText(ModuleInstance(), title_, sizeof title_, IDS_PAGE_TITLE);
}

// The page is built from the module's dialog template, so the module's own state is current for
// the whole call and the caller's is back on every way out.
IEffectPage* CPageFactory::CreateInstance() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    CDistortionPage* page = new (std::nothrow) CDistortionPage;
    if (!page) return nullptr;
    return static_cast<IEffectPage*>(page);
}

HINSTANCE CPageFactory::GetResourceInstance() { return ModuleInstance(); }

LONG CPageFactory::GetDialogId() { return IDD_DISTORTION_PAGE; }
