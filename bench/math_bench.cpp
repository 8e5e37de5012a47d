// Matrix products and point transforms, measured against glm doing the same work in the same
// run. glm is only a yardstick here; the engine does not use it. Each pair of benchmarks works
// on identical data so the ratio of their times is what matters, not the absolute figures.
#include <benchmark/benchmark.h>
#include "bench/ratio.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "foundation/math/matrix.h"

namespace {

constexpr int kMatrixCount = 1024;
constexpr int kPointCount = 4096;

std::vector<qzMatrix> MakeMatrices() {
    std::mt19937 engine(7);
    std::uniform_real_distribution<float> value(-2, 2);
    std::vector<qzMatrix> matrices(kMatrixCount);
    for (qzMatrix& m : matrices) {
        for (float& element : m.m) {
            element = value(engine);
        }
    }
    return matrices;
}

std::vector<qzVector3> MakePoints() {
    std::mt19937 engine(11);
    std::uniform_real_distribution<float> value(-100, 100);
    std::vector<qzVector3> points(kPointCount);
    for (qzVector3& p : points) {
        p = {value(engine), value(engine), value(engine)};
    }
    return points;
}

// glm stores columns, so our row-major elements read into it as its transpose; transposing
// back makes both libraries hold the same matrix.
glm::mat4 ToGlm(const qzMatrix& m) {
    glm::mat4 transposed;
    std::memcpy(&transposed, m.m, sizeof m.m);
    return glm::transpose(transposed);
}

// Chains the products through a running matrix so that each depends on the one before, as
// the transforms of a hierarchy do.
void BM_MatrixMultiply_Engine(benchmark::State& state) {
    const std::vector<qzMatrix> matrices = MakeMatrices();
    for (auto _ : state) {
        qzMatrix total = kIdentityMatrix;
        for (const qzMatrix& m : matrices) {
            total = MatrixMultiply(total, m);
            total.m[15] = 1.0f;  // keeps the chain's values finite
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}
BENCHMARK(BM_MatrixMultiply_Engine);

void BM_MatrixMultiply_Glm(benchmark::State& state) {
    std::vector<glm::mat4> matrices;
    for (const qzMatrix& m : MakeMatrices()) {
        matrices.push_back(ToGlm(m));
    }
    for (auto _ : state) {
        glm::mat4 total(1.0f);
        for (const glm::mat4& m : matrices) {
            total = m * total;
            total[3][3] = 1.0f;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}
BENCHMARK(BM_MatrixMultiply_Glm);

// Independent products over arrays, the shape of building world matrices for many objects.
void BM_MatrixMultiplyArray_Engine(benchmark::State& state) {
    const std::vector<qzMatrix> left = MakeMatrices();
    std::vector<qzMatrix> right = MakeMatrices();
    std::rotate(right.begin(), right.begin() + 1, right.end());
    std::vector<qzMatrix> out(kMatrixCount);
    for (auto _ : state) {
        for (int i = 0; i < kMatrixCount; ++i) {
            out[i] = MatrixMultiply(left[i], right[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}
BENCHMARK(BM_MatrixMultiplyArray_Engine);

void BM_MatrixMultiplyArray_Glm(benchmark::State& state) {
    std::vector<glm::mat4> left, right;
    for (const qzMatrix& m : MakeMatrices()) {
        left.push_back(ToGlm(m));
    }
    right = left;
    std::rotate(right.begin(), right.begin() + 1, right.end());
    std::vector<glm::mat4> out(kMatrixCount);
    for (auto _ : state) {
        for (int i = 0; i < kMatrixCount; ++i) {
            out[i] = right[i] * left[i];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMatrixCount);
}
BENCHMARK(BM_MatrixMultiplyArray_Glm);

void BM_TransformPoints_Engine(benchmark::State& state) {
    const qzMatrix m = MakeMatrices()[0];
    const std::vector<qzVector3> points = MakePoints();
    std::vector<qzVector3> out(kPointCount);
    for (auto _ : state) {
        for (int i = 0; i < kPointCount; ++i) {
            out[i] = Vector3TransformTo(points[i], m);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_TransformPoints_Engine);

void BM_TransformPoints_Glm(benchmark::State& state) {
    const glm::mat4 m = ToGlm(MakeMatrices()[0]);
    std::vector<glm::vec3> points;
    for (const qzVector3& p : MakePoints()) {
        points.emplace_back(p.x, p.y, p.z);
    }
    std::vector<glm::vec3> out(kPointCount);
    for (auto _ : state) {
        for (int i = 0; i < kPointCount; ++i) {
            out[i] = glm::vec3(m * glm::vec4(points[i], 1.0f));
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_TransformPoints_Glm);

}  // namespace

QZ_BENCH_RATIOS({"matrix chain", "BM_MatrixMultiply_Engine", "BM_MatrixMultiply_Glm",
                 qzRatio::kTime, 1.2},
                {"matrix array", "BM_MatrixMultiplyArray_Engine", "BM_MatrixMultiplyArray_Glm",
                 qzRatio::kTime, 1.2},
                {"transform points", "BM_TransformPoints_Engine", "BM_TransformPoints_Glm",
                 qzRatio::kTime, 1.2})
