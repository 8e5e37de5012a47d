// Message dispatch against a plain virtual call, and the name hash against zlib's CRC-32.
#include "bench/ratio.h"
#include "foundation/engine_class.h"
#include "foundation/name_hash.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace {

// Each pair of benchmarks does the same work two ways, so that the ratios at the end compare only
// the mechanism. The first pair adds 1 to a total through a message looked up by its id or through
// a virtual call, with the target's type hidden from the optimiser. The second pair runs one
// shared list of names through both hashes and reports the bytes processed.
inline constexpr qzMessageKind<int32_t> kTick{"qzBenchTick"};
inline constexpr qzMessageKind<int32_t> kOther{"qzBenchOther"};

class qzBenchEntity : public qzEntity {
    // Both messages lead to the same handler, but the benchmark sends only kTick, which is listed
    // second.
    QZ_CLASS(qzBenchEntity, qzEntity, QZ_ON(kOther, OnTick), QZ_ON(kTick, OnTick))

    void OnTick(int32_t* value) { total += *value; }
    // Grows by 1 for each timed iteration; 64 bits keep a run of more than 2^31 iterations from
    // overflowing.
    int64_t total = 0;
};

// A second class, so that neither call below can be guessed from a single implementation.
class qzBenchOtherEntity : public qzEntity {
    QZ_CLASS(qzBenchOtherEntity, qzEntity, QZ_ON(kTick, OnTick))

    void OnTick(int32_t* value) { total -= *value; }
    int64_t total = 0;
};

// The same work behind one virtual call.
class PlainBase {
public:
    virtual ~PlainBase() = default;
    virtual void OnTick(int32_t* value) = 0;
};

class Plain : public PlainBase {
public:
    void OnTick(int32_t* value) override { total += *value; }
    int64_t total = 0;
};

class OtherPlain : public PlainBase {
public:
    void OnTick(int32_t* value) override { total -= *value; }
    int64_t total = 0;
};

void BM_VirtualCall(benchmark::State& state) {
    Plain plain;
    OtherPlain other;
    PlainBase* targets[2] = {&plain, &other};
    // Lets the array's address escape, so the compiler can't assume that targets[0] still points
    // to `plain` and call its OnTick directly.
    benchmark::DoNotOptimize(targets);
    PlainBase* target = targets[0];
    int32_t value = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(target);
        target->OnTick(&value);
    }
    benchmark::DoNotOptimize(plain.total);
}
BENCHMARK(BM_VirtualCall);

void BM_DispatchCachedRow(benchmark::State& state) {
    qzBenchEntity entity;
    qzBenchOtherEntity other;
    qzEntity* targets[2] = {&entity, &other};
    benchmark::DoNotOptimize(targets);
    qzEntity* target = targets[0];
    int32_t value = 1;
    for (auto _ : state) {
        // Makes the pointer opaque again on every pass, so that nothing learned about the target
        // is carried over from the previous one.
        benchmark::DoNotOptimize(target);
        target->Dispatch(kTick.Id(), &value, sizeof(value), 0);
    }
    benchmark::DoNotOptimize(entity.total);
}
BENCHMARK(BM_DispatchCachedRow);

// Built on the first call, which both hash benchmarks make before their timed loop; the names run
// from 8 to 31 characters.
const std::vector<const char*>& TypicalNames() {
    static const std::vector<const char*> names = {
        "qzUpdate",
        "qzSceneAdd",
        "qzPreRender",
        "qzFinalUpdate",
        "qzGameMenuItem",
        "qzTriggerOrientation",
        "qzLightUtilityPartial",
        "qzTVLCarPartVariations",
        "qzRaceResultsFastestLap",
        "qzScreenParticleRenderer",
        "qzMenuEditorPropertyPanel",
        "qzMenuItemSelectionChanged",
        "qzRaceConnectionInterrupted",
        "qzPhysicsMesh<qzBoxGeometry>",
        "qzPhysicsMesh<qzSphereGeometry>",
    };
    return names;
}

int64_t TotalBytes() {
    int64_t bytes = 0;
    for (const char* name : TypicalNames()) {
        bytes += static_cast<int64_t>(std::strlen(name));
    }
    return bytes;
}

void BM_HashName(benchmark::State& state) {
    const auto& names = TypicalNames();
    for (auto _ : state) {
        for (const char* name : names) {
            benchmark::DoNotOptimize(name);
            benchmark::DoNotOptimize(HashName(name));
        }
    }
    // One iteration hashes the whole list, so the bytes are the iterations times the list's total,
    // terminators left out.
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(BM_HashName);

void BM_ZlibCrc32(benchmark::State& state) {
    const auto& names = TypicalNames();
    // Measured outside the timed loop: crc32 is handed each length, while HashName gets only the
    // pointer.
    std::vector<uInt> lengths;
    for (const char* name : names) {
        lengths.push_back(static_cast<uInt>(std::strlen(name)));
    }
    for (auto _ : state) {
        for (size_t i = 0; i < names.size(); ++i) {
            const char* name = names[i];
            benchmark::DoNotOptimize(name);
            benchmark::DoNotOptimize(crc32(0, reinterpret_cast<const Bytef*>(name), lengths[i]));
        }
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(BM_ZlibCrc32);

}  // namespace

// The strings repeat the names of the functions registered above, so renaming a benchmark means
// changing them here too.
QZ_BENCH_RATIOS({"dispatch", "BM_DispatchCachedRow", "BM_VirtualCall", qzRatio::kTime, 3},
                {"name hash", "BM_HashName", "BM_ZlibCrc32", qzRatio::kThroughput, 0.5})
