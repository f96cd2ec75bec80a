// The interrupts of vemra-render: SIGINT, SIGTERM and SIGHUP raise a flag, and end the wait on
// a stalled input stream. SIGPIPE is ignored, so that a reader that goes away is a failed write
// with its one line rather than a silent death.
#include "SignalInterrupt.h"

#include <unistd.h>

#include <csignal>

#include "Interrupt.h"

namespace vemra::render {

namespace {

volatile std::sig_atomic_t interrupted = 0;
volatile std::sig_atomic_t readingFd = -1;
int endedFd = -1;  // the read end of a pipe whose write end is closed: it reads as ended

extern "C" void OnInterrupt(int) {
    interrupted = 1;
    // dup2 is safe in a handler; the broken-off read, taken up again, finds the end.
    if (readingFd >= 0 && endedFd >= 0) ::dup2(endedFd, readingFd);
}

}  // namespace

void CatchInterrupts() {
    int ends[2];
    if (::pipe(ends) == 0) {
        ::close(ends[1]);
        endedFd = ends[0];
    }
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a FIFO's open, waiting for the other end, is broken off.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool InterruptRequested() { return interrupted != 0; }

void InterruptEndsReading(int fd) { readingFd = fd; }

}  // namespace vemra::render
