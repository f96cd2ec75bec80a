/*
 * Records the names under which one thread creates or opens kernel objects. The constructor points
 * the ntdll imports of kernelbase and kernel32 at Recorder stubs, which note the name and pass the
 * call on; the destructor stops the recording and restores the slots. The thread id and the list
 * are globals that the stubs share, so only one watch should live at a time, on the thread that
 * made it.
 */
#include "NamedObjectWatch.h"

#include <winternl.h>

#include <cstring>

#include "ImportTable.h"

namespace {

DWORD g_thread = 0;                // the thread watched, 0 when none is
std::vector<std::string> g_names;  // written by that thread only

void Record(const char* call, const OBJECT_ATTRIBUTES* attributes) {
    // Other threads pass through the stubs as well; this check keeps them away from the list,
    // which has no lock.
    if (GetCurrentThreadId() != g_thread) return;
    if (!attributes || !attributes->ObjectName || attributes->ObjectName->Length == 0) return;
    const UNICODE_STRING& name = *attributes->ObjectName;
    // Length is in bytes, and the text need not end in a null, so the count is passed explicitly:
    // 10 bytes are 5 characters.
    const int length = static_cast<int>(name.Length / sizeof(WCHAR));
    std::string text(call);
    text += ' ';
    // The first call only measures. Given an explicit length, it counts no terminator, so the
    // string gets exactly the size needed.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, name.Buffer, length, nullptr, 0, nullptr, nullptr);
    std::string narrow(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, name.Buffer, length, &narrow[0], size, nullptr, nullptr);
    g_names.push_back(text + narrow);
}

// Every native call watched takes the handle slot, the access and the object's attributes
// first; what follows is 32 bits each, passed on as it came.
template <int kCall, class... Rest>
struct Recorder {
    // kCall keeps these statics apart for calls with the same parameters; without it NtOpenEvent
    // and NtOpenMutant would share one original.
    static inline NTSTATUS(NTAPI* original)(PHANDLE, ACCESS_MASK, const OBJECT_ATTRIBUTES*,
                                            Rest...) = nullptr;
    static inline const char* name = nullptr;
    static NTSTATUS NTAPI Call(PHANDLE handle, ACCESS_MASK access,
                               const OBJECT_ATTRIBUTES* attributes, Rest... rest) {
        // Recorded before the call is made, so requests that fail are listed too.
        Record(name, attributes);
        return original(handle, access, attributes, rest...);
    }
};

struct WatchedCall {
    const char* name;
    void** original;
    void* recorder;
};

template <int kCall, class... Rest>
WatchedCall Watch(const char* name) {
    using R = Recorder<kCall, Rest...>;
    // Set when FindWatched first builds its table, which is before any slot can point at this
    // recorder.
    R::name = name;
    return {name, reinterpret_cast<void**>(&R::original), reinterpret_cast<void*>(&R::Call)};
}

const WatchedCall* FindWatched(const char* name) {
    static const WatchedCall watched[] = {
        Watch<0, DWORD, DWORD, DWORD, DWORD>("NtCreateSection"),
        Watch<1>("NtOpenSection"),
        Watch<2, DWORD, DWORD>("NtCreateEvent"),
        Watch<3>("NtOpenEvent"),
        Watch<4, DWORD>("NtCreateMutant"),
        Watch<5>("NtOpenMutant"),
        Watch<6, DWORD, DWORD>("NtCreateSemaphore"),
        Watch<7>("NtOpenSemaphore"),
        Watch<8, DWORD>("NtCreateTimer"),
        Watch<9>("NtOpenTimer"),
        Watch<10>("NtCreateJobObject"),
        Watch<11>("NtOpenJobObject"),
    };
    for (const WatchedCall& w : watched)
        if (std::strcmp(w.name, name) == 0) return &w;
    return nullptr;
}

}  // namespace

NamedObjectWatch::NamedObjectWatch() {
    g_names.clear();
    for (const wchar_t* dll : {L"kernelbase.dll", L"kernel32.dll"}) {
        ForEachImport(GetModuleHandleW(dll), [&](const ImportEntry& entry) {
            if (lstrcmpiA(entry.dll, "ntdll.dll") != 0 || !entry.name) return;
            const WatchedCall* w = FindWatched(entry.name);
            if (!w) return;
            // Both DLLs may import the same function; the first slot supplies the original. It
            // must be in place before the slot is written, as any thread may enter the recorder
            // from then on.
            if (!*w->original) *w->original = *entry.slot;
            entries_.push_back({entry.slot, *entry.slot});
            WriteImportSlot(entry.slot, w->recorder);
        });
    }
    // Set last, so that nothing done while patching is recorded; the destructor clears it first
    // for the same reason.
    g_thread = GetCurrentThreadId();
}

NamedObjectWatch::~NamedObjectWatch() {
    g_thread = 0;
    for (const Entry& entry : entries_) WriteImportSlot(entry.slot, entry.original);
}

// Returns a copy in call order with repeats kept, each item being the native call, a space and the
// object's name.
std::vector<std::string> NamedObjectWatch::Names() const { return g_names; }
