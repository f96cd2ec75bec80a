// vemra-bench --peers: our LV2 plug-ins beside the three-band and multiband distortions that
// Debian packages, all hosted the same way through lilv, on the same music-like signal, rate and
// block size. Ours at its defaults and at whole exponents 2, 7 and 30; each peer at its own
// defaults and with its drive controls at their maximum. Peers that are not installed are
// left out (`make bench-peers` installs them).
#include "PeerBench.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "StreamSession.h"
#include "LilvHost.h"
#include "MusicSignal.h"
#include "PluginPorts.h"
#include "PortValues.h"
#include "StreamFormat.h"

namespace vemra::bench {

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::uint32_t kBlock = 512;

struct PeerCase {
    std::string plugin;  // the name in the table
    std::string uri;
    std::string setting;
    std::vector<std::pair<std::string, float>> controls;  // on top of the defaults
    bool maxDrive = false;                                // these controls at their maximum
    std::vector<std::string> driveControls;
    bool ours = false;
};

std::vector<PeerCase> Cases() {
    std::vector<PeerCase> cases;
    for (const char* uri : {lv2::kStereoUri, lv2::kMonoUri}) {
        const std::string name = uri == lv2::kStereoUri ? "VemraKalidor" : "VemraKalidor (mono)";
        cases.push_back({name, uri, "defaults", {}, false, {}, true});
        for (float k : {2.0f, 7.0f, 30.0f}) {
            const std::string setting = "exponents " + std::to_string(int(k));
            cases.push_back({name, uri, setting,
                             {{"low_dist", k}, {"mid_dist", k}, {"high_dist", k}}, false, {}, true});
        }
    }
    const struct {
        const char* name;
        const char* uri;
        std::vector<std::string> drive;
    } peers[] = {
        {"mda Bandisto", "http://drobilla.net/plugins/mda/Bandisto", {"l_dist", "m_dist", "h_dist"}},
        {"mda MultiBand", "http://drobilla.net/plugins/mda/MultiBand", {"l_comp", "m_comp", "h_comp"}},
        {"guitarix GxMultiBandDistortion",
         "http://guitarix.sourceforge.net/plugins/gx_mbdistortion_#_mbdistortion_",
         {"DRIVE1", "DRIVE2", "DRIVE3", "DRIVE4", "DRIVE5"}},
    };
    for (const auto& p : peers) {
        cases.push_back({p.name, p.uri, "defaults", {}, false, p.drive, false});
        cases.push_back({p.name, p.uri, "drive at maximum", {}, true, p.drive, false});
    }
    return cases;
}

struct Prepared {
    PeerCase c;
    std::unique_ptr<lv2::PluginInstance> plugin;
    std::size_t channels = 0;
    std::vector<std::vector<float>> in, out;
    std::vector<double> ns;  // per sample, one per repetition
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One pass over the signal in host blocks, ports connected block by block as hosts do.
void Pass(Prepared& p) {
    const std::size_t frames = p.in[0].size();
    for (std::size_t done = 0; done < frames; done += kBlock) {
        const std::uint32_t n = std::uint32_t(std::min<std::size_t>(kBlock, frames - done));
        const float* inputs[2];
        float* outputs[2];
        for (std::size_t c = 0; c < p.channels; ++c) {
            inputs[c] = p.in[c].data() + done;
            outputs[c] = p.out[c].data() + done;
        }
        p.plugin->ConnectAudio(inputs, outputs);
        p.plugin->Run(n);
    }
}

std::string Ratio(double peer, double ours) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1fx", peer / ours);
    return text;
}

}  // namespace

