/*
 * Answers the framework's queries about the effect and builds its instances; each text is reloaded
 * into a field of the factory, so the returned pointer outlives the call.
 */
#include "EffectFactory.h"

#include <new>

#include "ClassIds.h"
#include "DistortionEffect.h"
#include "ModuleText.h"
#include "PluginApp.h"
#include "resource.h"

const GUID* CEffectFactory::GetClassId() { return &CLSID_DistortionEffect; }

const WCHAR* CEffectFactory::GetName() {
    // The size is in bytes: 256 here, which LoadWideText halves to 128 characters.
    return LoadWideText(ModuleInstance(), name_, sizeof name_, IDS_EFFECT_NAME);
}

// The module state is not switched: building an effect needs none of the module's resources.
IUnknown* CEffectFactory::CreateInstance() {
    CDistortionEffect* effect = new (std::nothrow) CDistortionEffect;
    if (!effect) return nullptr;
    // The cast settles which base's IUnknown the caller gets.
    return static_cast<IDistortionParams*>(effect);
}

const char* CEffectFactory::GetAnsiName() {
    return LoadAnsiText(ModuleInstance(), ansiName_, sizeof ansiName_, IDS_EFFECT_ANSI_NAME);
}

const char* CEffectFactory::GetHelpFile() {
    return LoadAnsiText(ModuleInstance(), helpFile_, sizeof helpFile_, IDS_HELP_FILE);
}

LONG CEffectFactory::GetInfoFlag() { return 1; }
