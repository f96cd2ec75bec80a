// The module's static objects. They are built in the order they are defined here, after the DLL
// start-up has made the module's own state current: the two factories (the framework is handed
// them before anything can call them), then the application object, which becomes the
// application of that state. The application object is destroyed at unload; the factories have
// nothing to destroy and stay registered.
#include "PluginApp.h"

#include "EffectFactory.h"
#include "HostFramework.h"
#include "PageFactory.h"

namespace {
CEffectFactory g_effectFactory;
CPageFactory g_pageFactory;
}  // namespace

CPluginApp theApp;

HINSTANCE ModuleInstance() { return theApp.m_hInstance; }

BOOL CPluginApp::InitInstance() {
    // Zero and positive results both count as success.
    if (CActiveMovieManager::AddFactory(static_cast<IInPlaceFactory*>(&g_effectFactory)) < 0)
        return FALSE;
    if (CActiveMovieManager::AddFactory(static_cast<IPropPageFactory*>(&g_pageFactory)) < 0)
        return FALSE;
    return CWinApp::InitInstance();
}
