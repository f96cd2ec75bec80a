// The plug-in under test: loaded as a host loads it, its classes found through the
// framework's listing, its objects created through its class factory.
#include "Validation.h"

#include <cstdarg>
#include <cstring>
#include <stdexcept>

#include "FrameworkApi.h"
#include "ProgramFolder.h"

namespace vemra::validate {

namespace {

// One per thread, so DoingNow answers for the calling thread alone. Only the pointer is kept: the
// text must outlive its use here, up to the thread's next call of Doing.
thread_local const char* g_doing = "";

}  // namespace

const std::vector<GUID>& EffectInterfaces() {
    static const std::vector<GUID> ids = {
        IID_IUnknown,  IID_IInPlaceEffect,    IID_IInPlaceEffectAlias, IID_ISpecifyPropertyPages,
        IID_IDispatch, IID_IDistortionParams, IID_IEditNotify};
    return ids;
}

const std::vector<GUID>& PageInterfaces() {
    static const std::vector<GUID> ids = {IID_IUnknown, IID_IEffectPage, IID_IEffectPageAlias};
    return ids;
}

const std::vector<GUID>& RefusedInterfaces() {
    static const std::vector<GUID> ids = {
        IID_IClassFactory,
        IID_IPersist,
        IID_IMarshal,
        IID_NULL,
        {0x37AF4206,
         0x97BE,
         0x11D4,
         {0xA7, 0x50, 0x00, 0x80, 0xAD, 0x8B, 0xD1, 0xC4}},  // one past ours
        {0xF7FDEB84,
         0xB94C,
         0x11CF,
         {0xBB, 0xF8, 0x00, 0xAA, 0x00, 0xA8, 0x65, 0x8E}},  // one past IInPlaceEffect
    };
    return ids;
}

std::string DefaultPluginPath() { return BesideThisProgram("VemraKalidor.dll"); }

// The listing can hold factories of other modules too, hence the filter. The first factory of a
// kind supplies the class id and later ones are only counted: two effects give effects == 2 with
// the first one's id.
ListedClasses ListClassesOf(HMODULE module) {
    ListedClasses listed;
    const LONG count = VemraFrameworkFactoryCount();
    for (LONG i = 0; i < count; ++i) {
        VemraFactoryInfo info{};
        if (!VemraFrameworkGetFactory(i, &info) || info.module != module) continue;
        if (info.kind == VEMRA_FACTORY_EFFECT && listed.effects++ == 0)
            listed.effectClass = info.classId;
        if (info.kind == VEMRA_FACTORY_PAGE && listed.pages++ == 0) listed.pageClass = info.classId;
    }
    return listed;
}

// When Load throws, the constructor fails and ~Target does not run, which is why Load frees the
// module itself before reporting a missing effect factory.
Target::Target(const std::string& path) : module_(path, false) { Load(); }

void Target::Free() { module_.Free(); }

void Target::Load() {
    Doing("LoadLibrary of the plug-in");
    if (!module_.Load()) throw std::runtime_error(module_.Describe());
    // Read only after the module is in, because its factories register while it loads.
    const ListedClasses listed = ListClassesOf(module_.Module());
    if (listed.effects == 0) {
        module_.Free();
        throw std::runtime_error(
            module_.Path() + " registered no effect factory with the framework while it loaded");
    }
    effectClass_ = listed.effectClass;
    pageClass_ = listed.pageClass;
    hasPage_ = listed.pages > 0;
}

Target::~Target() { Free(); }

// Returns null on failure, otherwise a pointer that carries one reference for the caller to
// release. The caller must cast it to the interface that iid names, since a void pointer keeps no
// type.
void* Target::Create(REFCLSID classId, REFIID iid) const {
    ComRef<IClassFactory> factory;
    Doing("DllGetClassObject");
    if (FAILED(module_.GetClassObject(classId, IID_IClassFactory, factory.OutVoid())) || !factory)
        return nullptr;
    void* object = nullptr;
    Doing("IClassFactory::CreateInstance");
    if (FAILED(factory->CreateInstance(nullptr, iid, &object))) return nullptr;
    return object;
}

ComRef<IInPlaceEffect> Target::NewEffect() const {
    return ComRef<IInPlaceEffect>(
        static_cast<IInPlaceEffect*>(Create(effectClass_, IID_IInPlaceEffect)));
}

ComRef<IEffectPage> Target::NewPage() const {
    // Without a page factory pageClass_ names no class of this module, so the factory is not
    // asked.
    if (!hasPage_) return ComRef<IEffectPage>();
    return ComRef<IEffectPage>(static_cast<IEffectPage*>(Create(pageClass_, IID_IEffectPage)));
}

// ---- CheckResult ---------------------------------------------------------------------------

void CheckResult::Fail(const std::string& what) {
    // Failures are all counted but only the first three texts are kept, so a check that fails
    // thousands of times still reports one readable line.
    if (failures_++ < 3) kept_.push_back(what);
}

void CheckResult::Figure(const std::string& figure) { figures_.push_back(figure); }

// The first word is the status that RunInChild splits off. Five failures give "fail a; b; c (and 2
// more)", then the figures after a semicolon. A skip reason shows only when nothing failed.
std::string CheckResult::Line() const {
    if (!skipped_.empty() && failures_ == 0) return "skip " + skipped_;
    std::string line = failures_ ? "fail " : "pass ";
    for (size_t i = 0; i < kept_.size(); ++i) line += (i ? "; " : "") + kept_[i];
    if (failures_ > static_cast<long>(kept_.size()))
        line += Format(" (and %ld more)", failures_ - static_cast<long>(kept_.size()));
    if (failures_ && !figures_.empty()) line += "; ";
    for (size_t i = 0; i < figures_.size(); ++i) line += (i ? ", " : "") + figures_[i];
    return line;
}

// ---- Small helpers -------------------------------------------------------------------------

void Doing(const char* what) { g_doing = what; }
const char* DoingNow() { return g_doing; }

std::string Format(const char* format, ...) {
    // Longer text is cut to 1023 characters; vsnprintf still terminates it.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

}  // namespace vemra::validate
