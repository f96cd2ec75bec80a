/*
 * Builds the Turtle text of the two ports from the table of settings and the port index functions,
 * so that labels, indices and limits follow the code. The result is a fragment to append to a port
 * list that already has an entry.
 */
#include "AliasPorts.h"

#include "AliasSetting.h"

namespace vemra::lv2 {

std::string AliasPortsTurtle(std::uint32_t channels) {
    using alias::kAliasSettings;
    std::string points;
    // Each scale point's value is its setting's index in the table. The separator goes before
    // every point but the first, since Turtle allows no trailing comma here.
    for (int i = 0; i < alias::kAliasSettingCount; ++i)
        points += std::string(i ? " , " : "") + "[\n\t\t\trdfs:label \"" + kAliasSettings[i].label +
                  "\" ;\n\t\t\trdf:value " + std::to_string(i) + "\n\t\t]";
    // Starts with a comma because the audio ports come before it. The maximum is the last index,
    // one less than the number of settings, so it matches the last scale point.
    return " , [\n\t\ta lv2:InputPort , lv2:ControlPort ;\n\t\tlv2:index " +
           std::to_string(AliasPort(channels)) + " ;\n\t\tlv2:symbol \"" + kAliasPortSymbol +
           "\" ;\n\t\tlv2:name \"Anti-aliasing\" ;\n"
           "\t\trdfs:comment \"Runs the curves at 2, 4 or 8 times the rate, so that the "
           "harmonics beyond the highest frequency do not fold back as harsh inharmonic tones; "
           "each step costs more processing and adds latency. Off is the plain processing.\" ;\n"
           "\t\tlv2:portProperty lv2:integer , lv2:enumeration , pprops:expensive ;\n"
           "\t\tlv2:scalePoint " +
           points +
           " ;\n"
           "\t\tlv2:default 0 ;\n\t\tlv2:minimum 0 ;\n\t\tlv2:maximum " +
           std::to_string(alias::kAliasSettingCount - 1) +
           "\n\t] , [\n\t\ta lv2:OutputPort , lv2:ControlPort ;\n\t\tlv2:index " +
           std::to_string(LatencyPort(channels)) + " ;\n\t\tlv2:symbol \"" + kLatencyPortSymbol +
           "\" ;\n\t\tlv2:name \"Latency\" ;\n"
           "\t\trdfs:comment \"The frames by which the output lags the input at the "
           "anti-aliasing setting, for the host to compensate.\" ;\n"
           "\t\tlv2:designation lv2:latency ;\n"
           "\t\tlv2:portProperty lv2:integer , lv2:reportsLatency , pprops:notOnGUI ;\n"
           "\t\tunits:unit units:frame ;\n"
           "\t\tlv2:minimum 0 ;\n\t\tlv2:maximum " +
           std::to_string(alias::kMostAliasLatency) + "\n\t]";
}

}  // namespace vemra::lv2
