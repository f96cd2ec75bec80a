// Ctrl-C, Ctrl-Break or a closing console stop a render between two buffers, so that the
// temporary output is removed instead of left behind.
#pragma once

void CatchInterrupts();     // [main thread] at start-up
void ThrowIfInterrupted();  // [main thread] throws ToolError with status 130
