// A COM client that knows only the interface tables and the class ids: it registers the DLL with
// regsvr32 as an installer would, then creates and drives the effect through CoCreateInstance,
// and checks the samples against the processing core. Its own program, since COM keeps the DLL
// loaded until the process ends.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "StreamSession.h"
#include "ModuleTestSupport.h"

namespace {

class ComClient : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RunSystemProgram(L"regsvr32.exe", L"/s \"" + PluginPath() + L"\""), 0);
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    }
    void TearDown() override {
        CoUninitialize();
        RunSystemProgram(L"regsvr32.exe", L"/s /u \"" + PluginPath() + L"\"");
    }
};

std::vector<float> TestSignal(size_t count) {
    std::vector<float> samples(count);
    uint32_t seed = 12345;
    for (float& s : samples) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<float>(static_cast<int32_t>(seed) >> 8) / 8388608.0f;
    }
    return samples;
}

TEST_F(ComClient, CreatesByProgIdAndClassId) {
    CLSID fromProgId = {};
    ASSERT_EQ(CLSIDFromProgID(L"VemraKalidor.Effect", &fromProgId), S_OK);
    EXPECT_TRUE(IsEqualGUID(fromProgId, kClsidDistortionEffect));
    ComRef<IUnknown> effect;
    EXPECT_EQ(
        CoCreateInstance(fromProgId, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, effect.OutVoid()),
        S_OK);
    EXPECT_TRUE(effect);
    ComRef<IUnknown> none;
    EXPECT_EQ(CoCreateInstance(kClsidDistortionEffect, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IClassFactory, none.OutVoid()),
              E_NOINTERFACE);
    EXPECT_FALSE(none);
}

TEST_F(ComClient, DrivesTheEffectLikeAHost) {
    ComRef<IInPlaceEffect> effect;
    ASSERT_EQ(CoCreateInstance(kClsidDistortionEffect, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IInPlaceEffect, effect.OutVoid()),
              S_OK);
    ComRef<IInPlaceEffect> alias =
        vemra::test::Query<IInPlaceEffect>(effect.get(), IID_IInPlaceEffectAlias);
    EXPECT_EQ(alias.get(), effect.get()) << "both identities give the same table";
    ComRef<IDistortionParams> params =
        vemra::test::Query<IDistortionParams>(effect.get(), IID_IDistortionParams);
    ASSERT_TRUE(params);

    // The host's road: format, a saved state, one parameter through automation, buffers.
    vemra::StreamFormat format = vemra::FloatStreamFormat(2, 48000);
    const auto* header = reinterpret_cast<const WAVEFORMATEX*>(&format);
    EXPECT_EQ(effect->CheckFormat(header), 1);
    EXPECT_EQ(effect->SetFormat(header), 1);
    EXPECT_EQ(effect->GetStateSize(), vemra::test::kStateSize);
    vemra::EffectState state = {2500.0f, 0.25f, 1.5f, 2.0f, 0.5f, 2.0f, 0.75f, 3.0f, 0.8f};
    EXPECT_EQ(effect->LoadState(&state, vemra::test::kStateSize), 1);
    EXPECT_EQ(params->put_MidGain(4.0f), S_OK);
    state.MidGain = 4.0f;
    float midGain = 0.0f;
    EXPECT_EQ(params->get_MidGain(&midGain), S_OK);
    EXPECT_BITS(4.0f, midGain);

    // Two buffers through the DLL and through the core, the filter memory carried over.
    constexpr int kFrames = 150;
    std::vector<float> samples = TestSignal(2 * kFrames * 2);
    std::vector<float> expected = samples;
    vemra::FilterState filter = {};
    vemra::StreamSession session;
    for (int buffer = 0; buffer < 2; ++buffer) {
        EXPECT_EQ(effect->Process(samples.data() + buffer * kFrames * 2, kFrames), 1);
        session.Process(state, format, filter, expected.data() + buffer * kFrames * 2, kFrames);
    }
    int mismatches = 0;
    for (size_t i = 0; i < samples.size() && mismatches < 5; ++i) {
        if (vemra::test::Bits(samples[i]) != vemra::test::Bits(expected[i])) {
            ++mismatches;
            ADD_FAILURE() << "sample " << i << ": got " << vemra::test::Show(samples[i])
                          << ", expected " << vemra::test::Show(expected[i]);
        }
    }

    vemra::EffectState saved = {};
    EXPECT_EQ(effect->SaveState(&saved, vemra::test::kStateSize), 1);
    EXPECT_EQ(std::memcmp(&saved, &state, vemra::test::kStateSize), 0)
        << "the saved record is not the state set";
}

}  // namespace
