// File names for the wide Win32 calls: the ANSI calls, and mmio's own file opening, stop at
// MAX_PATH (260) and 128 characters, well short of what a file system takes.
#pragma once

#include <windows.h>

#include <string>

// The full name in the "\\?\" form that the wide calls take at any length.
std::wstring LongPath(const std::string& path);

// A name in Windows' own form, for a dialog that shows it: a name with forward slashes (as a
// Unix shell passes it under Wine) becomes its full name with backslashes, which for a Unix
// path is the Z: name of the same file; any other name passes unchanged.
std::string WindowsPath(const std::string& path);

// What a name reaches: FILE_TYPE_DISK for a file (or a directory), FILE_TYPE_CHAR for a device,
// FILE_TYPE_PIPE for a pipe or FIFO, FILE_TYPE_UNKNOWN when nothing is there. Opens the name
// without access to its data, which does not wait for a FIFO's other end.
DWORD FileTypeOf(const std::string& path);

// The file a name reaches once symbolic links are followed, in the "\\?\" form; the full name
// itself when nothing is there yet.
std::wstring FinalPath(const std::string& path);

// Whether two names reach one file (the same volume and file index), or for names with nothing
// there yet the same full name. A device takes any number of writers.
bool SameFile(const std::string& a, const std::string& b);
