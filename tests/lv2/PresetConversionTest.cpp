// Saved states to LV2 presets and back: every float crosses unchanged, through our reader and
// through the parser lilv hosts use; vemra-lv2-preset says clearly what it refuses.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/presets/presets.h>
#include <serd/serd.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <map>

#include "ControlMapping.h"
#include "Lv2TestSupport.h"
#include "PluginPorts.h"
#include "PortValues.h"
#include "PresetFile.h"
#include "TurtleNumber.h"

namespace vemra::test {
namespace {

const char* const kShippedPresets[] = {"clean",     "warm",        "crunch",   "fuzz",
                                       "bass-grit", "treble-bite", "telephone"};

// Floats of every exponent, both signs, with the mantissas at the ends of the binade and a
// spread between: subnormals, the largest float and the smallest normal among them.
std::vector<float> FloatsToCross() {
    std::vector<float> floats;
    SignalRandom random(11);
    for (std::uint32_t exponent = 0; exponent < 255; ++exponent) {  // 255: NaN and infinities
        std::vector<std::uint32_t> mantissas = {0, 1, 2, 0x400000, 0x7FFFFE, 0x7FFFFF};
        for (int i = 0; i < 40; ++i) mantissas.push_back(std::uint32_t(random.Next() >> 41));
        for (std::uint32_t m : mantissas)
            for (std::uint32_t sign : {0u, 0x80000000u})
                floats.push_back(FromBits(sign | exponent << 23 | m));
    }
    // Values users type, whose shortest text is short.
    for (float v : {0.1f, 0.2f, 0.3f, 1.0f / 3, 100.0f, 5900.0f, 1e-5f, 1e10f, 123456.7f})
        floats.push_back(v);
    return floats;
}

TEST(TurtleNumber, EveryFloatReadsBackThroughOursAndLilvsParser) {
    for (float v : FloatsToCross()) {
        const std::string text = lv2::TurtleFloat(v);
        EXPECT_EQ(std::string::npos, text.find_first_of("eE")) << "not in decimal form: " << text;
        const std::optional<float> ours = lv2::ReadTurtleFloat(text, "").value;
        ASSERT_TRUE(ours.has_value()) << Show(v) << " written as " << text;
        EXPECT_BITS(v, *ours) << text;
        // lilv reads a number with serd's own parser into a double, then takes the float.
        EXPECT_BITS(v, float(serd_strtod(text.c_str(), nullptr))) << text;
    }
    EXPECT_EQ("100.0", lv2::TurtleFloat(100));
    EXPECT_EQ("0.1", lv2::TurtleFloat(0.1f));
    EXPECT_EQ("-0.0", lv2::TurtleFloat(-0.0f));
    EXPECT_EQ("0.0001", lv2::TurtleFloat(1e-4f));
    EXPECT_EQ("0.000015848931", lv2::TurtleFloat(1.58489319e-05f));
    EXPECT_EQ("340282350000000000000000000000000000000.0", lv2::TurtleFloat(FLT_MAX));
    EXPECT_EQ("", lv2::TurtleFloat(std::nanf("")));
    EXPECT_EQ("", lv2::TurtleFloat(-HUGE_VALF));
}

TEST(TurtleNumber, ReadsTurtlesNumbersAndNothingElse) {
    const std::string xsd = "http://www.w3.org/2001/XMLSchema#";
    struct Case {
        const char* text;
        std::string datatype;
        bool read;
        float value;
    };
    const Case cases[] = {
        {"1", "", true, 1},
        {"-2.5", xsd + "decimal", true, -2.5f},
        {".5", "", true, 0.5f},
        {"1e3", xsd + "double", true, 1000},
        {"+7", xsd + "integer", true, 7},
        {"1e-45", "", true, 1e-45f},
        {"-0.0", "", true, -0.0f},
        {"0e-99", "", true, 0},
        {"INF", xsd + "float", false, 0},
        {"-INF", xsd + "double", false, 0},
        {"NaN", xsd + "float", false, 0},
        {"1e-50", "", false, 0},
        {"INF", "", false, 0},
        {"inf", xsd + "float", false, 0},
        {"0x1p3", "", false, 0},
        {" 1", "", false, 0},
        {"1.0.0", "", false, 0},
        {"1e", "", false, 0},
        {"e5", "", false, 0},
        {"1e39", "", false, 0},
        {"1", xsd + "string", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " ^^" + c.datatype);
        const std::optional<float> v = lv2::ReadTurtleFloat(c.text, c.datatype).value;
        ASSERT_EQ(c.read, v.has_value());
        if (c.read) {
            EXPECT_BITS(c.value, *v);
        }
    }
}

class PresetConversion : public ScratchTest {
protected:
    ToolRun Convert(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{VEMRA_LV2_PRESET_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        return Run(argv);
    }
    static std::string StateBytes(const EffectState& s) {
        std::string bytes(kEffectStateSize, '\0');
        SaveEffectState(s, bytes.data(), bytes.size());
        return bytes;
    }
};

// What a preset gives back for a state: each value through its port's value and back (the
// nearest for a gain that its port cannot hold).
EffectState ThroughPorts(const EffectState& state, int* inexact = nullptr) {
    EffectState back = state;
    for (std::uint32_t i = 0; i < lv2::kParameterPorts; ++i) {
        const lv2::PortValue port = lv2::PortOfParameter(i, state.*kEffectParameterFields[i]);
        back.*kEffectParameterFields[i] = lv2::ParameterOfPort(i, port.value);
        if (inexact) *inexact += !port.exact;
    }
    return back;
}

// A record of floats at a time, state -> preset -> state with the command, and the preset read by
// lilv as a host applies it. Every float crosses unchanged but a gain that no float of
// decibels gives back exactly, which comes back as the nearest, and the command says so.
TEST_F(PresetConversion, EveryFloatCrossesBothWaysAndReachesHosts) {
    std::vector<float> floats = FloatsToCross();
    while (floats.size() % kEffectParameterCount) floats.push_back(1);
    int crossed = 0, gains = 0;
    // A few hundred command runs would cost more than they show: the command on the first
    // states, the library it calls on the rest.
    for (std::size_t at = 0; at < floats.size(); at += kEffectParameterCount) {
        EffectState state;
        std::memcpy(&state, &floats[at], sizeof state);
        int inexact = 0;
        const EffectState expected = ThroughPorts(state, &inexact);
        crossed += kEffectParameterCount - inexact;
        gains += 4;
        const std::string preset = Path("p.ttl");
        if (at < kEffectParameterCount * 20 || at + kEffectParameterCount >= floats.size()) {
            WriteBytes(Path("in.state"), StateBytes(state));
            const ToolRun r = Convert({"to-preset", Path("in.state"), preset});
            ASSERT_EQ(0, r.status);
            std::size_t warnings = 0;
            for (std::size_t p = r.err.find("warning:"); p != std::string::npos;
                 p = r.err.find("warning:", p + 1))
                ++warnings;
            EXPECT_EQ(std::size_t(inexact), warnings) << r.err;
            ASSERT_EQ(0, Convert({"to-state", preset, Path("out.state")}).status);
            EXPECT_EQ(StateBytes(expected), ReadFile(Path("out.state"))) << "floats from " << at;
        } else {
            WriteBytes(preset, lv2::PresetTurtle({"urn:test:p", "p", state}));
            const lv2::Preset back = lv2::ReadPresetFile(preset, "");
            EXPECT_EQ(StateBytes(expected), StateBytes(back.params)) << "floats from " << at;
        }
        LilvNode* subject =
            lilv_new_uri(Host().world(), lv2::ReadPresetFile(preset, "").uri.c_str());
        LilvState* host =
            lilv_state_new_from_file(Host().world(), Host().map(), subject, preset.c_str());
        lilv_node_free(subject);
        ASSERT_NE(nullptr, host);
        struct Seen {
            const EffectState* state;
            int count = 0;
        } seen{&state};
        lilv_state_emit_port_values(
            host,
            [](const char* symbol, void* data, const void* value, std::uint32_t size,
               std::uint32_t) {
                auto& s = *static_cast<Seen*>(data);
                const int i = lv2::ControlPortIndex(symbol);
                ASSERT_TRUE(i >= 0 && i < int(lv2::kParameterPorts)) << symbol;
                float got;
                ASSERT_EQ(4u, size);
                std::memcpy(&got, value, 4);
                EXPECT_BITS(
                    lv2::PortOfParameter(std::uint32_t(i), s.state->*kEffectParameterFields[i])
                        .value,
                    got)
                    << symbol;
                ++s.count;
            },
            &seen);
        EXPECT_EQ(kEffectParameterCount, seen.count);
        lilv_state_free(host);
    }
    // Most floats cross as they are, all but gains everywhere.
    EXPECT_GT(crossed, int(floats.size()) - gains);
}

// Every position of every slider of the editor, and every shipped preset, crosses exactly both
// ways: state -> preset -> state, and preset -> state -> preset as the same text. A gain step x
// is x/2 dB in the preset.
TEST_F(PresetConversion, EditorStepsAndShippedPresetsCrossExactly) {
    for (const SliderRow& row : kSliders) {
        for (int position = row.Minimum; position <= row.Maximum; ++position) {
            const SliderReading reading = ReadSlider(row.Rule, position);
            const auto port = std::uint32_t(row.Parameter);
            const lv2::PortValue value = lv2::PortOfParameter(port, reading.Value);
            ASSERT_TRUE(value.exact) << kEffectParameterNames[port] << " at " << position;
            EXPECT_BITS(reading.Value, lv2::ParameterOfPort(port, value.value));
            // The decibels the editor's label shows.
            if (lv2::IsDecibelPort(port)) {
                EXPECT_BITS(float(reading.Label.Number), value.value);
            }
        }
    }
    for (const char* name : kShippedPresets) {
        SCOPED_TRACE(name);
        const std::string source = VEMRA_SOURCE_DIR "/lv2/presets/" + std::string(name) + ".ttl";
        ASSERT_EQ(0, Convert({"to-state", source, Path("p.state")}).status);
        const lv2::Preset preset = lv2::ReadPresetFile(source, "");
        const ToolRun r = Convert({"to-preset", "--label", preset.label, "--uri", preset.uri,
                                   Path("p.state"), Path("p.ttl")});
        ASSERT_EQ(0, r.status);
        EXPECT_EQ("", r.err);
        EXPECT_EQ(ReadFile(source), ReadFile(Path("p.ttl")));
        EXPECT_EQ(ReadFile(VEMRA_LV2_BUNDLE "/presets/" + std::string(name) + ".state"),
                  ReadFile(Path("p.state")));
    }
}

// A bundle of its own, for ~/.lv2: lilv finds the preset there, for our plug-ins, with the
// state's values and the label given.
TEST_F(PresetConversion, BundleForTheHostsToFind) {
    EffectState state = DefaultEffectState();
    state.MidGain = 4;
    state.MidDist = 7;
    WriteBytes(Path("my tone.state"), StateBytes(state));
    const std::string bundle = Path("my-tone.lv2");
    ASSERT_EQ(0, Convert({"to-preset", "--bundle", "--label", "My \"tone\"", Path("my tone.state"),
                          bundle})
                     .status);

    LilvWorld* world = lilv_world_new();
    LilvNode* uri = lilv_new_file_uri(world, nullptr, (bundle + "/").c_str());
    lilv_world_load_bundle(world, uri);
    lilv_node_free(uri);
    LilvNode* type = lilv_new_uri(world, "http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
    LilvNode* presetClass = lilv_new_uri(world, LV2_PRESETS__Preset);
    LilvNodes* presets = lilv_world_find_nodes(world, nullptr, type, presetClass);
    ASSERT_EQ(1u, lilv_nodes_size(presets));
    const LilvNode* preset = lilv_nodes_get_first(presets);
    lilv_world_load_resource(world, preset);
    LilvNode* appliesTo = lilv_new_uri(world, LV2_CORE__appliesTo);
    LilvNodes* plugins = lilv_world_find_nodes(world, preset, appliesTo, nullptr);
    EXPECT_EQ(2u, lilv_nodes_size(plugins));
    LilvState* host = lilv_state_new_from_world(world, Host().map(), preset);
    ASSERT_NE(nullptr, host);
    EXPECT_STREQ("My \"tone\"", lilv_state_get_label(host));
    lilv_state_free(host);
    EXPECT_EQ(StateBytes(state),
              StateBytes(lv2::ReadPresetFile(bundle + "/my-tone.ttl", "").params));
    lilv_nodes_free(plugins);
    lilv_nodes_free(presets);
    for (LilvNode* n : {type, presetClass, appliesTo}) lilv_node_free(n);
    lilv_world_free(world);
}

// The command never writes over its own input, by any name or link, nor into a folder that is
// not a preset bundle of its own: each refusal names both paths and leaves every file as it was.
TEST_F(PresetConversion, NeverWritesOverItsInputOrAForeignBundle) {
    namespace fs = std::filesystem;
    EffectState state = DefaultEffectState();
    state.MidGain = 4;
    WriteBytes(Path("x.state"), StateBytes(state));
    WriteBytes(Path("p.ttl"), lv2::PresetTurtle({"urn:test:p", "p", state}));
    fs::create_symlink(Path("x.state"), Path("link.state"));
    fs::create_hard_link(Path("p.ttl"), Path("hard.ttl"));
    // The plug-in's own bundle, as make install leaves it; and an empty folder.
    fs::copy(VEMRA_LV2_BUNDLE, Path("installed.lv2"), fs::copy_options::recursive);
    fs::create_directory(Path("empty.lv2"));
    WriteBytes(Path("file.lv2"), "not a folder");
    // A bundle of ours whose preset file is, by its name, the input.
    ASSERT_EQ(0, Convert({"to-preset", "--bundle", Path("x.state"), Path("mine.lv2")}).status);
    WriteBytes(Path("mine.lv2/mine.ttl"), StateBytes(state));

    const auto snapshot = [&] {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(dir_))
            if (e.is_regular_file() && e.path().filename() != ".stderr")
                files[e.path().string()] = ReadFile(e.path().string());
        return files;
    };
    struct Case {
        std::vector<std::string> args;
        std::string in, out;
    };
    const Case cases[] = {
        {{"to-preset", Path("x.state"), Path("x.state")}, Path("x.state"), Path("x.state")},
        {{"to-preset", Path("x.state"), Path("link.state")}, Path("x.state"), Path("link.state")},
        {{"to-preset", Path("link.state"), Path("x.state")}, Path("link.state"), Path("x.state")},
        {{"to-state", Path("p.ttl"), Path("p.ttl")}, Path("p.ttl"), Path("p.ttl")},
        {{"to-state", Path("p.ttl"), Path("hard.ttl")}, Path("p.ttl"), Path("hard.ttl")},
        {{"to-preset", "--bundle", Path("x.state"), Path("installed.lv2")},
         Path("x.state"),
         Path("installed.lv2")},
        {{"to-preset", "--bundle", Path("x.state"), Path("empty.lv2")},
         Path("x.state"),
         Path("empty.lv2")},
        {{"to-preset", "--bundle", Path("x.state"), Path("file.lv2")},
         Path("x.state"),
         Path("file.lv2")},
        {{"to-preset", "--bundle", Path("mine.lv2/mine.ttl"), Path("mine.lv2")},
         Path("mine.lv2/mine.ttl"),
         Path("mine.lv2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[c.args.size() - 2] + " " + c.args.back());
        const auto before = snapshot();
        const ToolRun r = Convert(c.args);
        EXPECT_EQ(1, r.status);
        // Both paths, each where it is named (twice when the two are spelt alike).
        const std::size_t out = r.err.find(c.out);
        EXPECT_NE(std::string::npos, out) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.in, c.in == c.out ? out + 1 : 0)) << r.err;
        EXPECT_TRUE(before == snapshot()) << "a file changed";
        EXPECT_FALSE(fs::exists(Path("empty.lv2/manifest.ttl")));
    }
    EXPECT_TRUE(fs::is_symlink(Path("link.state")));

    // A bundle it made, it may make again: the new preset replaces the old.
    state.MidGain = 2;
    WriteBytes(Path("y.state"), StateBytes(state));
    ASSERT_EQ(0, Convert({"to-preset", "--bundle", Path("y.state"), Path("mine.lv2")}).status);
    EXPECT_EQ(StateBytes(state),
              StateBytes(lv2::ReadPresetFile(Path("mine.lv2/mine.ttl"), "").params));
}

TEST_F(PresetConversion, RefusalsSayWhyAndWriteNothing) {
    EffectState withNan = DefaultEffectState();
    withNan.HighDist = std::nanf("");
    WriteBytes(Path("nan.state"), StateBytes(withNan));
    EffectState withInf = DefaultEffectState();
    withInf.LowGain = -HUGE_VALF;
    WriteBytes(Path("inf.state"), StateBytes(withInf));
    WriteBytes(Path("short.state"), std::string(35, '\0'));
    const std::string head = lv2::PresetPrefixes() + "<urn:a> a pset:Preset ; lv2:port ";
    const auto port = [](const char* symbol, const char* value) {
        return std::string("[ lv2:symbol \"") + symbol + "\" ; pset:value " + value + " ]";
    };
    std::string all;
    for (int i = 0; i < 9; ++i)
        all += (i ? " , " : "") + port(lv2::kControlPortInfo[i].symbol, "1.0");
    std::string eight;
    for (int i = 0; i < 8; ++i)
        eight += (i ? " , " : "") + port(lv2::kControlPortInfo[i].symbol, "1.0");
    WriteBytes(Path("missing.ttl"), head + eight + " .\n");
    WriteBytes(Path("unknown.ttl"), head + all + " , " + port("Drive", "1.0") + " .\n");
    WriteBytes(Path("twice.ttl"), head + all + " , " + port("width", "1.0") + " .\n");
    WriteBytes(Path("string.ttl"), head + eight + " , " + port("out_gain", "\"loud\"") + " .\n");
    WriteBytes(Path("huge.ttl"), head + eight + " , " + port("out_gain", "1e40") + " .\n");
    WriteBytes(Path("two.ttl"),
               head + all + " .\n<urn:b> a pset:Preset ; lv2:port " + all + " .\n");
    WriteBytes(Path("broken.ttl"), head + all);
    // Values a host would read as something else: NaN and the infinities as 0, a number too
    // small for a float as 0.
    const std::string xsd = "<http://www.w3.org/2001/XMLSchema#";
    WriteBytes(
        Path("nan.ttl"),
        head + eight + " , " + port("out_gain", ("\"NaN\"^^" + xsd + "float>").c_str()) + " .\n");
    WriteBytes(
        Path("inf.ttl"),
        head + eight + " , " + port("out_gain", ("\"INF\"^^" + xsd + "float>").c_str()) + " .\n");
    WriteBytes(
        Path("minus-inf.ttl"),
        head + eight + " , " + port("out_gain", ("\"-INF\"^^" + xsd + "double>").c_str()) + " .\n");
    WriteBytes(Path("tiny.ttl"), head + eight + " , " + port("out_gain", "1e-50") + " .\n");
    // Input past what a preset needs, refused before the Turtle parser sees it: collections
    // nested 100,000 deep (which took the parser down), and a file of 2 MiB.
    WriteBytes(Path("deep.ttl"), head + all + " .\n<urn:a> <urn:x> " + std::string(100000, '(') +
                                     std::string(100000, ')') + " .\n");
    WriteBytes(Path("big.ttl"), head + all + " .\n" + std::string(2 << 20, '#') + "\n");

    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"to-preset", Path("nan.state"), Path("out")}, "HighDist is NaN"},
        {{"to-preset", Path("inf.state"), Path("out")}, "LowGain is infinite"},
        {{"to-preset", Path("short.state"), Path("out")}, "35 bytes"},
        {{"to-preset", Path("none.state"), Path("out")}, "No such file"},
        {{"to-state", Path("missing.ttl"), Path("out")}, "no value for out_gain"},
        {{"to-state", Path("unknown.ttl"), Path("out")}, "Drive is not a port of VemraKalidor"},
        {{"to-state", Path("twice.ttl"), Path("out")}, "width is given twice"},
        {{"to-state", Path("string.ttl"), Path("out")}, "loud, is not a number"},
        {{"to-state", Path("huge.ttl"), Path("out")},
         "1e40, is beyond the range of a 32-bit float"},
        {{"to-state", Path("nan.ttl"), Path("out")},
         "out_gain, NaN, is not a number, which hosts read as 0"},
        {{"to-state", Path("inf.ttl"), Path("out")},
         "out_gain, INF, is infinite, which hosts read as 0"},
        {{"to-state", Path("minus-inf.ttl"), Path("out")}, "out_gain, -INF, is infinite"},
        {{"to-state", Path("tiny.ttl"), Path("out")},
         "1e-50, is too small for a 32-bit float, which would make it 0"},
        {{"to-state", Path("deep.ttl"), Path("out")}, "nested more than 64 deep"},
        {{"to-state", Path("big.ttl"), Path("out")}, "larger than 1 MiB"},
        {{"to-state", Path("two.ttl"), Path("out")}, "several presets; choose one with --uri"},
        {{"to-state", "--uri", "urn:c", Path("two.ttl"), Path("out")}, "no preset urn:c"},
        {{"to-state", Path("broken.ttl"), Path("out")}, "not valid Turtle"},
        {{"to-state", Path("two.ttl")}, "two files"},
        {{"convert", Path("two.ttl"), Path("out")}, "to-preset or to-state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ToolRun r = Convert(c.args);
        EXPECT_EQ(1, r.status);
        EXPECT_NE(std::string::npos, r.err.find(c.says)) << r.err;
        EXPECT_FALSE(std::filesystem::exists(Path("out")));
    }
    // --uri chooses among several.
    ASSERT_EQ(0, Convert({"to-state", "--uri", "urn:b", Path("two.ttl"), Path("out")}).status);
    EXPECT_EQ(36u, ReadFile(Path("out")).size());
    // A URI that is no IRI is refused before anything is written.
    WriteBytes(Path("ok.state"), StateBytes(DefaultEffectState()));
    const ToolRun bad =
        Convert({"to-preset", "--uri", "has space", Path("ok.state"), Path("out2")});
    EXPECT_EQ(1, bad.status);
    EXPECT_NE(std::string::npos, bad.err.find("not a URI")) << bad.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out2")));
}

}  // namespace
}  // namespace vemra::test
