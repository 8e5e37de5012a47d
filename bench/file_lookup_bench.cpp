// Looking loose files up through the file system's front end, against the host's own calls on
// the same names in the same run: an existing file in exact case (fopen and fclose), the same
// files asked for in another letter case, and names missing from the folder (stat). The
// folder holds 2,000 files, as a level's texture folder may.
#include "bench/ratio.h"
#include "foundation/file_system.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kFileCount = 2000;
constexpr int kAsked = 64;  // names asked in turn, spread over the folder

struct Folder {
    std::filesystem::path root;
    std::vector<std::string> hostExact;  // "Textures/Road0123.dds"
    std::vector<std::string> hostMissing;
    std::vector<qzSharedString> exact;  // "Textures\Road0123.dds"
    std::vector<qzSharedString> otherCase;
    std::vector<qzSharedString> missing;

    Folder() {
        root = std::filesystem::temp_directory_path() /
               ("qz_file_lookup_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "Textures");
        for (int i = 0; i < kFileCount; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Road%04d.dds", i);
            std::ofstream(root / "Textures" / name) << "bytes";
        }
        std::filesystem::current_path(root);
        for (int i = 0; i < kAsked; ++i) {
            char name[64];
            const int n = i * (kFileCount / kAsked);
            std::snprintf(name, sizeof name, "Textures/Road%04d.dds", n);
            hostExact.push_back(name);
            std::snprintf(name, sizeof name, "Textures\\Road%04d.dds", n);
            exact.push_back(qzSharedString::FromNarrow(name));
            std::snprintf(name, sizeof name, "textures\\ROAD%04d.DDS", n);
            otherCase.push_back(qzSharedString::FromNarrow(name));
            std::snprintf(name, sizeof name, "Textures/Lamp%04d.dds", n);
            hostMissing.push_back(name);
            std::snprintf(name, sizeof name, "Textures\\Lamp%04d.dds", n);
            missing.push_back(qzSharedString::FromNarrow(name));
        }
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::current_path(root.parent_path(), ignored);
        std::filesystem::remove_all(root, ignored);
    }
};

Folder& TheFolder() {
    static Folder folder;
    return folder;
}

void BM_FopenExact(benchmark::State& state) {
    Folder& folder = TheFolder();
    int i = 0;
    for (auto _ : state) {
        FILE* file = std::fopen(folder.hostExact[i++ % kAsked].c_str(), "rb");
        benchmark::DoNotOptimize(file);
        std::fclose(file);
    }
}
BENCHMARK(BM_FopenExact);

void BM_OpenFileExact(benchmark::State& state) {
    Folder& folder = TheFolder();
    int i = 0;
    for (auto _ : state) {
        std::unique_ptr<qzInputStream> in = OpenFile(folder.exact[i++ % kAsked]);
        benchmark::DoNotOptimize(in->Size());
    }
}
BENCHMARK(BM_OpenFileExact);

void BM_OpenFileOtherCase(benchmark::State& state) {
    Folder& folder = TheFolder();
    int i = 0;
    for (auto _ : state) {
        std::unique_ptr<qzInputStream> in = OpenFile(folder.otherCase[i++ % kAsked]);
        benchmark::DoNotOptimize(in->Size());
    }
}
BENCHMARK(BM_OpenFileOtherCase);

// One missing name asked twice, as loaders do: is it there, then open it anyway.
void BM_StatMissing(benchmark::State& state) {
    Folder& folder = TheFolder();
    int i = 0;
    struct stat info;
    for (auto _ : state) {
        const std::string& name = folder.hostMissing[i++ % kAsked];
        benchmark::DoNotOptimize(::stat(name.c_str(), &info));
        benchmark::DoNotOptimize(::stat(name.c_str(), &info));
    }
}
BENCHMARK(BM_StatMissing);

void BM_LookUpMissing(benchmark::State& state) {
    Folder& folder = TheFolder();
    int i = 0;
    for (auto _ : state) {
        const qzSharedString& name = folder.missing[i++ % kAsked];
        benchmark::DoNotOptimize(FileExists(name));
        std::unique_ptr<qzInputStream> in = OpenFile(name);
        benchmark::DoNotOptimize(in->Size());
    }
}
BENCHMARK(BM_LookUpMissing);

}  // namespace

QZ_BENCH_RATIOS({"open exact", "BM_OpenFileExact", "BM_FopenExact", qzRatio::kTime, 2},
                {"open other case", "BM_OpenFileOtherCase", "BM_FopenExact", qzRatio::kTime, 3},
                {"open missing", "BM_LookUpMissing", "BM_StatMissing", qzRatio::kTime, 3})
