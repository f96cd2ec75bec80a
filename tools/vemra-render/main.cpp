// vemra-render: the effect as a host runs it, on sound files, from the command line.
#include <cstdio>
#include <new>

#include "CommandLine.h"
#include "DemoSignal.h"
#include "EffectSettings.h"
#include "Interrupt.h"
#include "Render.h"
#include "SoundFileReader.h"
#include "Stats.h"
#include "ToolError.h"

namespace vemra::render {
namespace {

MemorySource DemoSource() {
    return MemorySource("demo signal", kDemoChannels, kDemoSampleRate, MakeDemoSignal());
}

int Run(int argc, char** argv) {
    const CommandLine cl = ParseCommandLine(argc, argv);
    CatchInterrupts();

    switch (cl.mode) {
    case Mode::Help:
        std::fputs(UsageText(), stdout);
        return 0;
    case Mode::Stats:
        for (const std::string& path : cl.files) {
            SoundFileReader file(path);
            std::printf("%s\n", StatsLine(file).c_str());
        }
        return 0;
    case Mode::DemoInput: {
        MemorySource demo = DemoSource();
        WriteFloatWav(demo, cl.files[0]);
        return 0;
    }
    case Mode::Demo:
    case Mode::Render: {
        // Settings first: a typing slip in them should not wait for a file to be opened.
        RenderSettings settings;
        settings.params = ResolveEffectState(cl.statePath, cl.sets);
        settings.blockFrames = cl.blockFrames;
        settings.saveStatePath = cl.saveStatePath;
        if (cl.mode == Mode::Demo) {
            MemorySource demo = DemoSource();
            RenderThroughEffect(demo, cl.files[0], settings);
        } else {
            SoundFileReader in(cl.files[0]);
            RenderThroughEffect(in, cl.files[1], settings);
        }
        return 0;
    }
    }
    return 0;
}

}  // namespace
}  // namespace vemra::render

int main(int argc, char** argv) {
    using namespace vemra::render;
    try {
        return Run(argc, argv);
    } catch (const ToolError& e) {
        std::fprintf(stderr, "vemra-render: %s\n", e.what());
        return e.status();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vemra-render: out of memory (a smaller --block needs less)\n");
        return kExitError;
    }
}
