// Runs every registered case and, after the usual table, prints our time over the peer's for
// the pairs that have a target, each depth's time over 8-bit's, each whole frame through the
// host over its pixels shaded alone (so the two cannot drift apart unseen), and the effect's
// own cost per pixel (less the host's call) over its peer's, with the own minimums: from the
// medians and from the minimums of the repetitions (the machines are shared and noisy: ask
// for many short repetitions, interleaved).
//   build/native/bench/rodaveda_bench [--benchmark_filter=...] [--benchmark_repetitions=N]
//       [--benchmark_min_time=0.1] [--benchmark_enable_random_interleaving=true]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

struct RatioTarget {
    const char* ours;
    const char* peer;
    double limit;  // 0: shown without a target
};

constexpr RatioTarget kTargets[] = {
    {"Shade8/Linear", "Pixman/Linear", 1.2},
    {"Shade8/Ellipse", "Pixman/Radial", 1.2},
    {"Shade8/Angular", "Pixman/Conical", 0.6},
    {"Shade8/Rectangle", "Shade8/Linear", 1.3},
    {"Shade8/Polygon", "Shade8/Linear", 2.0},
    {"ShadeFloat/Linear", "Shade8/Linear", 1.2},
    {"Shade16/Linear", "Shade8/Linear", 0},
    {"Shade16/Ellipse", "Shade8/Ellipse", 0},
    {"Shade16/Rectangle", "Shade8/Rectangle", 0},
    {"Shade16/Polygon", "Shade8/Polygon", 0},
    {"Shade16/Angular", "Shade8/Angular", 0},
    {"ShadeFloat/Ellipse", "Shade8/Ellipse", 0},
    {"ShadeFloat/Rectangle", "Shade8/Rectangle", 0},
    {"ShadeFloat/Polygon", "Shade8/Polygon", 0},
    {"ShadeFloat/Angular", "Shade8/Angular", 0},
    {"Shade8/Linear", "Call8/Copy", 0},
    // The host's call at the deeper pixels: what of a deeper frame's own cost is only its bytes.
    {"Call16/Copy", "Call8/Copy", 0},
    {"CallFloat/Copy", "Call8/Copy", 0},
    {"Pixman/Linear", "Call8/Copy", 0},
    {"Call8/FromRun", "Pixman/Linear", 0},
    // The same targets read on whole frames through the host.
    {"Render8/Linear/threads:1", "Pixman/Linear", 1.2},
    {"Render8/Ellipse/threads:1", "Pixman/Radial", 1.2},
    {"Render8/Angular/threads:1", "Pixman/Conical", 0.6},
    {"Render8/Rectangle/threads:1", "Render8/Linear/threads:1", 1.3},
    {"Render8/Polygon/threads:1", "Render8/Linear/threads:1", 2.0},
    // A frame through the host against its pixels: what the iteration and the render path add.
    {"Render8/Linear/threads:1", "Shade8/Linear", 1.05},
    {"Render8/Ellipse/threads:1", "Shade8/Ellipse", 1.05},
    {"Render8/Rectangle/threads:1", "Shade8/Rectangle", 1.05},
    {"Render8/Polygon/threads:1", "Shade8/Polygon", 1.05},
    {"Render8/Angular/threads:1", "Shade8/Angular", 1.05},
    {"Render16/Linear/threads:1", "Shade16/Linear", 1.05},
    {"Render16/Ellipse/threads:1", "Shade16/Ellipse", 1.05},
    {"Render16/Rectangle/threads:1", "Shade16/Rectangle", 1.05},
    {"Render16/Polygon/threads:1", "Shade16/Polygon", 1.05},
    {"Render16/Angular/threads:1", "Shade16/Angular", 1.05},
    {"RenderFloat/Linear/threads:1", "ShadeFloat/Linear", 1.05},
    {"RenderFloat/Ellipse/threads:1", "ShadeFloat/Ellipse", 1.05},
    {"RenderFloat/Rectangle/threads:1", "ShadeFloat/Rectangle", 1.05},
    {"RenderFloat/Polygon/threads:1", "ShadeFloat/Polygon", 1.05},
    {"RenderFloat/Angular/threads:1", "ShadeFloat/Angular", 1.05},
};

// The effect's own cost: a frame's time less the host's call per pixel (Call8/Copy), which the
// iteration pays whatever the effect does. Set against a peer's whole time (pixman fills a
// frame without a call per pixel) or against another case's own cost.
constexpr const char* kHostCall = "Call8/Copy";

struct OwnCostTarget {
    const char* ours;
    const char* peer;
    bool peerOwn;  // the peer's own cost too, else its whole time
    double limit;
};

