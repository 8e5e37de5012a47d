// Reading a 64 MB indexed archive of 4 KB files through OpenFile and its streams, against
// reading the same file front to back in 256 KB pieces with the host's read() (page cache
// warm).
#include "bench/ratio.h"
#include "foundation/fast_table_fs.h"
#include "tests/foundation/archive_writer.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kFileCount = 16384;
constexpr int kFileSize = 4096;

std::string Name(int i) {
    return "Level\\File" + std::to_string(i) + ".bin";
}

struct Archive {
    std::filesystem::path path;
    std::vector<qzSharedString> names;

    Archive() {
        path = std::filesystem::temp_directory_path() /
               ("qz_archive_bench_" + std::to_string(::getpid()) + ".QZX");
        // The names are made together, as a loader's list of files lies together; made between
        // the files' contents, each would sit on a page of its own and cost a miss to read.
        for (int i = 0; i < kFileCount; ++i) {
            names.push_back(qzSharedString::FromNarrow(Name(i).c_str()));
        }
        std::vector<std::pair<std::string, std::string>> files;
        for (int i = 0; i < kFileCount; ++i) {
            files.emplace_back(Name(i), std::string(kFileSize, static_cast<char>(i)));
        }
        std::ofstream(path, std::ios::binary) << archive_writer::TableArchive(files);
    }
    ~Archive() { std::filesystem::remove(path); }
};

Archive& TheArchive() {
    static Archive archive;
    return archive;
}

void BM_ReadPieces(benchmark::State& state) {
    Archive& archive = TheArchive();
    std::vector<char> buffer(256 * 1024);
    int64_t bytes = 0;
    for (auto _ : state) {
        int descriptor = ::open(archive.path.c_str(), O_RDONLY);
        ssize_t got;
        while ((got = ::read(descriptor, buffer.data(), buffer.size())) > 0) {
            bytes += got;
        }
        ::close(descriptor);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadPieces)->Unit(benchmark::kMillisecond);

void BM_ReadThroughOpenFile(benchmark::State& state) {
    Archive& archive = TheArchive();
    std::string host = archive.path.string();
    qzFastTableFS source(qzSharedString::FromNarrow(host.c_str()));
    MountFileSystem(&source, true);
    std::vector<char> buffer(kFileSize);
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const qzSharedString& name : archive.names) {
            std::unique_ptr<qzInputStream> in = OpenFile(name);
            bytes += in->Read(buffer.data(), in->Size());
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(bytes);
    // Each run mounts an archive of its own, which must not stay mounted once it is gone.
    UnmountFileSystem(&source);
}
BENCHMARK(BM_ReadThroughOpenFile)->Unit(benchmark::kMillisecond);

}  // namespace

QZ_BENCH_RATIOS({"archive read", "BM_ReadThroughOpenFile", "BM_ReadPieces", qzRatio::kThroughput,
                 0.7})
