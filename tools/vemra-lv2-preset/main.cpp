// vemra-lv2-preset: the bridge between the 36-byte saved states of the DLL and vemra-render and
// the LV2 presets of the plug-ins. The nine values go across bit for bit both ways, the gains
// through the decibels of their ports wherever a port can hold them (PortValues.h).
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "EffectSettings.h"
#include "EffectState.h"
#include "PresetFile.h"
#include "Interrupt.h"
#include "OptionParser.h"
#include "OutputTarget.h"
#include "ToolError.h"

namespace {

using namespace vemra;
using render::ToolError;

const char kUsage[] =
    "usage: vemra-lv2-preset to-preset [--label TEXT] [--uri URI] [--bundle] STATE OUT\n"
    "       vemra-lv2-preset to-state [--uri URI] PRESET STATE\n"
    "\n"
    "to-preset  turns the " VEMRA_EFFECT_STATE_SIZE_TEXT
    "-byte saved state STATE into an LV2 preset of VemraKalidor (stereo\n"
    "           and mono), written to OUT; with --bundle, OUT is a bundle folder (NAME.lv2) that\n"
    "           a host finds in ~/.lv2, holding manifest.ttl and the preset. The label defaults\n"
    "           to STATE's name without its extension, the URI to the preset file's own.\n"
    "to-state   writes the values of the preset in the Turtle file PRESET (its only one, or the\n"
    "           one named by --uri) as a " VEMRA_EFFECT_STATE_SIZE_TEXT
    "-byte saved state.\n"
    "\n"
    "A preset holds the gains in dB, the others as they are; each value crosses bit for bit\n"
    "both ways. A gain that no dB value gives back exactly (a negative one, say) is written as\n"
    "the nearest, with a warning. LV2 hosts read no NaN or infinity from a preset, so a state\n"
    "holding one is refused.\n"
    "OUT is never the input, by any name or link, and --bundle writes only into a new folder\n"
    "or a bundle that it made itself: an existing plug-in's bundle is refused.\n"
    "Files are written under a temporary name and renamed when complete.\n"
    "Exit status: 0 done, 1 error.\n";

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithoutExtension(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// An absolute file: URI for a path, with the characters a URI cannot hold escaped.
std::string FileUri(const std::string& path) {
    std::string absolute = path;
    if (path.empty() || path[0] != '/') {
        std::unique_ptr<char, void (*)(void*)> cwd(getcwd(nullptr, 0), std::free);
        if (!cwd)
            throw ToolError(std::string("cannot name the current folder: ") + std::strerror(errno));
        absolute = std::string(cwd.get()) + "/" + path;
    }
    std::string uri = "file://";
    for (unsigned char c : absolute) {
        if (std::isalnum(c) || std::strchr("/-._~!$&'()*+,;=:@", c)) {
            uri += char(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            uri += escape;
        }
    }
    return uri;
}

// A conversion never turns its input into its output, by any name or link.
void RequireNotInput(const std::string& input, const std::string& path) {
    if (render::SameFile(input, path))
        throw ToolError(path + ": the same file as the input " + input + "; nothing was written");
}

void WriteFile(const std::string& path, const std::string& bytes) {
    const std::unique_ptr<render::OutputTarget> file = render::OpenOutput(path);
    file->Write(bytes.data(), bytes.size());
    file->Commit();
}

// The first line of every manifest.ttl that --bundle writes. A folder whose manifest begins
// otherwise is somebody else's bundle (a plug-in's, say) and is never written into.
const char kBundleMark[] =
    "# A preset bundle made by vemra-lv2-preset, which may write it again.\n";

bool IsBundleOfOurs(const std::string& dir) {
    std::unique_ptr<FILE, int (*)(FILE*)> manifest(
        std::fopen((dir + "/manifest.ttl").c_str(), "rb"), std::fclose);
    if (!manifest) return false;
    char head[sizeof kBundleMark] = {};
    const std::size_t got = std::fread(head, 1, sizeof kBundleMark - 1, manifest.get());
    return got == sizeof kBundleMark - 1 && std::memcmp(head, kBundleMark, got) == 0;
}

// Makes the folder of a new bundle, or takes an existing one only where it is a bundle of ours.
void PrepareBundle(const std::string& dir, const std::string& input) {
    if (mkdir(dir.c_str(), 0777) == 0) return;
    if (errno != EEXIST) throw ToolError(dir + ": " + std::strerror(errno));
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw ToolError(dir + " exists and is not a folder; the bundle for " + input +
                        " needs a new folder; nothing was written");
    if (!IsBundleOfOurs(dir))
        throw ToolError(dir +
                        " is a folder that vemra-lv2-preset did not make (an installed "
                        "plug-in's bundle, say); the bundle for " +
                        input + " needs a new folder; nothing was written");
}

struct Arguments {
    std::string label, uri;
    bool bundle = false;
    std::vector<std::string> files;
};

// The options of to-preset (--label, --uri, --bundle) or to-state (--uri), read by the tools'
// one parser, and the two files.
Arguments ParseArguments(int argc, char** argv, bool toPreset) {
    Arguments a;
    const auto take = [&](const std::string& name, render::OptionValue& value) {
        if (name == "--uri") {
            a.uri = value.Take();
        } else if (toPreset && name == "--label") {
            a.label = value.Take();
        } else if (toPreset && name == "--bundle") {
            if (value.Attached()) throw ToolError(name + " takes no value");
            a.bundle = true;
        } else {
            return render::OptionAnswer::Unknown;
        }
        return render::OptionAnswer::Taken;
    };
    a.files = render::ParseOptions(argc, argv, 2, "vemra-lv2-preset", take);
    if (a.files.size() != 2) throw ToolError(std::string("two files, please\n") + kUsage);
    return a;
}

// The preset's text, with a warning for each gain it cannot hold exactly.
std::string PresetText(const lv2::Preset& preset) {
    std::vector<std::string> inexact;
    const std::string text = lv2::PresetTurtle(preset, &inexact);
    for (const std::string& line : inexact) render::Warn(line);
    return text;
}

int ToPreset(const Arguments& a) {
    lv2::Preset preset{a.uri, a.label, render::ReadEffectStateFile(a.files[0], a.files[0] + ": ")};
    if (preset.label.empty()) preset.label = WithoutExtension(BaseName(a.files[0]));
    if (!a.bundle) {
        if (preset.uri.empty()) preset.uri = FileUri(a.files[1]);
        RequireNotInput(a.files[0], a.files[1]);
        WriteFile(a.files[1], PresetText(preset));
        return 0;
    }
    // A bundle of its own: manifest.ttl names the preset for the host's discovery, and the
    // preset file beside it is named for the bundle.
    const std::string dir = a.files[1];
    const std::string file = WithoutExtension(BaseName(dir)) + ".ttl";
    if (preset.uri.empty()) preset.uri = FileUri(dir + "/" + file);
    const std::string description = PresetText(preset);
    const std::string manifest =
        kBundleMark + lv2::PresetPrefixes() + "\n" + lv2::PresetManifestEntry(preset.uri, file);
    PrepareBundle(dir, a.files[0]);
    for (const std::string& written : {dir + "/" + file, dir + "/manifest.ttl"})
        RequireNotInput(a.files[0], written);
    WriteFile(dir + "/" + file, description);
    WriteFile(dir + "/manifest.ttl", manifest);
    return 0;
}

int Run(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    render::CatchInterrupts();  // an interrupt leaves no temporary behind
    if (command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    try {
        if (command == "to-preset") return ToPreset(ParseArguments(argc, argv, true));
        if (command == "to-state") {
            const Arguments a = ParseArguments(argc, argv, false);
            RequireNotInput(a.files[0], a.files[1]);
            WriteFile(a.files[1],
                      render::EffectStateBytes(lv2::ReadPresetFile(a.files[0], a.uri).params));
            return 0;
        }
    } catch (const lv2::PresetError& e) {
        throw ToolError(e.what());
    }
    throw ToolError(std::string("say to-preset or to-state\n") + kUsage);
}

}  // namespace

int main(int argc, char** argv) { return render::RunTool("vemra-lv2-preset", Run, argc, argv); }
