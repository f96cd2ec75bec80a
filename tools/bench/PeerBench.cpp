// vemra-bench --peers: our LV2 plug-ins beside the three-band and multiband distortions that
// Debian packages, all hosted the same way through lilv, on the same signals, rate and block
// size. Ours at its defaults, at whole exponents 2, 7 and 30 and at 2.5 (all three bands); each
// peer at its own defaults and with its drive controls at their maximum. Every pass of every
// case on every signal runs once per round, the rounds one after the other on one pinned core,
// so that a machine whose speed drifts slows every case alike; each of our stereo cases is
// divided by mda Bandisto's pass of the same round on the same signal. Peers that are not
// installed are left out (`make bench-peers` installs them).
#include "PeerBench.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
constexpr const char* kBandisto = "mda Bandisto";

// A stereo signal, as the two planar channels a host hands a plug-in.
struct Signal {
    const char* name;  // in the tables
    const char* what;  // in the text above them
    std::vector<float> channel[2];
};

std::vector<Signal> Signals(std::size_t frames) {
    // A burst of loud noise every 4 s, and silence after it: the filter memories decay through
    // the range where a band value's shaping hangs on pow's last bits.
    std::vector<float> tail;
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min<std::size_t>(4 * kRate, frames - done);
        const std::vector<float> part = test::BurstThenSilence(kRate / 10, n, 2, 2025 + done);
        tail.insert(tail.end(), part.begin(), part.end());
        done += n;
    }
    const struct {
        const char* name;
        const char* what;
        std::vector<float> interleaved;
    } made[] = {
        {"music", "tones with noisy transients and a quiet passage 40 dB down",
         test::MusicSignal(frames, 2, kRate, 2024)},
        {"sine", "a 440 Hz sine at -6 dBFS", test::SineSignal(frames, 2, kRate, 440, 0.5)},
        {"noise", "white noise at -6 dBFS", test::WhiteNoise(frames, 2, 0.5, 2026)},
        {"tail", "a 0.1 s burst of noise every 4 s, silence between", tail},
    };
    std::vector<Signal> signals;
    for (const auto& m : made) {
        Signal s{m.name, m.what, {}};
        for (int c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < frames; ++i)
                s.channel[c].push_back(m.interleaved[2 * i + c]);
        signals.push_back(std::move(s));
    }
    return signals;
}

struct PeerCase {
    std::string plugin;  // the name in the tables
    std::string uri;
    std::string setting;
    std::vector<std::pair<std::string, float>> controls;  // on top of the defaults
    bool maxDrive = false;                                // driveControls at their maximum
    std::vector<std::string> driveControls;
    bool ours = false;
    bool other = false;  // ours from the other build (--compare)
};

std::vector<PeerCase> OurCases(bool other) {
    std::vector<PeerCase> cases;
    for (const char* uri : {lv2::kStereoUri, lv2::kMonoUri}) {
        std::string name = uri == lv2::kStereoUri ? "VemraKalidor" : "VemraKalidor (mono)";
        if (other) name += ", other build";
        cases.push_back({name, uri, "defaults", {}, false, {}, true, other});
        for (float k : {2.0f, 7.0f, 30.0f, 2.5f}) {
            char setting[32];
            std::snprintf(setting, sizeof setting, "exponents %g", double(k));
            cases.push_back({name,
                             uri,
                             setting,
                             {{"low_dist", k}, {"mid_dist", k}, {"high_dist", k}},
                             false,
                             {},
                             true,
                             other});
        }
    }
    return cases;
}

std::vector<PeerCase> PeerCases() {
    const struct {
        const char* name;
        const char* uri;
        std::vector<std::string> drive;
    } peers[] = {
        {kBandisto, "http://drobilla.net/plugins/mda/Bandisto", {"l_dist", "m_dist", "h_dist"}},
        {"mda MultiBand",
         "http://drobilla.net/plugins/mda/MultiBand",
         {"l_comp", "m_comp", "h_comp"}},
        {"guitarix GxMultiBandDistortion",
         "http://guitarix.sourceforge.net/plugins/gx_mbdistortion_#_mbdistortion_",
         {"DRIVE1", "DRIVE2", "DRIVE3", "DRIVE4", "DRIVE5"}},
    };
    std::vector<PeerCase> cases;
    for (const auto& p : peers) {
        cases.push_back({p.name, p.uri, "defaults", {}, false, p.drive, false, false});
        cases.push_back({p.name, p.uri, "drive at maximum", {}, true, p.drive, false, false});
    }
    return cases;
}

struct Prepared {
    PeerCase c;
    std::unique_ptr<lv2::PluginInstance> plugin;
    std::size_t channels = 0;
    std::vector<std::vector<double>> ns;  // per signal, one per round
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty()      ? 0
           : v.size() % 2 ? v[v.size() / 2]
                          : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The median of the values and their middle half, as "0.93 (0.91-0.95)".
std::string WithSpread(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    char text[48];
    std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", Median(v), v[v.size() / 4],
                  v[(3 * v.size()) / 4 - (v.size() % 4 == 0 ? 1 : 0)]);
    return text;
}

