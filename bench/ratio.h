// The figures every benchmark program prints after its runs.
//
// A figure pairs the engine's benchmark with a baseline doing the same work in the same program.
// The machines are shared and their load changes from one second to the next, so one run of
// each side says little: each figure is measured as at least seven pairs of runs, interleaved
// (engine, baseline, engine, baseline, …), each pair giving its own ratio. The figure is the
// median of the per-pair ratios, printed with their spread (smallest and largest) and the load
// of the machine at the time, each on a line of its own for scripts to read:
//
//     ratio: stream read = 1.21 (target <= 1.5) spread 1.10-1.35 of 7 pairs, load 12.3
//
// Kinds of figure (a benchmark that times itself, with UseManualTime, counts its own seconds in
// place of the CPU time):
//   kTime        the engine's CPU time per iteration over the baseline's (lower is better);
//   kThroughput  the engine's bytes per second over the baseline's (higher is better);
//   kSeconds     the engine's CPU seconds per iteration times `scale`, no baseline (a share of
//                a core, microseconds per frame); its spread is over the repetitions;
//   kDifference  the engine's CPU seconds per iteration less the baseline's, times `scale`.
// A target of 0 marks a figure that is reported only. A program declares its figures in place
// of a main function:
//
//     QZ_BENCH_RATIOS({"stream read", "BM_StreamReadU32", "BM_MemcpyU32", qzRatio::kTime, 1.5})
//
// Benchmarks that are part of a figure are timed only in its pairs (the first pair's rows show
// in the table); every other benchmark runs once, as usual. A program with figures measured
// outside the benchmark library (whole simulations, say) times them with MeasurePairs and
// prints them with PrintFigure. QZ_BENCH_PAIRS in the environment asks for more pairs.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

struct qzRatio {
    enum Kind { kTime, kThroughput, kSeconds, kDifference };
    const char* figure;
    const char* project;   // benchmark names as registered
    const char* baseline;  // nullptr for kSeconds
    Kind kind;
    double target;
    double scale = 1.0;  // kSeconds and kDifference only
};

namespace qz_bench {

// Pairs measured for each figure: at least seven.
inline int PairCount() {
    const char* text = std::getenv("QZ_BENCH_PAIRS");
    const int asked = text ? std::atoi(text) : 0;
    return std::max(7, asked);
}

// The one-minute load average, as /proc/loadavg gives it (0 where it cannot be read).
inline double LoadAverage() {
    double load = 0;
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) {
            load = 0;
        }
        std::fclose(file);
    }
    return load;
}

// Prints one figure: the median of `values` with their spread. No values prints n/a.
inline void PrintFigure(const char* figure, std::vector<double> values, bool lowerIsBetter,
                        double target, const char* what = "pairs") {
    char targetText[64];
    if (target == 0) {
        std::snprintf(targetText, sizeof targetText, "reported only");
    } else {
        std::snprintf(targetText, sizeof targetText, "target %s %g",
                      lowerIsBetter ? "<=" : ">=", target);
    }
    if (values.empty()) {
        std::printf("ratio: %s = n/a (%s)\n", figure, targetText);
        std::fflush(stdout);
        return;
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
    std::printf("ratio: %s = %.3f (%s) spread %.3f-%.3f of %zu %s, load %.1f\n", figure, median,
                targetText, values.front(), values.back(), n, what, LoadAverage());
    std::fflush(stdout);
}

// Times `project` and `baseline` (each returning the seconds of its work) interleaved, pairs
// times, and returns the per-pair ratios project / baseline.
inline std::vector<double> MeasurePairs(int pairs, const std::function<double()>& project,
                                        const std::function<double()>& baseline) {
    std::vector<double> ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        const double a = project();
        const double b = baseline();
        if (a > 0 && b > 0) {
            ratios.push_back(a / b);
        }
    }
    return ratios;
}

// Keeps each benchmark's latest figures; shows the usual table only while `quiet` is off, with
// the header once for the whole program.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Figures {
        double cpuSeconds = 0;  // per iteration
        double bytesPerSecond = 0;
        bool failed = false;
    };

    // Without colour codes, which would otherwise run into the first ratio line.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    bool quiet = false;

    bool ReportContext(const Context& context) override {
        if (!contextShown_) {
            contextShown_ = true;
            return ConsoleReporter::ReportContext(context);
        }
        name_field_width_ = std::max(name_field_width_, context.name_field_width);
        return true;
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) {
                continue;
            }
            // A figure names a benchmark as registered, with its arguments but without the
            // suffixes its options add ("/process_time", "/real_time", …).
            benchmark::BenchmarkName plain;
            plain.function_name = run.run_name.function_name;
            plain.args = run.run_name.args;
            Figures& figures = figures_[plain.str()];
            figures = Figures();
            if (run.error_occurred || run.iterations <= 0) {
                figures.failed = true;
                continue;
            }
            // A benchmark that times itself reports its own seconds as the manual time.
            const bool manual = run.run_name.time_type == "manual_time";
            figures.cpuSeconds = (manual ? run.real_accumulated_time : run.cpu_accumulated_time) /
                                 double(run.iterations);
            auto bytes = run.counters.find("bytes_per_second");
            if (bytes != run.counters.end()) {
                figures.bytesPerSecond = bytes->second.value;
            }
        }
        if (!quiet) {
            ConsoleReporter::ReportRuns(runs);
        }
    }

    // The figures of the latest run of `name`, or nullptr if it did not run or failed.
    const Figures* Find(const std::string& name) const {
        auto found = figures_.find(name);
        return found == figures_.end() || found->second.failed ? nullptr : &found->second;
    }

    void Forget() { figures_.clear(); }

