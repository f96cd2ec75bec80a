// Texts from a module's string table, for the fixed 128-character fields of the factories.
#pragma once

#include <windows.h>

// [any thread] no lock. Loads the entry as ANSI into a 128-byte scratch buffer (at most 127
// characters; longer text is cut), converts it from the ANSI code page into `dest`, whose
// capacity is sizeInBytes / 2 characters, and returns `dest`. `dest` always ends with a
// terminator; it holds the empty text when the entry is missing or cannot be converted.
WCHAR* LoadWideText(HINSTANCE module, WCHAR* dest, int sizeInBytes, UINT entry);

// [any thread] no lock. Loads the entry as ANSI straight into `dest` (capacity characters, the
// terminator included) and returns `dest`; the empty text when the entry is missing.
char* LoadAnsiText(HINSTANCE module, char* dest, int capacity, UINT entry);
