// Reading 32-bit little-endian values from a memory stream through a cursor, as every read loop
// of the engine does, against copying the same values straight out of the bytes. Both loops fold
// every value into a running hash, a chain the compiler can neither drop nor vectorise; the ratio
// of the two times is the cost of the stream.
#include "bench/ratio.h"
#include "foundation/memory_stream.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kValues = 1 << 16;

std::vector<uint8_t> MakeBytes() {
    std::vector<uint8_t> bytes(kValues * 4);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 131 + 7);
    }
    return bytes;
}

// Each loop sits in a function of its own, its start aligned the same way, so neither side's
// speed hangs on where the linker happened to place it.
#define QZ_READ_LOOP __attribute__((noinline, optimize("no-tree-vectorize", "align-loops=64")))

QZ_READ_LOOP uint32_t HashWithMemcpy(const uint8_t* data) {
    uint32_t hash = 0;
    for (int i = 0; i < kValues; ++i) {
        uint32_t value;
        std::memcpy(&value, data + i * 4, 4);
        hash += value;
    }
    return hash;
}

QZ_READ_LOOP uint32_t HashWithCursor(qzInputStream& stream) {
    qzStreamCursor values(stream);
    uint32_t hash = 0;
    for (int i = 0; i < kValues; ++i) {
        hash += values.ReadU32();
    }
    return hash;
}

void BM_MemcpyU32(benchmark::State& state) {
    const std::vector<uint8_t> bytes = MakeBytes();
    for (auto _ : state) {
        benchmark::DoNotOptimize(HashWithMemcpy(bytes.data()));
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_MemcpyU32);

void BM_StreamReadU32(benchmark::State& state) {
    const std::vector<uint8_t> bytes = MakeBytes();
    // Through the base class, as every reader of a file sees its stream.
    qzMemoryInputStream memory(bytes.data(), static_cast<int32_t>(bytes.size()));
    qzInputStream& stream = memory;
    for (auto _ : state) {
        stream.Seek(0, qzInputStream::kFromStart);
        benchmark::DoNotOptimize(HashWithCursor(stream));
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_StreamReadU32);

}  // namespace

QZ_BENCH_RATIOS({"stream read", "BM_StreamReadU32", "BM_MemcpyU32", qzRatio::kTime, 1.5})
