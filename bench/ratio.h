// The ratio lines every benchmark program prints after its runs.
//
// A figure pairs the engine's benchmark with a baseline doing the same work in the same run
// (the machines are shared and noisy, so only the ratio means something). After the usual
// table each figure is printed on a line of its own, for scripts to read:
//
//     ratio: stream read = 1.21 (target <= 1.5)
//
// A time figure divides the engine's CPU time per iteration by the baseline's (lower is
// better); a throughput figure divides the engine's bytes per second by the baseline's (higher
// is better). A program declares its figures in place of a main function:
//
//     QZ_BENCH_RATIOS({"stream read", "BM_StreamReadU32", "BM_MemcpyU32", qzRatio::kTime, 1.5})
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct qzRatio {
    enum Kind { kTime, kThroughput };
    const char* figure;
    const char* project;   // benchmark names as registered
    const char* baseline;  //
    Kind kind;
    double target;
};

namespace qz_bench {

// Keeps each benchmark's figures while the console shows the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Figures {
        double cpuTime = 0;
        double bytesPerSecond = 0;
    };

    // Without colour codes, which would otherwise run into the first ratio line.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) {
                continue;
            }
            Figures& figures = figures_[run.benchmark_name()];
            figures.cpuTime = run.GetAdjustedCPUTime();
            auto bytes = run.counters.find("bytes_per_second");
            if (bytes != run.counters.end()) {
                figures.bytesPerSecond = bytes->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    const Figures* Find(const std::string& name) const {
        auto found = figures_.find(name);
        return found == figures_.end() ? nullptr : &found->second;
    }

private:
    std::map<std::string, Figures> figures_;
};

inline int RunWithRatios(int argc, char** argv, const std::vector<qzRatio>& ratios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const qzRatio& ratio : ratios) {
        const RatioReporter::Figures* project = reporter.Find(ratio.project);
        const RatioReporter::Figures* baseline = reporter.Find(ratio.baseline);
        const bool time = ratio.kind == qzRatio::kTime;
        double value = 0;
        if (project && baseline) {
            value = time ? (baseline->cpuTime > 0 ? project->cpuTime / baseline->cpuTime : 0)
                         : (baseline->bytesPerSecond > 0
                                ? project->bytesPerSecond / baseline->bytesPerSecond
                                : 0);
        }
        if (!project || !baseline || value == 0) {
            std::printf("ratio: %s = n/a (target %s %g)\n", ratio.figure,
                        time ? "<=" : ">=", ratio.target);
            continue;
        }
        std::printf("ratio: %s = %.3f (target %s %g)\n", ratio.figure, value,
                    time ? "<=" : ">=", ratio.target);
    }
    std::fflush(stdout);
    return 0;
}

}  // namespace qz_bench

#define QZ_BENCH_RATIOS(...)                                       \
    int main(int argc, char** argv) {                              \
        return qz_bench::RunWithRatios(argc, argv, {__VA_ARGS__}); \
    }
