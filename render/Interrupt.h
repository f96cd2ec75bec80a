// Ctrl-C, a closed terminal or console, or a polite kill stop a render between two buffers, so
// that the temporary output is removed instead of left behind. Each program catches them in its
// platform's way: vemra-render with signals, vemra-host with a console control handler.
#pragma once

#include "ToolError.h"

namespace vemra::render {

void CatchInterrupts();     // [main thread] at start-up
bool InterruptRequested();  // [any thread] only reads a flag that the catcher raises

// [main thread] Throws ToolError with kExitInterrupted once an interrupt has come.
inline void ThrowIfInterrupted() {
    if (InterruptRequested()) throw ToolError("interrupted; nothing written", kExitInterrupted);
}

}  // namespace vemra::render
