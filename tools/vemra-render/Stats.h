// Peak and RMS of a sound file, one line, so that a render can be judged by its numbers.
#pragma once

#include <string>

#include "SoundSource.h"

namespace vemra::render {

// The line for the source: peak and RMS over all its samples, linear and in dBFS, then its
// channels, rate and length. Samples that are not finite are left out and counted.
std::string StatsLine(SoundSource& source);

}  // namespace vemra::render
