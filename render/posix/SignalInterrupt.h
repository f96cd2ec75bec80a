// What vemra-render's interrupt handler does besides raising the flag of Interrupt.h.
#pragma once

namespace vemra::render {

// [main thread] While fd is a pipe or device being read, an interrupt makes it read as ended:
// libsndfile takes up a read that a signal broke off again, and would wait for a stalled
// writer. -1 forgets it.
void InterruptEndsReading(int fd);

}  // namespace vemra::render
