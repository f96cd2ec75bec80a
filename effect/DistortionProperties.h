// IDistortionParams' property operations by parameter, in record order, from the one list of
// EffectState.h: for whoever reaches the nine parameters through the interface's table by
// index or by name (the editor page, vemra-host, the validator, the tests' stand-ins). The
// compiler holds each entry to the interface the .idl declares; a test holds the order to the
// type library.
#pragma once

#include "DistortionParams.h"  // generated from DistortionParams.idl
#include "EffectState.h"

namespace vemra {

struct DistortionProperty {
    const char* Name;
    HRESULT (STDMETHODCALLTYPE IDistortionParams::*Get)(float* value);
    HRESULT (STDMETHODCALLTYPE IDistortionParams::*Put)(float value);
    float EffectState::*Field;  // the same parameter in a record
};

#define VEMRA_PROPERTY_ROW(Name, Default) \
    {#Name, &IDistortionParams::get_##Name, &IDistortionParams::put_##Name, &EffectState::Name},
inline constexpr DistortionProperty kDistortionProperties[kEffectParameterCount] = {
    VEMRA_EFFECT_PARAMETERS(VEMRA_PROPERTY_ROW)};
#undef VEMRA_PROPERTY_ROW

}  // namespace vemra
