/*
 * Moves parameter values as raw 32-bit patterns, either through the member pointers of the
 * property table or through IDispatch, and joins the threads of a check. DispatchParams looks up
 * its ids once, on construction, and Put relies on them, so available() has to be asked first.
 */
#include "ParamAccess.h"

#include <cstring>

#include "CrashReport.h"

namespace vemra::validate {

// The index is not checked and must lie in 0 to kParameterCount - 1. Copying the bytes converts
// nothing: 0x3F800000 arrives as 1.0f.
HRESULT PutParameter(IDistortionParams* params, int index, std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, 4);
    return (params->*kDistortionProperties[index].Put)(value);
}

// A null pointer is passed on as null; NullsCheck relies on that.
HRESULT GetParameter(IDistortionParams* params, int index, std::uint32_t* bits) {
    return (params->*kDistortionProperties[index].Get)(reinterpret_cast<float*>(bits));
}

DispatchParams::DispatchParams(IDistortionParams* params) : params_(params) {
    UINT infos = 0;
    Doing("IDispatch::GetTypeInfoCount");
    if (!params || FAILED(params->GetTypeInfoCount(&infos)) || infos == 0) return;
    // A single name that does not resolve leaves available_ false, even if earlier ids were filled
    // in.
    for (int i = 0; i < kParameterCount; ++i) {
        wchar_t name[32];
        MultiByteToWideChar(CP_ACP, 0, ParameterName(i), -1, name, 32);
        LPOLESTR names[1] = {name};
        Doing("IDispatch::GetIDsOfNames");
        if (FAILED(params->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &ids_[i])))
            return;
    }
    available_ = true;
}

HRESULT DispatchParams::Put(int index, std::uint32_t bits) const {
    VARIANTARG argument;
    VariantInit(&argument);
    argument.vt = VT_R4;
    std::memcpy(&argument.fltVal, &bits, 4);
    // IDispatch wants the new value of a property put as an argument named DISPID_PROPERTYPUT.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&argument, &named, 1, 1};
    return params_->Invoke(ids_[index], IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT,
                           &params, nullptr, nullptr, nullptr);
}

// A running thread still uses its Job, so the threads must have been joined before this.
Crew::~Crew() {
    for (Job* job : jobs_) {
        if (job->handle) CloseHandle(job->handle);
        delete job;
    }
}

DWORD WINAPI Crew::Run(void* job) {
    static_cast<Job*>(job)->fn();
    return 0;
}

void Crew::JoinOrReportDeadlock(double limitSeconds) {
    // One deadline for all threads: with a limit of 10 s, a first thread that takes 4 s leaves 6 s
    // for the rest. Past it the wait is 0, which still recognises a finished thread.
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(limitSeconds * 1000);
    std::string stuck;
    for (Job* job : jobs_) {
        const ULONGLONG now = GetTickCount64();
        const DWORD wait = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        if (WaitForSingleObject(job->handle, wait) == WAIT_TIMEOUT)
            stuck += (stuck.empty() ? "" : ", ") + std::string(job->name);
    }
    if (stuck.empty()) return;
    WriteLine(
        Format("@result fail deadlock: %s still inside the plug-in %g s after the check ended",
               stuck.c_str(), limitSeconds));
    // Ends the process without running destructors, which would free jobs that the stuck threads
    // still use.
    TerminateProcess(GetCurrentProcess(), 5);
}

}  // namespace vemra::validate
