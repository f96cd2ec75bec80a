// The interrupts of vemra-host: Ctrl-C, Ctrl-Break or a closing console only raise a flag.
#include <windows.h>

#include "Interrupt.h"

namespace vemra::render {

namespace {

volatile LONG g_interrupted = 0;

// [console's thread] Only raises the flag; the render stops at its next buffer.
BOOL WINAPI OnConsoleEvent(DWORD) {
    InterlockedExchange(&g_interrupted, 1);
    return TRUE;
}

}  // namespace

void CatchInterrupts() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool InterruptRequested() { return g_interrupted != 0; }

}  // namespace vemra::render
