// A Windows error as the one-line reason that the tools print, in the same words as the native
// tool's for the errors a user meets most.
#pragma once

#include <windows.h>

#include <string>

// A system text with inserts ("Bad EXE format for %1") names `subject` there.
std::string SystemReason(DWORD error, const std::string& subject = "it");

// An HRESULT as "0x80004005" followed by the system's text for it, when it has one.
std::string ResultText(HRESULT result);
