#include "Interrupt.h"

#include <csignal>

#include "ToolError.h"

namespace vemra::render {

namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) { interrupted = 1; }

}  // namespace

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

bool InterruptRequested() { return interrupted != 0; }

void ThrowIfInterrupted() {
    if (interrupted) throw ToolError("interrupted; nothing written", kExitInterrupted);
}

}  // namespace vemra::render
