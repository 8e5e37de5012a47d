// A read-only host file for the engine's archives: opened once, then read in large pieces at
// explicit offsets (the indexed archive's block cache) or front to back (the sequential
// archive, which tells the host it will be read in order so that it reads ahead).
//
// The file is found without regard to case, like every engine file. Reads never go past the
// end of the file; they report how many bytes they delivered.
//
// Opened for mapped access, the file is also mapped read-only, so that bytes the host already
// holds are copied once, straight to the caller. Another program may cut the file short while
// it is mapped; a copy from the mapping is guarded against that and reports failure instead of
// ending the process, and the caller then reads as from an unmapped file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qz::platform {

class ArchiveFile {
public:
    enum class Access { kRandom, kSequential, kMapped };

    ArchiveFile() = default;
    ~ArchiveFile() { Close(); }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // False when the path names no regular file that can be read.
    bool Open(const std::string& path, Access access);
    void Close();
    bool IsOpen() const { return descriptor_ >= 0; }
    int64_t Size() const { return size_; }

    // Bytes at `offset`; fewer than `count` only at the end of the file or on a read error.
    size_t ReadAt(int64_t offset, void* buffer, size_t count);
    // The next bytes from the current position.
    size_t Read(void* buffer, size_t count);

    // Whether the file is mapped (mapped access, a non-empty file, and the host agreed).
    bool IsMapped() const { return mapping_ != nullptr; }
    // Copies bytes within the opened size from the mapping; false when the file is not mapped
    // or no longer holds all of them, with `buffer` then partly written.
    bool CopyMapped(int64_t offset, void* buffer, size_t count) const;
    // Tells the processor that the bytes at `offset` will be read soon, where they are mapped.
    // Never faults, also where the file was cut short.
    void Prefetch(int64_t offset) const {
        if (mapping_ && offset >= 0 && offset < size_) {
            __builtin_prefetch(static_cast<const char*>(mapping_) + offset);
        }
    }

private:
    int descriptor_ = -1;
    void* mapping_ = nullptr;
    int64_t size_ = 0;
    int64_t position_ = 0;
};

}  // namespace qz::platform