int RunPeerBenchmark(int argc, char** argv) {
    double seconds = 10.0;
    int repetitions = 11;
    std::string tsvPath;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--repetitions") == 0 && i + 1 < argc) {
            repetitions = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--tsv") == 0 && i + 1 < argc) {
            tsvPath = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: vemra-bench --peers [--seconds S] [--repetitions N] [--tsv FILE]\n");
            return 2;
        }
    }
    if (seconds <= 0 || repetitions < 1) {
        std::fprintf(stderr, "vemra-bench --peers: --seconds and --repetitions must be positive\n");
        return 2;
    }

    // Ours from the build tree, the peers from the system's LV2 folder.
    setenv("LV2_PATH", VEMRA_LV2_DIR ":/usr/lib/lv2", 1);
    lv2::LilvHost host;

    const std::size_t frames = std::size_t(seconds * kRate);
    const std::vector<float> music = test::MusicSignal(frames, 2, kRate, 2024);

    std::vector<Prepared> prepared;
    std::vector<std::string> missing;
    for (const PeerCase& c : Cases()) {
        const LilvPlugin* plugin = host.Find(c.uri);
        if (!plugin) {
            if (std::find(missing.begin(), missing.end(), c.plugin) == missing.end())
                missing.push_back(c.plugin);
            continue;
        }
        Prepared p;
        p.c = c;
        p.plugin = std::make_unique<lv2::PluginInstance>(host, plugin, kRate);
        if (!p.plugin->instance() || p.plugin->audioInputs() != p.plugin->audioOutputs() ||
            p.plugin->audioInputs() < 1 || p.plugin->audioInputs() > 2) {
            std::fprintf(stderr, "vemra-bench --peers: cannot host %s\n", c.uri.c_str());
            return 1;
        }
        for (const auto& [symbol, value] : c.controls) p.plugin->SetControl(symbol, value);
        if (c.maxDrive)
            for (const lv2::ControlPort& port : p.plugin->controls())
                for (const std::string& drive : c.driveControls)
                    if (port.symbol == drive) p.plugin->SetControl(drive, port.maximum);
        p.channels = p.plugin->audioInputs();
        // A mono plug-in takes the left channel.
        p.in.resize(p.channels);
        p.out.resize(p.channels);
        for (std::size_t ch = 0; ch < p.channels; ++ch) {
            for (std::size_t i = 0; i < frames; ++i) p.in[ch].push_back(music[2 * i + ch]);
            p.out[ch].assign(frames, 0.0f);
        }
        p.plugin->Activate();
        Pass(p);  // warm: caches, lazily built tables
        prepared.push_back(std::move(p));
    }

    // Repetitions interleaved, so that a machine whose speed drifts slows every case alike.
    for (int r = 0; r < repetitions; ++r) {
        for (Prepared& p : prepared) {
            const auto start = std::chrono::steady_clock::now();
            Pass(p);
            const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
            p.ns.push_back(took.count() / double(frames * p.channels));
        }
    }

    // Ours through lilv gives the core's bits: the last pass at each setting against the core
    // over the whole signal in one buffer, from a fresh filter.
    bool same = true;
    for (Prepared& p : prepared) {
        if (!p.c.ours) continue;
        EffectState params = DefaultEffectState();
        for (const auto& [symbol, value] : p.c.controls) {
            const auto port = std::uint32_t(lv2::ControlPortIndex(symbol.c_str()));
            params.*kEffectParameterFields[port] = lv2::ParameterOfPort(port, value);
        }
        std::vector<float> interleaved(frames * p.channels);
        for (std::size_t ch = 0; ch < p.channels; ++ch)
            for (std::size_t i = 0; i < frames; ++i) interleaved[i * p.channels + ch] = p.in[ch][i];
        FilterState filter{};
        StreamSession().Process(params, FloatStreamFormat(std::uint16_t(p.channels), kRate), filter,
                                interleaved.data(), std::int32_t(frames));
        p.plugin->Activate();
        Pass(p);
        for (std::size_t ch = 0; ch < p.channels; ++ch)
            for (std::size_t i = 0; i < frames; ++i)
                same = same && std::memcmp(&interleaved[i * p.channels + ch], &p.out[ch][i], 4) == 0;
    }

    const auto oursNs = [&](std::size_t channels, const std::string& setting) {
        for (const Prepared& p : prepared)
            if (p.c.ours && p.channels == channels && p.c.setting == setting) return Median(p.ns);
        return 0.0;
    };
    std::printf("\n%.0f s of music-like signal at %u Hz, blocks of %u frames, median of %d; "
                "ns per sample (a stereo frame is two samples)\n\n",
                seconds, kRate, kBlock, repetitions);
    std::printf("| plug-in | channels | setting | ns per sample | peer / ours at defaults | peer / ours at exponents 30 |\n");
    std::printf("|---|---|---|---:|---:|---:|\n");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> tsv(
        tsvPath.empty() ? nullptr : std::fopen(tsvPath.c_str(), "w"), std::fclose);
    if (!tsvPath.empty() && !tsv) {
        std::fprintf(stderr, "vemra-bench --peers: cannot write %s\n", tsvPath.c_str());
        return 1;
    }
    if (tsv) std::fprintf(tsv.get(), "plugin\tchannels\tsetting\tns_per_sample\n");
    for (const Prepared& p : prepared) {
        const double ns = Median(p.ns);
        const char* layout = p.channels == 1 ? "mono" : "stereo";
        std::string ratios = " | |";
        if (!p.c.ours)
            ratios = " | " + Ratio(ns, oursNs(p.channels, "defaults")) + " | " +
                     Ratio(ns, oursNs(p.channels, "exponents 30")) + " |";
        std::printf("| %s | %s | %s | %.2f%s\n", p.c.plugin.c_str(), layout, p.c.setting.c_str(), ns,
                    ratios.c_str());
        if (tsv)
            std::fprintf(tsv.get(), "%s\t%s\t%s\t%.3f\n", p.c.plugin.c_str(), layout,
                         p.c.setting.c_str(), ns);
    }
    for (const std::string& m : missing)
        std::printf("\n%s is not installed (make bench-peers installs it).", m.c_str());
    std::printf("\nBits of ours through lilv against the core: %s\n", same ? "identical" : "DIFFERENT");
    return same ? 0 : 1;
}

}  // namespace vemra::bench
