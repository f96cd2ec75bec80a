// Ctrl-C, a closed terminal or a polite kill stop a render between two buffers, so that the
// temporary output is removed instead of left behind.
#pragma once

namespace vemra::render {

void CatchInterrupts();    // [main thread] at start-up
bool InterruptRequested();  // [any thread] async-signal-safe flag
void ThrowIfInterrupted();  // throws ToolError with kExitInterrupted

}  // namespace vemra::render
