// vemra-lv2-bundle OUTDIR BINARY PRESET...: writes the bundle's manifest.ttl and the plug-ins'
// description, vemrakalidor.ttl, into OUTDIR. Run by the build, so that the ports say what the
// code says: the port table of PluginPorts.h, with each value written as the float the code
// holds. Each PRESET is a name whose description the bundle holds in presets/NAME.ttl.
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "AliasPorts.h"
#include "PluginPorts.h"
#include "PresetFile.h"
#include "TurtleNumber.h"

namespace {

using namespace vemra;
using lv2::ControlPortInfo;

// Opens both files, since a Turtle file must declare the prefixes it uses itself. The LV2 names
// come from the installed headers' macros, joined to the text as adjacent literals.
std::string Prefixes() {
    return "@prefix bufsz: <" LV2_BUF_SIZE_PREFIX
           "> .\n"
           "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
           "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
           "@prefix log: <" LV2_LOG_PREFIX
           "> .\n"
           "@prefix lv2: <" LV2_CORE_PREFIX
           "> .\n"
           "@prefix opts: <" LV2_OPTIONS_PREFIX
           "> .\n"
           "@prefix pg: <" LV2_PORT_GROUPS_PREFIX
           "> .\n"
           "@prefix pprops: <" LV2_PORT_PROPS_PREFIX
           "> .\n"
           "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
           "@prefix units: <" LV2_UNITS_PREFIX
           "> .\n"
           "@prefix urid: <" LV2_URID_PREFIX "> .\n";
}

// A Turtle string of text that holds no quote, backslash or line break.
std::string Text(const char* text) { return std::string("\"") + text + "\""; }

// One entry of the port list, without a separator after it; Plugin puts the commas between
// entries. The index serves both as the place in kControlPortInfo and as the lv2:index, so
// reordering the table renumbers the ports that hosts see.
std::string ControlPort(std::uint32_t index) {
    const ControlPortInfo& p = lv2::kControlPortInfo[index];
    std::string port = "[\n\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:index " +
                       std::to_string(index) + " ;\n\t\tlv2:symbol " + Text(p.symbol) +
                       " ;\n\t\tlv2:name " + Text(p.name) + " ;\n\t\trdfs:comment " +
                       Text(p.comment) + " ;\n";
    // The URI is built from the same prefix and symbol as in Groups, so the two must stay alike
    // for the reference to resolve. A port without a group has a null here.
    if (p.group) port += std::string("\t\tpg:group <") + lv2::kGroupUriPrefix + p.group + "> ;\n";
    if (p.unit == lv2::PortUnit::Hz) port += "\t\tunits:unit units:hz ;\n";
    if (p.unit == lv2::PortUnit::Decibels) port += "\t\tunits:unit units:db ;\n";
    if (p.logarithmic) port += "\t\tlv2:portProperty pprops:logarithmic ;\n";
    // The designation tells a host that this port is the plug-in's bypass switch, which it may
    // then drive itself.
    if (index == lv2::kEnabledPort)
        port += "\t\tlv2:designation lv2:enabled ;\n\t\tlv2:portProperty lv2:toggled ;\n";
    // The last property ends without a semicolon, just before the closing bracket. TurtleFloat
    // writes the numbers, so the text gives the float that the table holds.
    return port + "\t\tlv2:default " + lv2::TurtleFloat(p.deflt) + " ;\n\t\tlv2:minimum " +
           lv2::TurtleFloat(p.minimum) + " ;\n\t\tlv2:maximum " + lv2::TurtleFloat(p.maximum) +
           "\n\t]";
}

// Like ControlPort, returns one entry with no separator; the caller supplies an index that matches
// the direction and channel.
std::string AudioPort(std::uint32_t index, bool input, const char* symbol, const char* name,
                      const char* comment) {
    return std::string("[\n\t\ta lv2:") + (input ? "InputPort" : "OutputPort") +
           " , lv2:AudioPort ;\n\t\tlv2:index " + std::to_string(index) + " ;\n\t\tlv2:symbol " +
           Text(symbol) + " ;\n\t\tlv2:name " + Text(name) + " ;\n\t\trdfs:comment " +
           Text(comment) + "\n\t]";
}

// Each group is a subject of its own, ended by a full stop, so this text must stand outside any
// plug-in's description.
std::string Groups() {
    std::string groups;
    for (const lv2::PortGroupInfo& g : lv2::kPortGroups)
        groups += std::string("\n<") + lv2::kGroupUriPrefix + g.symbol + ">\n\ta pg:Group ;\n" +
                  "\tlv2:symbol " + Text(g.symbol) + " ;\n\tlv2:name " + Text(g.name) +
                  " ;\n\trdfs:comment " + Text(g.comment) + " .\n";
    return groups;
}

// Joins the ports into one comma-separated list: controls first, then audio inputs and outputs,
// then the anti-aliasing and latency ports. One channel gives the mono layout; any other count
// gets the stereo ports, so the caller passes 1 or 2.
std::string Plugin(const char* uri, std::uint32_t channels) {
    std::string ports;
    for (std::uint32_t i = 0; i < lv2::kControlPorts; ++i)
        ports += (i ? " , " : "") + ControlPort(i);
    if (channels == 1) {
        // The symbols identify ports to hosts and differ between the layouts: "in" and "out" here,
        // "in_left" to "out_right" for stereo.
        ports += " , " + AudioPort(lv2::AudioInPort(0), true, "in", "In", "The input.");
        ports += " , " + AudioPort(lv2::AudioOutPort(1, 0), false, "out", "Out", "The output.");
    } else {
        ports +=
            " , " + AudioPort(lv2::AudioInPort(0), true, "in_left", "In left", "The left input.");
        ports += " , " +
                 AudioPort(lv2::AudioInPort(1), true, "in_right", "In right", "The right input.");
        ports += " , " + AudioPort(lv2::AudioOutPort(2, 0), false, "out_left", "Out left",
                                   "The left output.");
        ports += " , " + AudioPort(lv2::AudioOutPort(2, 1), false, "out_right", "Out right",
                                   "The right output.");
    }
    // No separator is added, because this text brings its own leading comma.
    ports += lv2::AliasPortsTurtle(channels);
    return std::string("\n<") + uri +
           ">\n\ta lv2:Plugin , lv2:DistortionPlugin , doap:Project ;\n" +
           "\tdoap:name \"VemraKalidor" + (channels == 1 ? " (mono)" : "") + "\" ;\n" +
           "\tdoap:license <http://opensource.org/licenses/isc> ;\n" +
           "\tdoap:maintainer [\n\t\ta foaf:Organization ;\n\t\tfoaf:name \"the VemraKalidor "
           "authors\"\n\t] ;\n" +
           "\trdfs:comment \"Three-band distortion: a state-variable filter splits the signal "
           "into low, mid and high bands, each scaled, bent by a power curve and clipped, then "
           "summed and scaled.\" ;\n" +
           "\tlv2:minorVersion 2 ;\n\tlv2:microVersion 0 ;\n" +
           "\tlv2:optionalFeature lv2:hardRTCapable , log:log , urid:map , opts:options ;\n" +
           "\topts:supportedOption bufsz:maxBlockLength ;\n" + "\tlv2:port " + ports + " .\n";
}

// Replaces an existing file. Binary mode keeps the line ends as written on every platform.
bool Write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the test, because buffered text may reach the disk only now; a full disk would
    // otherwise go unnoticed. A file that could not be opened fails the same test.
    out.close();
    if (!out) std::fprintf(stderr, "vemra-lv2-bundle: cannot write %s\n", path.c_str());
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    // The directory and the binary are required; with exactly these two, argc is 3 and the preset
    // loop below does not run.
    if (argc < 3) {
        std::fprintf(stderr, "usage: vemra-lv2-bundle OUTDIR BINARY PRESET...\n");
        return 1;
    }
    const std::string dir = argv[1];
    const std::string binary = argv[2];

