// Case-insensitive compares of engine names and look-ups in a name map, against the C
// library's strcasecmp and a hash map with a case-folding hash, on the same 1,000 names in the
// same run.
#include "bench/ratio.h"
#include "foundation/containers.h"

#include <benchmark/benchmark.h>
#include <strings.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kNameCount = 1000;

// Names shaped like the engine's: class and command names, resource paths, variables.
const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = [] {
        static const char* const stems[] = {"qzSceneAdd",     "Models\\Cars\\Car", "TEXTURES\\Road",
                                            "qzMenuItem",     "WarningLevel",      "Sounds\\Engine",
                                            "Effects\\Smoke", "qzPhysicsMesh",     "LEVELS\\Town",
                                            "Missions\\Race"};
        std::vector<std::string> list;
        for (int i = 0; i < kNameCount; ++i) {
            list.push_back(std::string(stems[i % 10]) + std::to_string(i * 7919 % 10007) +
                           (i % 3 == 0   ? ".QZM"
                            : i % 3 == 1 ? ".dds"
                                         : ""));
        }
        return list;
    }();
    return names;
}

// The same names in another letter case, as data files and the console spell them.
std::vector<std::string> OtherCase() {
    std::vector<std::string> list = Names();
    for (std::string& name : list) {
        for (char& ch : name) {
            ch = (ch >= 'a' && ch <= 'z') ? ch - 32 : (ch >= 'A' && ch <= 'Z') ? ch + 32 : ch;
        }
    }
    return list;
}

std::vector<qzSharedString> Shared(const std::vector<std::string>& names) {
    std::vector<qzSharedString> list;
    for (const std::string& name : names) {
        list.push_back(qzSharedString::FromNarrow(name.c_str()));
    }
    return list;
}

// Each name against its neighbour and against itself in another case: unequal and equal pairs.
void BM_StrcasecmpCompare(benchmark::State& state) {
    const std::vector<std::string>& names = Names();
    const std::vector<std::string> other = OtherCase();
    for (auto _ : state) {
        int total = 0;
        for (int i = 0; i < kNameCount; ++i) {
            total += strcasecmp(names[i].c_str(), names[(i + 1) % kNameCount].c_str()) < 0;
            total += strcasecmp(names[i].c_str(), other[i].c_str()) == 0;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_StrcasecmpCompare);

void BM_EngineCompare(benchmark::State& state) {
    const std::vector<qzSharedString> names = Shared(Names());
    const std::vector<qzSharedString> other = Shared(OtherCase());
    for (auto _ : state) {
        int total = 0;
        for (int i = 0; i < kNameCount; ++i) {
            total += names[i].CompareNoCase(names[(i + 1) % kNameCount]) < 0;
            total += names[i].CompareNoCase(other[i]) == 0;
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_EngineCompare);

// The strongest plain map for names in any case: a hash map whose hash folds ASCII case
// (FNV-1a over the lower-cased bytes) and whose keys compare with strcasecmp.
struct NoCaseHash {
    size_t operator()(const std::string& name) const {
        uint64_t hash = 14695981039346656037ull;
        for (unsigned char ch : name) {
            hash = (hash ^ (ch >= 'A' && ch <= 'Z' ? ch + 32u : ch)) * 1099511628211ull;
        }
        return static_cast<size_t>(hash);
    }
};

struct NoCaseEqual {
    bool operator()(const std::string& a, const std::string& b) const {
        return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
    }
};

void BM_UnorderedMapLookup(benchmark::State& state) {
    std::unordered_map<std::string, int*, NoCaseHash, NoCaseEqual> map;
    int value = 0;
    for (const std::string& name : Names()) {
        map.emplace(name, &value);
    }
    const std::vector<std::string> keys = OtherCase();
    for (auto _ : state) {
        int found = 0;
        for (const std::string& key : keys) {
            found += map.find(key) != map.end();
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_UnorderedMapLookup);

void BM_NameMapLookup(benchmark::State& state) {
    qzNameMap<int> map;
    int value = 0;
    for (const qzSharedString& name : Shared(Names())) {
        map.emplace(name, &value);
    }
    const std::vector<qzSharedString> keys = Shared(OtherCase());
    for (auto _ : state) {
        int found = 0;
        int* out = nullptr;
        for (const qzSharedString& key : keys) {
            found += FindInNameMap(map, key, out);
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_NameMapLookup);

}  // namespace

QZ_BENCH_RATIOS({"compare", "BM_EngineCompare", "BM_StrcasecmpCompare", qzRatio::kTime, 3},
                {"name map", "BM_NameMapLookup", "BM_UnorderedMapLookup", qzRatio::kTime, 1.5})