constexpr OwnCostTarget kOwnCostTargets[] = {
    {"Shade8/Linear", "Pixman/Linear", false, 0.20},
    {"Shade8/Ellipse", "Pixman/Radial", false, 0.15},
    {"Shade8/Angular", "Pixman/Conical", false, 0.10},
    {"Shade8/Rectangle", "Shade8/Linear", true, 1.2},
    {"Shade8/Polygon", "Shade8/Linear", true, 2.0},
    {"Shade16/Linear", "Shade8/Linear", true, 1.3},
    {"Shade16/Ellipse", "Shade8/Ellipse", true, 1.3},
    {"Shade16/Rectangle", "Shade8/Rectangle", true, 1.3},
    {"Shade16/Polygon", "Shade8/Polygon", true, 1.3},
    {"Shade16/Angular", "Shade8/Angular", true, 1.3},
    {"ShadeFloat/Linear", "Shade8/Linear", true, 1.3},
    {"ShadeFloat/Ellipse", "Shade8/Ellipse", true, 1.3},
    {"ShadeFloat/Rectangle", "Shade8/Rectangle", true, 1.3},
    {"ShadeFloat/Polygon", "Shade8/Polygon", true, 1.3},
    {"ShadeFloat/Angular", "Shade8/Angular", true, 1.3},
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find("ns/px");
            if (it == run.counters.end()) continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") median_[name] = it->second.value;
                if (run.aggregate_name == "min") min_[name] = it->second.value;
            } else {
                const auto [m, fresh] = min_.try_emplace(name, it->second.value);
                if (!fresh && it->second.value < m->second) m->second = it->second.value;
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        bool header = false;
        for (const RatioTarget& t : kTargets) {
            const double ours = Find(median_, t.ours, min_);
            const double peer = Find(median_, t.peer, min_);
            const double oursMin = Find(min_, t.ours, min_);
            const double peerMin = Find(min_, t.peer, min_);
            if (ours <= 0.0 || peer <= 0.0) continue;
            if (!header) {
                std::fprintf(stdout, "\nRatio ns/px ours / ns/px peer: of the medians, of the minimums; target:\n");
                header = true;
            }
            const double ratio = ours / peer;
            const double ratioMin = oursMin / peerMin;
            if (t.limit > 0.0) {
                std::fprintf(stdout, "  %-31s / %-24s %6.3f %6.3f  <= %.2f %s\n", t.ours, t.peer, ratio, ratioMin,
                             t.limit, ratio <= t.limit ? "met" : (ratioMin <= t.limit ? "met (minimum)" : "MISSED"));
            } else {
                std::fprintf(stdout, "  %-31s / %-24s %6.3f %6.3f\n", t.ours, t.peer, ratio, ratioMin);
            }
        }
        PrintOwnCosts();
        std::fflush(stdout);
    }

private:
    void PrintOwnCosts() const {
        const double call = Find(median_, kHostCall, min_);
        const double callMin = Find(min_, kHostCall, min_);
        if (call <= 0.0) return;
        bool header = false;
        for (const OwnCostTarget& t : kOwnCostTargets) {
            const double ours = Find(median_, t.ours, min_);
            const double peer = Find(median_, t.peer, min_);
            if (ours <= 0.0 || peer <= 0.0) continue;
            const double oursMin = Find(min_, t.ours, min_);
            const double peerMin = Find(min_, t.peer, min_);
            const double ratio = (ours - call) / (t.peerOwn ? peer - call : peer);
            const double ratioMin = (oursMin - callMin) / (t.peerOwn ? peerMin - callMin : peerMin);
            if (!header) {
                std::fprintf(stdout, "\nOwn cost (ns/px less %s's %.3f / %.3f) over the peer's (own, or whole for pixman): "
                                     "of the medians, of the minimums; target:\n",
                             kHostCall, call, callMin);
                header = true;
            }
            const std::string peerName = std::string(t.peer) + (t.peerOwn ? " (own)" : "");
            std::fprintf(stdout, "  %-31s %6.3f / %-24s %6.3f  %6.3f %6.3f  <= %.2f %s\n", t.ours, oursMin - callMin,
                         peerName.c_str(), t.peerOwn ? peerMin - callMin : peerMin, ratio, ratioMin, t.limit,
                         ratio <= t.limit ? "met" : (ratioMin <= t.limit ? "met (minimum)" : "MISSED"));
        }
    }

    // The median when repetitions were run, else the single run.
    static double Find(const std::map<std::string, double>& preferred, const std::string& name,
                       const std::map<std::string, double>& fallback) {
        if (const auto it = preferred.find(name); it != preferred.end()) return it->second;
        if (const auto it = fallback.find(name); it != fallback.end()) return it->second;
        return 0.0;
    }

    std::map<std::string, double> median_;
    std::map<std::string, double> min_;  // the fastest repetition
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
