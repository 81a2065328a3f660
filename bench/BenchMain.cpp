// Runs every registered case and, after the usual table, prints our time over the peer's for
// the pairs that have a target, using the median when repetitions are asked for.
//   build/native/bench/rodaveda_bench [--benchmark_filter=...] [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

struct RatioTarget {
    const char* ours;
    const char* peer;
    double limit;
};

constexpr RatioTarget kTargets[] = {
    {"Shade8/Linear", "Pixman/Linear", 1.5},
    {"Shade8/Ellipse", "Pixman/Radial", 1.5},
    {"Shade8/Angular", "Pixman/Conical", 0.6},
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
            } else {
                single_[name] = it->second.value;
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        bool header = false;
        for (const RatioTarget& t : kTargets) {
            const double ours = Lookup(t.ours);
            const double peer = Lookup(t.peer);
            if (ours <= 0.0 || peer <= 0.0) continue;
            if (!header) {
                std::fprintf(stdout, "\nRatio (ns/px ours / ns/px peer), target in brackets:\n");
                header = true;
            }
            const double ratio = ours / peer;
            std::fprintf(stdout, "  %-16s / %-16s %6.3f  [<= %.1f] %s\n", t.ours, t.peer, ratio, t.limit,
                         ratio <= t.limit ? "met" : "MISSED");
        }
        std::fflush(stdout);
    }

private:
    double Lookup(const std::string& name) const {
        if (const auto it = median_.find(name); it != median_.end()) return it->second;
        if (const auto it = single_.find(name); it != single_.end()) return it->second;
        return 0.0;
    }

    std::map<std::string, double> median_;
    std::map<std::string, double> single_;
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
