// The standard registry keys of an in-process server, for the factories the framework keeps.
#pragma once

#include "FactoryTable.h"

#include <string>
#include <vector>

// The ProgID of an effect factory, "<ANSI name>.Effect"; empty when the name would not make a
// valid one (empty, too long, or with characters other than letters, digits, '.' and '_').
std::wstring EffectProgId(IInPlaceFactory* factory);

// [any thread] For every entry: HKCR\CLSID\{id} (default: the factory's name), its
// InprocServer32 (the module's full path, ThreadingModel Both) and, for effects, the ProgID with
// its CLSID key and CLSID\{id}\ProgID. All or nothing per class: a class that cannot be written
// whole is removed again and its error returned. SELFREG_E_CLASS for an effect whose name makes
// no valid ProgID (nothing is written then).
HRESULT WriteServerKeys(const std::vector<FactoryEntry>& entries, HINSTANCE module);
// [any thread] Removes what WriteServerKeys writes; a ProgID only while it still names this class.
// Keys already gone are no error.
HRESULT RemoveServerKeys(const std::vector<FactoryEntry>& entries);
