// Loading a language table of about 10 MB whose texts use characters from all over the 16-bit
// range, against a table of the same size whose texts are plain ASCII. The table collects the
// characters above U+00FF that its texts use; that must cost the same for every character, so
// the two loads should take about as long:
//     ratio: language_wide_over_ascii = <wide / ascii> (target <= 3)
#include "bench/ratio.h"
#include "foundation/language.h"
#include "tests/foundation/archive_writer.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr size_t kTableBytes = 10 * 1024 * 1024;
constexpr size_t kTextChars = 500;

// A table of about 10 MB; with `wide`, its texts walk through every character above U+00FF.
std::string MakeTable(bool wide) {
    std::vector<std::pair<std::u16string, std::u16string>> pairs;
    char16_t next = 0x100;
    for (size_t bytes = 0; bytes < kTableBytes; bytes += 8 + 2 * (kTextChars + 8)) {
        std::string key = "KEY" + std::to_string(pairs.size());
        std::u16string text(kTextChars, u'a');
        for (char16_t& ch : text) {
            if (wide) {
                ch = next;
                next = next == 0xFFFF ? 0x100 : static_cast<char16_t>(next + 1);
            } else {
                ch = static_cast<char16_t>(u'a' + (&ch - text.data()) % 26);
            }
        }
        pairs.emplace_back(std::u16string(key.begin(), key.end()), text);
    }
    return archive_writer::LanguageTable(pairs);
}

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("qz_language_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::ofstream(path / "Ascii.QZL", std::ios::binary) << MakeTable(false);
        std::ofstream(path / "Wide.QZL", std::ios::binary) << MakeTable(true);
        return path;
    }();
    return folder;
}

qzSharedString TablePath(const char* name) {
    return qzSharedString::FromNarrow((Folder() / name).string().c_str());
}

void Load(benchmark::State& state, const char* name) {
    const qzSharedString path = TablePath(name);
    for (auto _ : state) {
        qzLanguage language;
        language.LoadFile(path);
        benchmark::DoNotOptimize(language.Size());
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<int64_t>(std::filesystem::file_size(Folder() / name)));
}

void BM_LoadAsciiTable(benchmark::State& state) {
    Load(state, "Ascii.QZL");
}
BENCHMARK(BM_LoadAsciiTable)->Unit(benchmark::kMillisecond);

void BM_LoadWideTable(benchmark::State& state) {
    Load(state, "Wide.QZL");
}
BENCHMARK(BM_LoadWideTable)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const int result = qz_bench::RunWithRatios(
        argc, argv,
        {{"language_wide_over_ascii", "BM_LoadWideTable", "BM_LoadAsciiTable", qzRatio::kTime, 3}});
    std::filesystem::remove_all(Folder());
    return result;
}
