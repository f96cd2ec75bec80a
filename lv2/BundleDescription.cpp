// vemra-lv2-bundle OUTDIR BINARY PRESET...: writes the bundle's manifest.ttl and the plug-ins'
// description, vemrakalidor.ttl, into OUTDIR. Run by the build, so that the ports say what the
// code says: symbols and names from the parameter names, defaults from the parameter block,
// ranges from the editor's sliders. Each PRESET is a name whose description the bundle holds
// in presets/NAME.ttl.
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "ControlMapping.h"
#include "EffectState.h"
#include "PluginPorts.h"
#include "PresetFile.h"
#include "TurtleNumber.h"

namespace {

using namespace vemra;

std::string Prefixes() {
    return "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
           "@prefix log: <" LV2_LOG_PREFIX "> .\n"
           "@prefix lv2: <" LV2_CORE_PREFIX "> .\n"
           "@prefix pprops: <" LV2_PORT_PROPS_PREFIX "> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix units: <" LV2_UNITS_PREFIX "> .\n"
           "@prefix urid: <" LV2_URID_PREFIX "> .\n";
}

// What a control port says besides its range: its unit and whether hosts should draw it on a
// logarithmic scale. The gains are linear coefficients spanning six decades.
std::string ControlExtras(SliderRule rule) {
    switch (rule) {
    case SliderRule::Frequency:
        return "\t\tunits:unit units:hz ;\n";
    case SliderRule::BandGain:
    case SliderRule::OutGain:
        return "\t\tunits:unit units:coef ;\n\t\tlv2:portProperty pprops:logarithmic ;\n";
    default:
        return "";
    }
}

std::string ControlPort(int index, const EffectState& defaults) {
    const SliderRow* row = nullptr;
    for (const SliderRow& r : kSliders)
        if (r.Parameter == index) row = &r;
    // The editor's extremes, whichever end of the slider each lies at.
    const float a = ReadSlider(row->Rule, row->Minimum).Value;
    const float b = ReadSlider(row->Rule, row->Maximum).Value;
    const std::string name = kEffectParameterNames[index];
    return "[\n\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:index " + std::to_string(index) +
           " ;\n\t\tlv2:symbol \"" + name + "\" ;\n\t\tlv2:name \"" + name + "\" ;\n" +
           ControlExtras(row->Rule) + "\t\tlv2:default " +
           lv2::TurtleFloat(defaults.*kEffectParameterFields[index]) + " ;\n\t\tlv2:minimum " +
           lv2::TurtleFloat(std::min(a, b)) + " ;\n\t\tlv2:maximum " +
           lv2::TurtleFloat(std::max(a, b)) + "\n\t]";
}

std::string AudioPort(std::uint32_t index, bool input, const std::string& symbol,
                      const std::string& name) {
    return std::string("[\n\t\ta lv2:") + (input ? "InputPort" : "OutputPort") +
           " , lv2:AudioPort ;\n\t\tlv2:index " + std::to_string(index) + " ;\n\t\tlv2:symbol \"" +
           symbol + "\" ;\n\t\tlv2:name \"" + name + "\"\n\t]";
}

std::string Plugin(const char* uri, std::uint32_t channels) {
    const EffectState defaults = DefaultEffectState();
    std::string ports;
    for (int i = 0; i < int(lv2::kControlPorts); ++i)
        ports += (i ? " , " : "") + ControlPort(i, defaults);
    if (channels == 1) {
        ports += " , " + AudioPort(lv2::AudioInPort(0), true, "in", "In");
        ports += " , " + AudioPort(lv2::AudioOutPort(1, 0), false, "out", "Out");
    } else {
        ports += " , " + AudioPort(lv2::AudioInPort(0), true, "in_left", "In left");
        ports += " , " + AudioPort(lv2::AudioInPort(1), true, "in_right", "In right");
        ports += " , " + AudioPort(lv2::AudioOutPort(2, 0), false, "out_left", "Out left");
        ports += " , " + AudioPort(lv2::AudioOutPort(2, 1), false, "out_right", "Out right");
    }
    return std::string("\n<") + uri + ">\n\ta lv2:Plugin , lv2:DistortionPlugin ;\n" +
           "\tdoap:name \"VemraKalidor" + (channels == 1 ? " (mono)" : "") + "\" ;\n" +
           "\trdfs:comment \"Three-band distortion: a state-variable filter splits the signal "
           "into low, band and high parts, each scaled, bent by a power curve and clipped, then "
           "summed and scaled.\" ;\n" +
           "\tlv2:minorVersion 0 ;\n\tlv2:microVersion 1 ;\n" +
           "\tlv2:optionalFeature lv2:hardRTCapable , log:log , urid:map ;\n" +
           "\tlv2:port " + ports + " .\n";
}

bool Write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) std::fprintf(stderr, "vemra-lv2-bundle: cannot write %s\n", path.c_str());
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: vemra-lv2-bundle OUTDIR BINARY PRESET...\n");
        return 1;
    }
    const std::string dir = argv[1];
    const std::string binary = argv[2];

    std::string manifest = Prefixes() + "@prefix pset: <" LV2_PRESETS_PREFIX "> .\n";
    for (const char* uri : {lv2::kStereoUri, lv2::kMonoUri})
        manifest += std::string("\n<") + uri + ">\n\ta lv2:Plugin ;\n\tlv2:binary <" + binary +
                    "> ;\n\trdfs:seeAlso <vemrakalidor.ttl> .\n";
    for (int i = 3; i < argc; ++i)
        manifest += "\n" + lv2::PresetManifestEntry(std::string(lv2::kPresetUriPrefix) + argv[i],
                                                    std::string("presets/") + argv[i] + ".ttl");

    const std::string description =
        Prefixes() + Plugin(lv2::kStereoUri, 2) + Plugin(lv2::kMonoUri, 1);
    return Write(dir + "/manifest.ttl", manifest) && Write(dir + "/vemrakalidor.ttl", description)
               ? 0
               : 1;
}
