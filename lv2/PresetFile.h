// LV2 presets of the plug-ins, as Turtle, and the bridge between them and the 36-byte saved
// state: a preset holds the control ports' values (the gains in decibels, PortValues.h), and
// each parameter crosses exactly both ways wherever its port can hold it.
// Portable: no Windows header.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "EffectState.h"

namespace vemra::lv2 {

// Why a preset cannot be written or read, in one line for the user.
class PresetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Preset {
    std::string uri;    // an absolute IRI
    std::string label;  // what hosts list it as
    EffectState params;
};

// The preset's Turtle description, for both plug-ins. Throws PresetError for a NaN or an
// infinity among the values (hosts would read another value), or a URI that is no IRI. A gain
// that no value of its decibel port gives back exactly is written as the nearest, and a line
// saying so goes to `inexact`.
std::string PresetTurtle(const Preset& preset, std::vector<std::string>* inexact = nullptr);

// What a bundle's manifest says of a preset described in `file` (relative to the bundle).
std::string PresetManifestEntry(const std::string& uri, const std::string& file);

// The prefixes that PresetTurtle and PresetManifestEntry use, for the head of a file.
std::string PresetPrefixes();

// The preset described in the Turtle file at `path`: the one with this URI or, when `uri` is
// empty, the file's only preset. Every one of the nine parameter ports needs exactly one
// numeric value, read as PortValues.h says; Enabled (which hosts save too) is passed over,
// other symbols are refused, other statements ignored. A file larger than a preset could be,
// or nested deeper, is refused before it is parsed. Throws PresetError.
Preset ReadPresetFile(const std::string& path, const std::string& uri);

}  // namespace vemra::lv2
