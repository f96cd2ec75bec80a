// The standard streams of a native tool. One that the tool was started without (`<&-`, `>&-`)
// is opened onto the null device at start-up, so that no file the tool opens later takes its
// number: an input opened as descriptor 1 would be standard output's, and an output opened as
// descriptor 2 would take the messages. Which ones were closed is remembered, so that "-" can
// still say so.
#pragma once

namespace vemra::render {

void KeepStandardStreamsOpen();     // [main thread] at start-up, before anything is opened
bool StandardStreamClosed(int fd);  // [main thread] whether descriptor fd (0 to 2) was closed
                                    // when KeepStandardStreamsOpen ran

}  // namespace vemra::render
