/*
 * Turns an unhandled exception into one "@result fail crashed" line on standard output and then
 * ends the process with status 3. ReportCrashes installs the filter, which takes the kind of
 * failure from ExceptionName and the place from CodeAddress and sends the line through WriteLine.
 * ProcessEnding puts the exit code of an ended process into words and shares the names of
 * ExceptionName.
 */
#include "CrashReport.h"

#include <windows.h>
#include <psapi.h>

#include "GuardedMemory.h"
#include "Validation.h"

namespace vemra::validate {

namespace {

// A finished line reads, for example, "@result fail crashed in STEP: access violation reading
// 0x00000010 at NAME.dll+0x1234". The "in" part is left out when DoingNow has nothing to tell.
LONG WINAPI OnUnhandled(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    std::string line = "@result fail crashed";
    const char* doing = DoingNow();
    if (doing && *doing) line += std::string(" in ") + doing;
    line += ": " + ExceptionName(record->ExceptionCode);
    // Only for this code are the two parameters read as the kind of access and the address
    // touched, where 0 is a read, 1 a write and 8 an execution. Other exceptions give their
    // parameters other meanings.
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
        const ULONG_PTR kind = record->ExceptionInformation[0];
        const ULONG_PTR address = record->ExceptionInformation[1];
        // At least eight digits, all of them where a 64-bit address needs more.
        line += Format(" %s 0x%08llx",
                       kind == 1   ? "writing"
                       : kind == 8 ? "executing"
                                   : "reading",
                       static_cast<unsigned long long>(address));
        const std::string where = GuardedBlock::Describe(address);
        if (!where.empty()) line += " (" + where + ")";
    }
    line += " at " + CodeAddress(record->ExceptionAddress);
    WriteLine(line);
    // Ends the process without static destructors or DLL detach calls, which could fault or hang
    // in a damaged process. Status 3 lies below the exception codes, so ProcessEnding words it as
    // an ordinary exit status.
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void ReportCrashes() {
    // Keeps the system from showing an error box, which would leave the process waiting for
    // someone to close it. Child processes inherit this mode by default.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(OnUnhandled);
}

void WriteLine(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    // Goes straight to the handle: text in a stdio buffer would be lost at TerminateProcess, and
    // the crashed thread might hold the stream's lock.
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}

std::string ExceptionName(unsigned long code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
        return "access violation";
    case EXCEPTION_STACK_OVERFLOW:
        return "stack overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
        return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION:
        return "privileged instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        return "integer division by zero";
    case EXCEPTION_INT_OVERFLOW:
        return "integer overflow";
    case EXCEPTION_FLT_INVALID_OPERATION:
        return "floating-point invalid operation";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        return "floating-point division by zero";
    case EXCEPTION_FLT_OVERFLOW:
        return "floating-point overflow";
    case EXCEPTION_FLT_UNDERFLOW:
        return "floating-point underflow";
    case EXCEPTION_FLT_INEXACT_RESULT:
        return "floating-point inexact result";
    case EXCEPTION_FLT_DENORMAL_OPERAND:
        return "floating-point denormal operand";
    case EXCEPTION_FLT_STACK_CHECK:
        return "x87 stack fault";
    case 0xC00002B4:
        return "floating-point multiple faults (SSE)";
    case 0xC00002B5:
        return "floating-point multiple traps (SSE)";
    case EXCEPTION_IN_PAGE_ERROR:
        return "in-page error";
    case EXCEPTION_DATATYPE_MISALIGNMENT:
        return "misaligned access";
    case 0xC0000409:
        return "stack buffer overrun";
    case 0xC0000374:
        return "heap corruption";
    default:
        // ProcessEnding recognizes an unnamed code by the leading "exception ", so the two must
        // change together.
        return Format("exception 0x%08lx", code);
    }
}

std::string CodeAddress(const void* address) {
    // The module is taken only when the address lies inside its image: asked about address 0
    // the system answers the program itself, whose offset would then wrap around.
    HMODULE module = nullptr;
    MODULEINFO image{};
    const auto at = reinterpret_cast<ULONG_PTR>(address);
    // The lookup leaves the module's reference count alone, so there is no handle to free
    // afterwards.
    if (address &&
        GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(address), &module) &&
        GetModuleInformation(GetCurrentProcess(), module, &image, sizeof image)) {
        const auto base = reinterpret_cast<ULONG_PTR>(image.lpBaseOfDll);
        // The lower bound is tested first because the subtraction is unsigned and would wrap for
        // an address below the base.
        if (at >= base && at - base < image.SizeOfImage) {
            char path[MAX_PATH];
            const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
            std::string name(path, length);
            const size_t slash = name.find_last_of("\\/");
            if (slash != std::string::npos) name.erase(0, slash + 1);
            // An offset stays the same wherever the module is loaded: base 0x10000000 and address
            // 0x10001234 give "NAME.dll+0x1234".
            return Format("%s+0x%llx", name.c_str(), static_cast<unsigned long long>(at - base));
        }
    }
    return Format("0x%08llx (in no module)", static_cast<unsigned long long>(at));
}

// For example, 3 gives "ended with exit status 3", and 0xC0000005 gives "ended by an unhandled
// exception, access violation (0xc0000005)".
std::string ProcessEnding(unsigned long exitCode) {
    // An unhandled exception ends a process with its code, an NTSTATUS of warning or error
    // severity (0x8... or 0xC...); anything below is what the process passed to exit.
    if (exitCode < 0x80000000ul) return Format("ended with exit status %lu", exitCode);
    const std::string name = ExceptionName(exitCode);
    // An unnamed code already carries its number, so it is not added again: 0xE0000001 gives
    // "ended by an unhandled exception 0xe0000001".
    if (name.compare(0, 10, "exception ") == 0) return "ended by an unhandled " + name;
    return "ended by an unhandled exception, " + name + Format(" (0x%08lx)", exitCode);
}

}  // namespace vemra::validate
