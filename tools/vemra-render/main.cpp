// vemra-render: the effect as a host runs it, on sound files, from the command line.
#include <cstdio>

#include "CommandLine.h"
#include "DemoSignal.h"
#include "DistinctFiles.h"
#include "EffectSettings.h"
#include "FileIdentity.h"
#include "Interrupt.h"
#include "Render.h"
#include "SoundFileReader.h"
#include "StandardStreams.h"
#include "Stats.h"
#include "ToolError.h"

namespace vemra::render {
namespace {

MemorySource DemoSource() {
    return MemorySource("demo signal", kDemoChannels, kDemoSampleRate, MakeDemoSignal());
}

int Run(int argc, char** argv) {
    KeepStandardStreamsOpen();
    const CommandLine cl = ParseCommandLine(argc, argv);
    const RenderOptions& options = cl.options;
    CatchInterrupts();

    switch (cl.mode) {
    case Mode::Help:
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    case Mode::Stats:
        for (const std::string& path : options.files) {
            SoundFileReader file(path);
            std::printf("%s\n", StatsLine(file).c_str());
        }
        return 0;
    case Mode::DemoInput: {
        RequireDistinctFiles("", options.files[0], "", SameRenderFile);
        MemorySource demo = DemoSource();
        WriteFloatWav(demo, options.files[0]);
        return 0;
    }
    case Mode::Demo:
    case Mode::Render: {
        // Nothing is read or written before the files are known to be distinct, then the
        // settings: a typing slip in them should not wait for a file to be opened.
        const bool demo = cl.mode == Mode::Demo;
        RequireDistinctFiles(demo ? "" : options.files[0], options.files[demo ? 0 : 1],
                             options.saveStatePath, SameRenderFile);
        RenderSettings settings;
        settings.params = ResolveEffectState(options.statePath, options.sets);
        settings.blockFrames = options.blockFrames;
        settings.saveStatePath = options.saveStatePath;
        settings.antiAliasing = cl.antiAliasing;
        if (demo) {
            MemorySource demo = DemoSource();
            RenderThroughEffect(demo, options.files[0], settings);
        } else {
            SoundFileReader in(options.files[0]);
            RenderThroughEffect(in, options.files[1], settings);
        }
        return 0;
    }
    }
    return 0;
}

}  // namespace
}  // namespace vemra::render

int main(int argc, char** argv) {
    return vemra::render::RunTool("vemra-render", vemra::render::Run, argc, argv);
}
