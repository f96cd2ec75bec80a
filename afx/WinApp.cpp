#include "WinApp.h"

CWinApp::CWinApp(LPCSTR appName) : m_pszAppName(appName), m_pModuleState(AfxGetModuleState()) {
    m_pModuleState->m_pCurrentWinApp = this;
}

CWinApp::~CWinApp() {
    if (m_pModuleState->m_pCurrentWinApp == this) m_pModuleState->m_pCurrentWinApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }
