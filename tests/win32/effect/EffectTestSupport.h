// What the effect tests share: a fresh effect from the DLL, its other interfaces, stream
// headers, and the saved parameter block.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "DistortionParams.h"
#include "EffectState.h"
#include "HostFramework.h"
#include "PluginInstance.h"
#include "StreamFormat.h"

namespace vemra::test {

// The object's other interface, by identity; fails the test when it is refused.
template <class T>
ComRef<T> Query(IUnknown* object, REFIID iid) {
    ComRef<T> face;
    const HRESULT hr = object->QueryInterface(iid, face.OutVoid());
    EXPECT_EQ(S_OK, hr) << "QueryInterface";
    return face;
}

inline ComRef<IDistortionParams> ParamsOf(IUnknown* effect) {
    return Query<IDistortionParams>(effect, IID_IDistortionParams);
}

// The count as it stands, read by AddRef and put back by Release.
inline ULONG CountOf(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

// The header a host passes for a float stream.
inline WAVEFORMATEX WaveFormat(const StreamFormat& header) {
    WAVEFORMATEX format;
    static_assert(sizeof(StreamFormat) == 18, "the header's 18 bytes");
    std::memcpy(&format, &header, sizeof header);
    return format;
}
inline WAVEFORMATEX FloatFormat(WORD channels, DWORD rate) {
    return WaveFormat(FloatStreamFormat(channels, rate));
}

// The effect's parameter block as SaveState gives it.
inline EffectState SavedState(IInPlaceEffect* effect) {
    EffectState state{};
    EXPECT_EQ(1, effect->SaveState(&state, sizeof state)) << "SaveState";
    return state;
}

}  // namespace vemra::test
