// The interrupts of vemra-render: SIGINT, SIGTERM and SIGHUP only raise a flag.
#include <csignal>

#include "Interrupt.h"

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

}  // namespace vemra::render