private:
    std::map<std::string, Figures> figures_;
    bool contextShown_ = false;
};

// `name` as a regular expression that matches it literally.
inline std::string Literal(const std::string& name) {
    std::string literal;
    for (char c : name) {
        if (std::strchr(".[]()*+?{}|^$\\", c)) {
            literal += '\\';
        }
        literal += c;
    }
    return literal;
}

// A filter matching the benchmark `name`, whatever suffixes its options add.
inline std::string ExactFilter(const std::string& name) {
    return "^" + Literal(name) + "(/[a-z_]+(:[0-9.]+)?)*$";
}

// One figure's value from one pair of runs, or 0 if a side is missing.
inline bool PairValue(const qzRatio& ratio, const RatioReporter& reporter, double* value) {
    const RatioReporter::Figures* a = reporter.Find(ratio.project);
    const RatioReporter::Figures* b = ratio.baseline ? reporter.Find(ratio.baseline) : nullptr;
    if (!a || (ratio.kind != qzRatio::kSeconds && !b)) {
        return false;
    }
    switch (ratio.kind) {
        case qzRatio::kTime:
            if (b->cpuSeconds <= 0) {
                return false;
            }
            *value = a->cpuSeconds / b->cpuSeconds;
            return true;
        case qzRatio::kThroughput:
            if (b->bytesPerSecond <= 0) {
                return false;
            }
            *value = a->bytesPerSecond / b->bytesPerSecond;
            return true;
        case qzRatio::kSeconds:
            *value = a->cpuSeconds * ratio.scale;
            return true;
        case qzRatio::kDifference:
            *value = (a->cpuSeconds - b->cpuSeconds) * ratio.scale;
            return true;
    }
    return false;
}

// Runs the program's benchmarks and prints its figures. `extra`, if given, runs after the
// benchmarks (figures measured outside the benchmark library).
inline int RunWithRatios(int argc, char** argv, const std::vector<qzRatio>& ratios,
                         const std::function<void()>& extra = {}) {
    // Shorter runs than the library's default, as each side now runs at least seven times;
    // a --benchmark_min_time given on the command line comes later and wins.
    std::vector<char*> args(argv, argv + argc);
    static char minTime[] = "--benchmark_min_time=0.2";
    args.insert(args.begin() + (argc > 0 ? 1 : 0), minTime);
    std::string userFilter;
    for (char* arg : args) {
        if (std::strncmp(arg, "--benchmark_filter=", 19) == 0) {
            userFilter = arg + 19;
        }
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }

    RatioReporter reporter;
    const int pairs = PairCount();
    std::vector<std::vector<double>> values(ratios.size());
    std::vector<const qzRatio*> measured;
    for (const qzRatio& ratio : ratios) {
        if (userFilter.empty() ||
            std::regex_search(ratio.project, std::regex(userFilter, std::regex::extended)) ||
            (ratio.baseline &&
             std::regex_search(ratio.baseline, std::regex(userFilter, std::regex::extended)))) {
            measured.push_back(&ratio);
        }
    }
    // Benchmarks shared by two figures are shown in the table once.
    std::map<std::string, bool> shown;
    auto run = [&](const char* name) {
        reporter.quiet = shown[name];
        shown[name] = true;
        benchmark::RunSpecifiedBenchmarks(&reporter, ExactFilter(name));
    };
    for (const qzRatio* ratio : measured) {
        for (int pair = 0; pair < pairs; ++pair) {
            reporter.Forget();
            run(ratio->project);
            if (ratio->baseline) {
                run(ratio->baseline);
            }
            double value;
            if (PairValue(*ratio, reporter, &value)) {
                values[size_t(ratio - ratios.data())].push_back(value);
            }
        }
    }
    // Every other benchmark, once.
    reporter.quiet = false;
    if (!userFilter.empty()) {
        benchmark::RunSpecifiedBenchmarks(&reporter, userFilter);
    } else if (ratios.empty()) {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        std::string others;
        for (auto& [name, unused] : shown) {
            others += (others.empty() ? "" : "|") + Literal(name);
        }
        benchmark::RunSpecifiedBenchmarks(&reporter, "-^(" + others + ")(/[a-z_]+(:[0-9.]+)?)*$");
    }
    benchmark::Shutdown();
    std::fflush(stdout);
    for (const qzRatio* ratio : measured) {
        const bool lower = ratio->kind != qzRatio::kThroughput;
        PrintFigure(ratio->figure, values[size_t(ratio - ratios.data())], lower, ratio->target,
                    ratio->baseline ? "pairs" : "runs");
    }
    if (extra) {
        extra();
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace qz_bench

#define QZ_BENCH_RATIOS(...)                                       \
    int main(int argc, char** argv) {                              \
        return qz_bench::RunWithRatios(argc, argv, {__VA_ARGS__}); \
    }
