// A crash inside the plug-in ends the check's process with one result line that says what
// the process was doing and where it faulted, instead of a debugger's backtrace.
#pragma once

#include <string>

namespace vemra::validate {

// [main thread, once] From now on an unhandled exception in any thread prints
// "@result fail crashed ..." on standard output and ends the process with status 3.
void ReportCrashes();

// Writes one line to standard output at once, past any buffering.
void WriteLine(const std::string& line);

// What an exception code is, in words ("access violation", "stack overflow", ...).
std::string ExceptionName(unsigned long code);

// "MODULE+0xOFFSET" for a code address inside a module's image, "0xADDRESS (in no module)"
// for any other.
std::string CodeAddress(const void* address);

// How a process ended, from its exit code: "ended with exit status 3", or "ended by an
// unhandled exception, access violation (0xc0000005)".
std::string ProcessEnding(unsigned long exitCode);

}  // namespace vemra::validate
