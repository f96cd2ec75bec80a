// The standard registry keys of an in-process server, for the factories the framework keeps.
// Nothing here allocates from the C++ runtime or throws: names are built in fixed buffers and
// the module's path in one block from the C heap, so that no memory at all is a result.
#pragma once

#include "FactoryTable.h"

// A ProgID is at most 39 characters.
constexpr size_t kProgIdCapacity = 40;

// The ProgID of an effect factory, "<ANSI name>.Effect", into `progId`; false (and an empty
// text) when the name would not make a valid one (empty, too long, or with characters other
// than letters, digits, '.' and '_').
bool EffectProgId(IInPlaceFactory* factory, wchar_t (&progId)[kProgIdCapacity]);

// [any thread] For every kept factory: HKCR\CLSID\{id} (default: the factory's name), its
// InprocServer32 (the module's full path, ThreadingModel Both) and, for effects, the ProgID with
// its CLSID key and CLSID\{id}\ProgID. All or nothing per class: a class that cannot be written
// whole is removed again and its error returned. SELFREG_E_CLASS for an effect whose name makes
// no valid ProgID (nothing is written then); E_OUTOFMEMORY when the module's path has no room.
HRESULT WriteServerKeys(HINSTANCE module);
// [any thread] Removes what WriteServerKeys writes; a ProgID only while it still names this class.
// Keys already gone are no error.
HRESULT RemoveServerKeys();