// One pass over a signal from a fresh activation, in host blocks, the ports connected block
// by block as hosts do; the output into `out`.
void Pass(Prepared& p, const Signal& s, std::vector<float> (&out)[2]) {
    const std::size_t frames = s.channel[0].size();
    p.plugin->Activate();
    for (std::size_t done = 0; done < frames; done += kBlock) {
        const std::uint32_t n = std::uint32_t(std::min<std::size_t>(kBlock, frames - done));
        const float* inputs[2];
        float* outputs[2];
        for (std::size_t c = 0; c < p.channels; ++c) {
            inputs[c] = s.channel[c].data() + done;
            outputs[c] = out[c].data() + done;
        }
        p.plugin->ConnectAudio(inputs, outputs);
        p.plugin->Run(n);
    }
}

// The CPU this thread runs on, and the thread kept there from now on.
int PinToThisCpu() {
    const int cpu = sched_getcpu();
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return cpu >= 0 && sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
}

const char* Usage() {
    return "usage: vemra-bench --peers [--seconds S] [--rounds N] [--tsv FILE] [--compare "
           "LV2_DIR]\n";
}

}  // namespace

int RunPeerBenchmark(int argc, char** argv) {
    double seconds = 10.0;
    int rounds = 11;
    std::string tsvPath, compareDir;
    for (int i = 2; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--seconds") == 0 && hasValue) {
            seconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--rounds") == 0 && hasValue) {
            rounds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--tsv") == 0 && hasValue) {
            tsvPath = argv[++i];
        } else if (std::strcmp(argv[i], "--compare") == 0 && hasValue) {
            compareDir = argv[++i];
        } else {
            std::fputs(Usage(), stderr);
            return 2;
        }
    }
    if (!(seconds > 0) || rounds < 1) {
        std::fprintf(stderr, "vemra-bench --peers: --seconds and --rounds must be positive\n");
        return 2;
    }
    const int cpu = PinToThisCpu();

    // Ours from the build tree, the peers from the system's LV2 folder; the other build of ours
    // in a world of its own, where its plug-ins keep their URIs.
    setenv("LV2_PATH", VEMRA_LV2_DIR ":/usr/lib/lv2", 1);
    lv2::LilvHost host;
    std::unique_ptr<lv2::LilvHost> otherHost;
    if (!compareDir.empty()) {
        setenv("LV2_PATH", compareDir.c_str(), 1);
        otherHost = std::make_unique<lv2::LilvHost>();
    }

    const std::size_t frames = std::size_t(seconds * kRate);
    const std::vector<Signal> signals = Signals(frames);
    std::vector<float> out[2];
    for (auto& o : out) o.assign(frames, 0.0f);

    std::vector<PeerCase> cases = OurCases(false);
    if (otherHost) {
        const std::vector<PeerCase> other = OurCases(true);
        cases.insert(cases.end(), other.begin(), other.end());
    }
    for (const PeerCase& c : PeerCases()) cases.push_back(c);

    std::vector<Prepared> prepared;
    std::vector<std::string> missing;
    for (const PeerCase& c : cases) {
        lv2::LilvHost& world = c.other ? *otherHost : host;
        const LilvPlugin* plugin = world.Find(c.uri);
        if (!plugin) {
            if (c.other) {
                std::fprintf(stderr, "vemra-bench --peers: no %s in %s\n", c.uri.c_str(),
                             compareDir.c_str());
                return 1;
            }
            if (std::find(missing.begin(), missing.end(), c.plugin) == missing.end())
                missing.push_back(c.plugin);
            continue;
        }
        Prepared p;
        p.c = c;
        p.plugin = std::make_unique<lv2::PluginInstance>(world, plugin, kRate);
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
        p.channels = p.plugin->audioInputs();  // a mono plug-in takes the left channel
        p.ns.resize(signals.size());
        for (const Signal& s : signals) Pass(p, s, out);  // warm: caches, lazily built tables
        prepared.push_back(std::move(p));
    }

    for (int r = 0; r < rounds; ++r) {
        for (std::size_t s = 0; s < signals.size(); ++s) {
            for (Prepared& p : prepared) {
                const auto start = std::chrono::steady_clock::now();
                Pass(p, signals[s], out);
                const std::chrono::duration<double, std::nano> took =
                    std::chrono::steady_clock::now() - start;
                p.ns[s].push_back(took.count() / double(frames * p.channels));
            }
        }
    }

    // Ours through lilv gives the core's bits: a pass at each setting on each signal against
    // the core over the whole signal in one buffer, from a fresh filter.
    bool same = true;
    for (Prepared& p : prepared) {
        if (!p.c.ours) continue;
        EffectState params = DefaultEffectState();
        for (const auto& [symbol, value] : p.c.controls) {
            const auto port = std::uint32_t(lv2::ControlPortIndex(symbol.c_str()));
            params.*kEffectParameterFields[port] = lv2::ParameterOfPort(port, value);
        }
        for (const Signal& s : signals) {
            std::vector<float> interleaved(frames * p.channels);
            for (std::size_t ch = 0; ch < p.channels; ++ch)
                for (std::size_t i = 0; i < frames; ++i)
                    interleaved[i * p.channels + ch] = s.channel[ch][i];
            FilterState filter{};
            StreamSession().Process(params, FloatStreamFormat(std::uint16_t(p.channels), kRate),
                                    filter, interleaved.data(), std::int32_t(frames));
            Pass(p, s, out);
            for (std::size_t ch = 0; ch < p.channels; ++ch)
                for (std::size_t i = 0; i < frames; ++i)
                    same =
                        same && std::memcmp(&interleaved[i * p.channels + ch], &out[ch][i], 4) == 0;
        }
    }

    const auto find = [&](const std::string& plugin, const std::string& setting) -> Prepared* {
        for (Prepared& p : prepared)
            if (p.c.plugin == plugin && p.c.setting == setting) return &p;
        return nullptr;
    };
    // Each round's time of `p` over that of `base` on the same signal.
    const auto ratios = [&](const Prepared& p, const Prepared& base, std::size_t s) {
        std::vector<double> v;
        for (int r = 0; r < rounds; ++r) v.push_back(p.ns[s][r] / base.ns[s][r]);
        return WithSpread(v);
    };

    std::printf("\n%.0f s of each signal at %u Hz, stereo, in blocks of %u frames; %d rounds",
                seconds, kRate, kBlock, rounds);
    if (cpu >= 0) std::printf(" on CPU %d", cpu);
    std::printf(".\nSignals:");
    for (const Signal& s : signals) std::printf(" %s: %s;", s.name, s.what);
    std::printf("\n");

    const auto signalColumns = [&](const char* first) {
        std::printf("\n| %s |", first);
        for (const Signal& s : signals) std::printf(" %s |", s.name);
        std::printf("\n|---|");
        for (std::size_t s = 0; s < signals.size(); ++s) std::printf("---:|");
        std::printf("\n");
    };
    const Prepared* bandisto = find(kBandisto, "defaults");
    if (bandisto) {
        std::printf(
            "\nVemraKalidor / %s at its defaults, stereo: the median of the rounds' "
            "ratios (their middle half)\n",
            kBandisto);
        signalColumns("setting");
        for (const Prepared& p : prepared) {
            if (!p.c.ours || p.c.other || p.channels != 2) continue;
            std::printf("| %s |", p.c.setting.c_str());
            for (std::size_t s = 0; s < signals.size(); ++s)
                std::printf(" %s |", ratios(p, *bandisto, s).c_str());
            std::printf("\n");
        }
    }
    if (otherHost) {
        std::printf("\nThis build / the other build (%s), the same way\n", compareDir.c_str());
        signalColumns("plug-in, setting");
        for (const Prepared& p : prepared) {
            if (!p.c.ours || p.c.other) continue;
            const Prepared* other = find(p.c.plugin + ", other build", p.c.setting);
            std::printf("| %s, %s |", p.c.plugin.c_str(), p.c.setting.c_str());
            for (std::size_t s = 0; s < signals.size(); ++s)
                std::printf(" %s |", ratios(p, *other, s).c_str());
            std::printf("\n");
        }
    }

    std::printf("\nns per sample (a stereo frame is two samples), the median of the rounds\n");
    std::printf("\n| plug-in | channels | setting |");
    for (const Signal& s : signals) std::printf(" %s |", s.name);
    std::printf("\n|---|---|---|");
    for (std::size_t s = 0; s < signals.size(); ++s) std::printf("---:|");
    std::printf("\n");
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> tsv(
        tsvPath.empty() ? nullptr : std::fopen(tsvPath.c_str(), "w"), std::fclose);
    if (!tsvPath.empty() && !tsv) {
        std::fprintf(stderr, "vemra-bench --peers: cannot write %s\n", tsvPath.c_str());
        return 1;
    }
    if (tsv) std::fprintf(tsv.get(), "plugin\tchannels\tsetting\tsignal\tns_per_sample\n");
    for (const Prepared& p : prepared) {
        const char* layout = p.channels == 1 ? "mono" : "stereo";
        std::printf("| %s | %s | %s |", p.c.plugin.c_str(), layout, p.c.setting.c_str());
        for (std::size_t s = 0; s < signals.size(); ++s) {
            const double ns = Median(p.ns[s]);
            std::printf(" %.2f |", ns);
            if (tsv && !p.c.other)
                std::fprintf(tsv.get(), "%s\t%s\t%s\t%s\t%.3f\n", p.c.plugin.c_str(), layout,
                             p.c.setting.c_str(), signals[s].name, ns);
        }
        std::printf("\n");
    }
    for (const std::string& m : missing)
        std::printf("\n%s is not installed (make bench-peers installs it).", m.c_str());
    std::printf("\nBits of ours through lilv against the core: %s\n",
                same ? "identical" : "DIFFERENT");
    return same ? 0 : 1;
}

}  // namespace vemra::bench
