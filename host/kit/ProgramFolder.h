// Where a host finds what ships with it: the plug-in, the framework and the type library lie
// in the folder of the running program.
#pragma once

#include <string>

// [any thread] The full path of a file in this program's folder.
std::wstring BesideThisProgram(const wchar_t* file);
std::string BesideThisProgram(const char* file);
