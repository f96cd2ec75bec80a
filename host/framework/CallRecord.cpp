/*
 * Keeps one record, under one slim lock, of how the framework's operations were called and what
 * their next calls must return. Each operation passes through TakeForcedResult; AddFactory and
 * RegisterServer store their argument before that, so it is on record even when the result is
 * forced. The exported functions set, read and empty the same record.
 */
#include "CallRecord.h"

#include "FactoryTable.h"

namespace {

struct Record {
    LONG calls[VEMRA_OP_COUNT];
    bool forced[VEMRA_OP_COUNT];
    LONG forcedResult[VEMRA_OP_COUNT];
    IInPlaceFactory* effectFactory;
    IPropPageFactory* pageFactory;
    HINSTANCE registeredModule;
};

SRWLOCK g_lock = SRWLOCK_INIT;
Record g_record = {};  // guarded by g_lock

// Guards the array indexes that arrive through the exported functions: 0 to 5 pass, -1 and 6 do
// not.
bool KnownOperation(LONG operation) { return operation >= 0 && operation < VEMRA_OP_COUNT; }

}  // namespace

// The operation is not range-checked here, so callers must pass a valid one; *result stays
// untouched on false.
bool TakeForcedResult(LONG operation, LONG* result) {
    AcquireSRWLockExclusive(&g_lock);
    ++g_record.calls[operation];
    bool forced = g_record.forced[operation];
    if (forced) {
        *result = g_record.forcedResult[operation];
        // Cleared under the same hold as the read, so two simultaneous calls cannot both take it.
        g_record.forced[operation] = false;
    }
    ReleaseSRWLockExclusive(&g_lock);
    return forced;
}

void RecordEffectFactory(IInPlaceFactory* factory) {
    AcquireSRWLockExclusive(&g_lock);
    g_record.effectFactory = factory;
    ReleaseSRWLockExclusive(&g_lock);
}

void RecordPageFactory(IPropPageFactory* factory) {
    AcquireSRWLockExclusive(&g_lock);
    g_record.pageFactory = factory;
    ReleaseSRWLockExclusive(&g_lock);
}

void RecordRegisteredModule(HINSTANCE module) {
    AcquireSRWLockExclusive(&g_lock);
    g_record.registeredModule = module;
    ReleaseSRWLockExclusive(&g_lock);
}

// ---- The test controls of FrameworkApi.h ----

BOOL __stdcall VemraFrameworkForceNextResult(LONG operation, LONG result) {
    if (!KnownOperation(operation)) return FALSE;
    AcquireSRWLockExclusive(&g_lock);
    // One slot per operation, not a queue: forcing twice before a call leaves only the later
    // result.
    g_record.forced[operation] = true;
    g_record.forcedResult[operation] = result;
    ReleaseSRWLockExclusive(&g_lock);
    return TRUE;
}

LONG __stdcall VemraFrameworkCallCount(LONG operation) {
    if (!KnownOperation(operation)) return -1;
    AcquireSRWLockShared(&g_lock);
    LONG calls = g_record.calls[operation];
    ReleaseSRWLockShared(&g_lock);
    return calls;
}

IInPlaceFactory* __stdcall VemraFrameworkLastEffectFactory(void) {
    AcquireSRWLockShared(&g_lock);
    IInPlaceFactory* factory = g_record.effectFactory;
    ReleaseSRWLockShared(&g_lock);
    return factory;
}

IPropPageFactory* __stdcall VemraFrameworkLastPageFactory(void) {
    AcquireSRWLockShared(&g_lock);
    IPropPageFactory* factory = g_record.pageFactory;
    ReleaseSRWLockShared(&g_lock);
    return factory;
}

HINSTANCE __stdcall VemraFrameworkLastRegisteredModule(void) {
    AcquireSRWLockShared(&g_lock);
    HINSTANCE module = g_record.registeredModule;
    ReleaseSRWLockShared(&g_lock);
    return module;
}

void __stdcall VemraFrameworkReset(void) {
    AcquireSRWLockExclusive(&g_lock);
    g_record = Record{};
    ReleaseSRWLockExclusive(&g_lock);
    // The table has its own lock, taken only after g_lock is released, so the two never nest here.
    ClearFactoryEntries();
}
