#include "ConsoleInterrupt.h"

#include <windows.h>

#include "ToolError.h"

namespace {

volatile LONG g_interrupted = 0;

// [console's thread] Only raises the flag; the render stops at its next buffer.
BOOL WINAPI OnConsoleEvent(DWORD) {
    InterlockedExchange(&g_interrupted, 1);
    return TRUE;
}

}  // namespace

void CatchInterrupts() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void ThrowIfInterrupted() {
    if (g_interrupted)
        throw vemra::render::ToolError("interrupted; nothing written", vemra::render::kExitInterrupted);
}