    // Only the manifest gets the presets prefix, as the presets are listed there and not in the
    // description.
    std::string manifest = Prefixes() + "@prefix pset: <" LV2_PRESETS_PREFIX "> .\n";
    // Both plug-ins name the same binary and the same description file. The paths are relative, so
    // they resolve against the manifest's own place in the bundle.
    for (const char* uri : {lv2::kStereoUri, lv2::kMonoUri})
        manifest += std::string("\n<") + uri + ">\n\ta lv2:Plugin ;\n\tlv2:binary <" + binary +
                    "> ;\n\trdfs:seeAlso <vemrakalidor.ttl> .\n";
    // The argument goes unchanged into both a URI and a file path, so a name must be valid in
    // each: "Warm" gives presets/Warm.ttl. That file is only referred to here, not written.
    for (int i = 3; i < argc; ++i)
        manifest += "\n" + lv2::PresetManifestEntry(std::string(lv2::kPresetUriPrefix) + argv[i],
                                                    std::string("presets/") + argv[i] + ".ttl");

    // The groups are written once, ahead of the two plug-ins, whose ports both refer to them.
    const std::string description =
        Prefixes() + Groups() + Plugin(lv2::kStereoUri, 2) + Plugin(lv2::kMonoUri, 1);
    // The description is written only after the manifest succeeded; either failure makes the exit
    // code 1, which a build step takes as an error.
    return Write(dir + "/manifest.ttl", manifest) && Write(dir + "/vemrakalidor.ttl", description)
               ? 0
               : 1;
}
