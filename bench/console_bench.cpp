// A console line that a sink takes, against formatting the same line with snprintf into a
// buffer of the same size as the console's: the line should cost little more than its
// formatting. A line that no sink listens to is reported against the same baseline: the hub
// should cost less than the formatting it can skip, and allocate nothing.
#include "bench/ratio.h"
#include "foundation/console.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
std::atomic<long> g_Allocations{0};
}  // namespace

// Every heap allocation of the program is counted (the engine's strings come from malloc, the
// rest from operator new, which takes its memory from malloc too), so the bench can tell how
// many a line costs.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);

void* malloc(size_t size) {
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
    g_Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
}

namespace {

constexpr const char* kFormat = "^1%s: %d of %d textures loaded from %s";
const char* const kName = "Effects\\Smoke.QZE";
const char* const kFolder = "Textures\\Level";

class DroppingSink : public qzConsoleOutput {
public:
    void Write(const qzSharedString& line) override { length += line.Length(); }
    int64_t length = 0;
};

void BM_SnprintfLine(benchmark::State& state) {
    char buffer[kFormatBufferChars];
    int i = 0;
    for (auto _ : state) {
        std::snprintf(buffer, sizeof buffer, kFormat, kName, ++i, 300, kFolder);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_SnprintfLine);

void BM_ConsoleLineNoSink(benchmark::State& state) {
    qzConsole hub;
    int i = 0;
    const long before = g_Allocations.load();
    for (auto _ : state) {
        // Normal lines and loader warnings in turn.
        if (++i & 1) {
            ConsolePrintf(&hub, kFormat, kName, i, 300, kFolder);
        } else {
            ConsolePrintfLevel1(&hub, kFormat, kName, i, 300, kFolder);
        }
    }
    state.counters["allocations per line"] =
        static_cast<double>(g_Allocations.load() - before) / state.iterations();
}
BENCHMARK(BM_ConsoleLineNoSink);

void BM_ConsoleLineTaken(benchmark::State& state) {
    qzConsole hub;
    auto* sink = new DroppingSink;
    hub.AddSink(sink);
    int i = 0;
    const long before = g_Allocations.load();
    for (auto _ : state) {
        ConsolePrintf(&hub, kFormat, kName, ++i, 300, kFolder);
    }
    state.counters["allocations per line"] =
        static_cast<double>(g_Allocations.load() - before) / state.iterations();
    benchmark::DoNotOptimize(sink->length);
}
BENCHMARK(BM_ConsoleLineTaken);

}  // namespace

QZ_BENCH_RATIOS({"console line", "BM_ConsoleLineTaken", "BM_SnprintfLine", qzRatio::kTime, 1.2},
                {"console line, no sink", "BM_ConsoleLineNoSink", "BM_SnprintfLine", qzRatio::kTime,
                 1})
