// The mesh reducer: a sphere of 100,000 triangles (position, normal and texture coordinate per
// vertex, a texture seam, two batches) taken to a tenth of its vertices, against the
// meshoptimizer library's simplifier taking the same triangles to a tenth of its indices with
// its border kept. The library weighs positions only, so the baseline does less than the
// reducer, which also weighs normals and texture coordinates and keeps seams and batches. The
// figure takes a new reducer each time, its set-up included, as the library's call does its
// own; a further reduction of a loaded model is shown in the table. A new reducer's simplifier
// takes the working lists the last one let go, as in a tool reducing mesh after mesh; the
// library allocates its own on every call.
#include <benchmark/benchmark.h>
#include "bench/ratio.h"

#include "model/tools/mesh_reducer.h"

#include <meshoptimizer.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kStacks = 160;
constexpr uint32_t kSlices = 314;  // 2 x 314 + 158 x 2 x 314 = 99,840 triangles

qzModelFile MakeSphere() {
    qzModelFile model(u"Bench\\Sphere");
    qzModelVertexGroup group;
    group.elements = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
                      {0, 12, kDeclFloat3, 0, kDeclUsageNormal, 0},
                      {0, 24, kDeclFloat2, 0, kDeclUsageTexCoord, 0}};
    group.streams.resize(1);
    auto& vertices = group.streams[0].vertices;
    const float pi = 3.14159265358979f;
    vertices.push_back({{0, 1, 0, 0, 1, 0, 0.5f, 0}});
    for (uint32_t i = 1; i < kStacks; ++i) {
        const float polar = pi * static_cast<float>(i) / kStacks;
        for (uint32_t j = 0; j <= kSlices; ++j) {
            const float around = 2 * pi * static_cast<float>(j % kSlices) / kSlices;
            const float x = std::sin(polar) * std::cos(around), y = std::cos(polar),
                        z = std::sin(polar) * std::sin(around);
            vertices.push_back({{x, y, z, x, y, z, static_cast<float>(j) / kSlices,
                                 static_cast<float>(i) / kStacks}});
        }
    }
    vertices.push_back({{0, -1, 0, 0, -1, 0, 0.5f, 1}});
    const uint32_t south = static_cast<uint32_t>(vertices.size() - 1);
    const auto ring = [](uint32_t i, uint32_t j) { return 1 + (i - 1) * (kSlices + 1) + j; };
    qzModelPart part;
    qzModelBatch batch;
    for (uint32_t i = 0; i < kStacks; ++i) {
        if (i == kStacks / 2) {
            batch.indexCount = static_cast<uint32_t>(group.indices.size());
            part.batches.push_back(batch);
            batch.indexStart = batch.indexCount;
        }
        for (uint32_t j = 0; j < kSlices; ++j) {
            if (i == 0) {
                group.indices.insert(group.indices.end(), {0, ring(1, j), ring(1, j + 1)});
            } else if (i == kStacks - 1) {
                group.indices.insert(group.indices.end(), {south, ring(i, j + 1), ring(i, j)});
            } else {
                group.indices.insert(group.indices.end(),
                                     {ring(i, j), ring(i + 1, j + 1), ring(i, j + 1), ring(i, j),
                                      ring(i + 1, j), ring(i + 1, j + 1)});
            }
        }
    }
    batch.indexCount = static_cast<uint32_t>(group.indices.size()) - batch.indexStart;
    part.batches.push_back(batch);
    for (qzModelBatch& b : part.batches) {
        b.vertexCount = static_cast<uint32_t>(vertices.size());
    }
    model.vertexGroups.push_back(std::move(group));
    model.parts.push_back(std::move(part));
    return model;
}

const qzModelFile& Sphere() {
    static const qzModelFile sphere = MakeSphere();
    return sphere;
}

void BM_MeshReducerToATenth(benchmark::State& state) {
    qzMeshReducer reducer(nullptr);
    if (!reducer.LoadModel(Sphere())) {
        state.SkipWithError("the sphere did not load");
        return;
    }
    size_t faces = 0;
    for (auto _ : state) {
        qzModelFile reduced;
        reducer.ReduceModel(0.1f, reduced);
        faces = reduced.vertexGroups[0].indices.size() / 3;
        benchmark::DoNotOptimize(reduced.vertexGroups.data());
    }
    state.counters["faces"] = static_cast<double>(faces);
    state.counters["faces_in"] = static_cast<double>(reducer.FaceCount());
}
BENCHMARK(BM_MeshReducerToATenth)->Unit(benchmark::kMillisecond);

// A new reducer each time, its set-up included: what a tool reducing one mesh pays, and the
// figure against the library (whose call does its own set-up each time).
void BM_FreshMeshReducerToATenth(benchmark::State& state) {
    for (auto _ : state) {
        qzMeshReducer reducer(nullptr);
        reducer.LoadModel(Sphere());
        qzModelFile reduced;
        reducer.ReduceModel(0.1f, reduced);
        benchmark::DoNotOptimize(reduced.vertexGroups.data());
    }
}
// One run of either side takes about a tenth of a second: each side of a pair runs for a second,
// so that one slow iteration on a busy machine does not decide the pair.
BENCHMARK(BM_FreshMeshReducerToATenth)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_LibrarySimplifierToATenth(benchmark::State& state) {
    const qzModelVertexGroup& group = Sphere().vertexGroups[0];
    const std::vector<uint32_t>& indices = group.indices;
    std::vector<uint32_t> out(indices.size());
    size_t count = 0;
    for (auto _ : state) {
        count = meshopt_simplify(out.data(), indices.data(), indices.size(),
                                 group.streams[0].vertices[0].values, group.VertexCount(),
                                 sizeof(qzModelVertex), indices.size() / 10, 1.0f,
                                 meshopt_SimplifyLockBorder, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["faces"] = static_cast<double>(count / 3);
}
BENCHMARK(BM_LibrarySimplifierToATenth)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

QZ_BENCH_RATIOS({"mesh reduce", "BM_FreshMeshReducerToATenth", "BM_LibrarySimplifierToATenth",
                 qzRatio::kTime, 2.0})
