/*
 * Registers the application object in a module state and takes it out again at destruction.
 */
#include "WinApp.h"

CWinApp::CWinApp(LPCSTR appName) : m_pszAppName(appName), moduleState_(AfxGetModuleState()) {
    moduleState_->m_pCurrentWinApp = this;
}

CWinApp::~CWinApp() {
    // An object registered later keeps its place.
    if (moduleState_->m_pCurrentWinApp == this) moduleState_->m_pCurrentWinApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }
