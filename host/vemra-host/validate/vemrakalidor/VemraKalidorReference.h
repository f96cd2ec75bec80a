// VemraKalidor's own checks: its reference for the battery's checks (its documented answers,
// its record, its samples from the portable core, its page's rule) and the check that only it
// gets (fire-one-set).
#pragma once

#include "Reference.h"
#include "Validation.h"

namespace vemra::validate {

// The reference when the plug-in under test is VemraKalidor (its effect class is ours), else
// null: a foreign plug-in.
const Reference* VemraKalidorReferenceFor(const Target& target);

// fire-one-set: every buffer processed while changes arrive equals the core with one of the
// parameter sets the effect held meanwhile. Skipped without a reference.
void FireOneSetCheck(CheckContext&);

}  // namespace vemra::validate
