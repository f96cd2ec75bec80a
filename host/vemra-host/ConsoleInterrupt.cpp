// The interrupts of vemra-host: Ctrl-C, Ctrl-Break, a closing console, a logoff or a shutdown
// only raise a flag.
#include <windows.h>

#include "Interrupt.h"

namespace vemra::render {

namespace {

volatile LONG g_interrupted = 0;

// [console's thread] Only raises the flag; the render stops at its next buffer. A closing
// console, a logoff or a shutdown ends the process as soon as the handler returns, so for those
// the handler does not return: the render removes its temporary and exits, which ends this
// thread too (and should the system end the process first, the temporary, marked for deletion,
// goes with it).
BOOL WINAPI OnConsoleEvent(DWORD event) {
    InterlockedExchange(&g_interrupted, 1);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void CatchInterrupts() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool InterruptRequested() { return g_interrupted != 0; }

}  // namespace vemra::render
