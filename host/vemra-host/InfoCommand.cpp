// `vemra-host info`: what a host learns of the plug-in: the factories the framework keeps and
// their texts, the page's dialog template, the version resource.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Commands.h"
#include "FrameworkApi.h"
#include "PluginHost.h"
#include "TextConversion.h"

namespace {

// A GUID in braces takes 38 characters and a terminator, so 40 is enough room.
std::string GuidText(const GUID& id) {
    WCHAR text[40];
    StringFromGUID2(id, text, 40);
    return Utf8(text);
}

// A null text prints as (none) without quotes, which keeps it apart from an empty one, printed as
// "".
std::string Quoted(const char* text) { return text ? "\"" + std::string(text) + "\"" : "(none)"; }

// Prints the numeric versions first, then the strings of the first language listed. A file without
// a version resource gets one line saying so.
void PrintVersion(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    std::vector<BYTE> data(size);
    if (size == 0 || !GetFileVersionInfoA(path.c_str(), 0, size, data.data())) {
        std::printf("version: none\n");
        return;
    }
    // VerQueryValueA hands out pointers into data, so the buffer has to outlive every value
    // printed below.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
        // Each DWORD packs two 16-bit numbers, the high one first: 0x00010002 prints as 1.2.
        std::printf("file version: %lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16,
                    fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16,
                    fixed->dwFileVersionLS & 0xFFFF);
        std::printf("product version: %lu.%lu.%lu.%lu\n", fixed->dwProductVersionMS >> 16,
                    fixed->dwProductVersionMS & 0xFFFF, fixed->dwProductVersionLS >> 16,
                    fixed->dwProductVersionLS & 0xFFFF);
    }
    // The value is an array of WORD pairs, language then code page. Only the first pair is used,
    // and fewer than 4 bytes would not hold one.
    WORD* translation = nullptr;
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &length) ||
        length < 4)
        return;
    char block[64];
    // The string table is named by the pair in eight hex digits: language 0x0409 with code page
    // 1252 gives \StringFileInfo\040904E4\.
    std::snprintf(block, sizeof block, "\\StringFileInfo\\%04X%04X\\", translation[0],
                  translation[1]);
    std::printf("language 0x%04X, code page %u\n", translation[0], translation[1]);
    // A string that the resource lacks is left out without a message.
    for (const char* name :
         {"ProductName", "FileDescription", "FileVersion", "ProductVersion", "OriginalFilename"}) {
        char* value = nullptr;
        if (VerQueryValueA(data.data(), (std::string(block) + name).c_str(),
                           reinterpret_cast<void**>(&value), &length) &&
            value)
            std::printf("  %s: %s\n", name, value);
    }
}

}  // namespace

int InfoCommand() {
    PluginHost plugin;
    std::printf("%s\n", plugin.Path().c_str());
    PrintVersion(plugin.Path());
    const LONG count = VemraFrameworkFactoryCount();
    std::printf("factories: %ld\n", static_cast<long>(count));
    for (LONG i = 0; i < count; ++i) {
        VemraFactoryInfo info = {};
        // A skipped index still counts in the total above, so fewer entries than that may be
        // listed.
        if (!VemraFrameworkGetFactory(i, &info)) continue;
        if (info.kind == VEMRA_FACTORY_EFFECT) {
            std::printf("  effect %s\n    name \"%s\", ANSI name %s, help file %s, info flag %ld\n",
                        GuidText(info.classId).c_str(), Utf8(info.name).c_str(),
                        Quoted(info.ansiName).c_str(), Quoted(info.helpFile).c_str(),
                        static_cast<long>(info.infoFlag));
        } else {
            // Every kind but an effect is printed as a page. Comparing module handles tells
            // whether its dialog resources come from the plug-in itself.
            std::printf(
                "  page %s\n    name \"%s\", dialog %ld, resources in %s\n",
                GuidText(info.classId).c_str(), Utf8(info.name).c_str(),
                static_cast<long>(info.dialogId),
                info.resourceInstance == plugin.Module() ? "VemraKalidor.dll" : "another module");
        }
    }
    return 0;
}
