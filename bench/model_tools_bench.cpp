// The content tools' triangle strips: building strips for a 100,000-triangle mesh, with and
// without the vertex cache model, against sorting the mesh's 300,000 directed edges, the one
// sort the adjacency needs (so the figure says how far the rest of the work is from it).
#include <benchmark/benchmark.h>
#include "bench/ratio.h"

#include "model/tools/strip_builder.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// 224 x 224 quads: 100,352 triangles.
std::vector<uint32_t> Grid() {
    const uint32_t side = 224;
    std::vector<uint32_t> indices;
    indices.reserve(side * side * 6);
    for (uint32_t y = 0; y < side; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            // Corners are numbered along rows of 225 vertices: for x = 1, y = 1 they are a = 226,
            // b = 227, c = 451, d = 452. The two triangles walk the shared edge in opposite
            // directions, b to c and c to b, so the winding agrees.
            const uint32_t a = y * (side + 1) + x, b = a + 1, c = a + side + 1, d = c + 1;
            indices.insert(indices.end(), {a, b, c, c, b, d});
        }
    }
    return indices;
}

void StripGrid(benchmark::State& state, uint32_t cacheSize) {
    const std::vector<uint32_t> indices = Grid();
    size_t primitives = 0;
    for (auto _ : state) {
        // A new builder and output list each pass, so their set-up is part of the time.
        StripBuilder builder(indices);
        // Must come before Strip; the callers below pass 0 for the run without the cache model.
        builder.SetCacheSize(cacheSize);
        std::vector<StripPrimitive> out;
        builder.Strip(out);
        primitives = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["primitives"] = static_cast<double>(primitives);
}

void BM_StripsWithoutCacheModel(benchmark::State& state) {
    StripGrid(state, 0);
}
BENCHMARK(BM_StripsWithoutCacheModel)->Unit(benchmark::kMillisecond);

void BM_StripsWithCacheModel(benchmark::State& state) {
    StripGrid(state, 10);
}
BENCHMARK(BM_StripsWithCacheModel)->Unit(benchmark::kMillisecond);

void BM_SortDirectedEdges(benchmark::State& state) {
    const std::vector<uint32_t> indices = Grid();
    for (auto _ : state) {
        // Allocated afresh in each pass, as the strip builder's output is.
        std::vector<std::pair<uint64_t, uint32_t>> edges;
        edges.reserve(indices.size());
        for (size_t t = 0; t + 2 < indices.size(); t += 3) {
            for (int i = 0; i < 3; ++i) {
                const uint64_t from = indices[t + i], to = indices[t + (i + 1) % 3];
                // The start vertex fills the high half of the key and the end vertex the low half,
                // so one integer compare orders by start, then end. Edge 1 to 225 gives
                // 4294967521, and its reverse gives a different key. The triangle number travels
                // along. The 64-bit operands keep the shift from losing the start vertex.
                edges.emplace_back(from << 32 | to, static_cast<uint32_t>(t / 3));
            }
        }
        std::stable_sort(edges.begin(), edges.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(edges.data());
    }
}
BENCHMARK(BM_SortDirectedEdges)->Unit(benchmark::kMillisecond);

}  // namespace

// Both figures divide by the same sort, so they can be compared with each other to see what the
// cache model adds.
QZ_BENCH_RATIOS({"strips of 100,000 triangles, no cache model, against the edge sort",
                 "BM_StripsWithoutCacheModel", "BM_SortDirectedEdges", qzRatio::kTime, 10.0},
                {"strips of 100,000 triangles, cache model of 10, against the edge sort",
                 "BM_StripsWithCacheModel", "BM_SortDirectedEdges", qzRatio::kTime, 20.0})
