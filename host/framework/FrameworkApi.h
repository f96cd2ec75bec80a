// The stand-in framework's own C API, exported by CWDXPX1.dll beside CActiveMovieManager: a
// listing of the registered factories for hosts, and controls for tests.
#pragma once

#include "HostFramework.h"

#ifdef VEMRA_BUILDING_FRAMEWORK
#define VEMRA_FRAMEWORK_API __declspec(dllexport)
#else
#define VEMRA_FRAMEWORK_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// ---- For hosts -----------------------------------------------------------------------------

enum VemraFactoryKind {
    VEMRA_FACTORY_EFFECT = 1,  // an IInPlaceFactory
    VEMRA_FACTORY_PAGE = 2,    // an IPropPageFactory
};

// One registered factory and its texts, as the factory hands them out when listed. The text
// pointers belong to the factory. Fields that do not apply to the kind are null or 0.
struct VemraFactoryInfo {
    LONG kind;  // VemraFactoryKind
    GUID classId;
    const WCHAR* name;           // GetName
    const char* ansiName;        // effect: IFactoryInfo GetAnsiName
    const char* helpFile;        // effect: IFactoryInfo GetHelpFile
    LONG infoFlag;               // effect: IFactoryInfo GetInfoFlag
    HINSTANCE resourceInstance;  // page: GetResourceInstance
    LONG dialogId;               // page: GetDialogId
    HMODULE module;              // the module the factory was added from
};

// [any thread] How many factories are registered.
VEMRA_FRAMEWORK_API LONG __stdcall VemraFrameworkFactoryCount(void);
// [any thread] Fills *info for the factory at index (in registration order); FALSE when the
// index is out of range or info is null.
VEMRA_FRAMEWORK_API BOOL __stdcall VemraFrameworkGetFactory(LONG index,
                                                            struct VemraFactoryInfo* info);

// ---- For tests -----------------------------------------------------------------------------

// The six CActiveMovieManager operations, for the controls below.
enum VemraFrameworkOperation {
    VEMRA_OP_GET_CLASS_OBJECT = 0,
    VEMRA_OP_CAN_UNLOAD_NOW = 1,
    VEMRA_OP_REGISTER_SERVER = 2,
    VEMRA_OP_UNREGISTER_SERVER = 3,
    VEMRA_OP_ADD_EFFECT_FACTORY = 4,
    VEMRA_OP_ADD_PAGE_FACTORY = 5,
    VEMRA_OP_COUNT = 6,
};

// [any thread] The next call of the operation returns `result` instead of its own result, once.
// For the two AddFactory operations the factory is still recorded (see below) and is kept when
// `result` is zero or more; a negative result keeps nothing. For the others the work is not done:
// GetClassObject sets its result slot to null, RegisterServer writes nothing (but records its
// handle), UnregisterServer removes nothing. FALSE for an unknown operation.
VEMRA_FRAMEWORK_API BOOL __stdcall VemraFrameworkForceNextResult(LONG operation, LONG result);
// [any thread] How often the operation was called since the last reset; -1 for an unknown one.
VEMRA_FRAMEWORK_API LONG __stdcall VemraFrameworkCallCount(LONG operation);
// [any thread] The factory passed to the last AddFactory of that kind, kept or not; null if none.
VEMRA_FRAMEWORK_API IInPlaceFactory* __stdcall VemraFrameworkLastEffectFactory(void);
VEMRA_FRAMEWORK_API IPropPageFactory* __stdcall VemraFrameworkLastPageFactory(void);
// [any thread] The handle passed to the last RegisterServer; null if none.
VEMRA_FRAMEWORK_API HINSTANCE __stdcall VemraFrameworkLastRegisteredModule(void);
// [any thread] Forgets the factories, forced results, counts and recorded arguments; for a test
// that unloads and reloads the plug-in.
VEMRA_FRAMEWORK_API void __stdcall VemraFrameworkReset(void);

#ifdef __cplusplus
}
#endif
