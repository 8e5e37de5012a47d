// Entry points that feed arbitrary bytes to the readers of the engine's stored formats: the
// indexed archive's table, the sequential archive and the language table. The unit tests run
// them over seeds and deterministic mutations under the sanitizers; the fuzz targets in this
// folder hand them to libFuzzer. Each one writes the bytes to a scratch file, reads it the way
// the engine does, and aborts when a reader breaks its promises (a stream longer than its
// file, a read delivering more than asked).
#pragma once

#include "foundation/fast_fs.h"
#include "foundation/fast_table_fs.h"
#include "foundation/language.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace format_fuzz {

// One scratch file per process, removed when the process ends normally (a run of a fixed
// number of inputs, the unit tests); a crash leaves it beside the crash's reproducer. It lives
// in memory where the host offers a memory file system: on a disk, emptying a file that was
// just written makes the host write it out first, which costs more than the whole input.
class ScratchPath {
public:
    ScratchPath() {
        std::random_device seed;
        const std::string name = "qz_fuzz_" + std::to_string(seed()) + std::to_string(seed());
        path_ = std::filesystem::path("/dev/shm") / name;
        if (!std::ofstream(path_, std::ios::binary)) {
            path_ = std::filesystem::temp_directory_path() / name;
        }
    }
    ~ScratchPath() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline const std::filesystem::path& ScratchFile() {
    static const ScratchPath scratch;
    return scratch.Path();
}

inline qzSharedString ScratchName(const uint8_t* data, size_t size) {
    std::ofstream(ScratchFile(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::string name = ScratchFile().string();
    return qzSharedString::FromNarrow(name.c_str());
}

inline void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Reads the whole stream in odd pieces; the pieces must add up to its size.
inline void Drain(qzInputStream& in) {
    static uint8_t buffer[70000];
    int64_t total = 0;
    for (int32_t piece = 1; total < in.Size(); piece = piece * 3 + 1) {
        int32_t want = std::min<int32_t>(piece % static_cast<int32_t>(sizeof buffer), 65536);
        int32_t got = in.Read(buffer, want);
        Check(got >= 0 && got <= want);
        if (got == 0) {
            break;
        }
        total += got;
    }
    Check(total <= std::max(in.Size(), 0));
}

inline void TableArchive(const uint8_t* data, size_t size) {
    qzFastTableFS archive(ScratchName(data, size));
    for (const qzSharedString& name : archive.Names()) {
        std::unique_ptr<qzInputStream> in(archive.OpenRead(name));
        Check(in && in->Size() >= 0 && static_cast<size_t>(in->Size()) <= size);
        Drain(*in);
        in->Seek(-in->Size() / 2, qzInputStream::kFromCurrent);
        Drain(*in);
    }
}

inline void SequentialArchive(const uint8_t* data, size_t size) {
    qzFastFS archive(ScratchName(data, size));
    // More opens than the archive can hold records: the last ones must find it used up.
    for (int i = 0; i < 64; ++i) {
        std::unique_ptr<qzInputStream> in(archive.FastOpen(u"next.bin"));
        if (!in) {
            break;
        }
        Check(in->Size() >= -1 && in->Size() <= static_cast<int64_t>(size));
        if (i % 3 == 1) {
            in->Seek(in->Size() / 2, qzInputStream::kFromStart);
        }
        Drain(*in);
    }
}

inline void LanguageTable(const uint8_t* data, size_t size) {
    qzLanguage language;
    language.LoadFile(ScratchName(data, size));
    Check(language.Size() <= size / 8);
    language.GetText(u"KEY");
    language.GetText(7);
}

}  // namespace format_fuzz
