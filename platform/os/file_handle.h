// An open host file, read or written through the C library's buffered streams.
//
// The engine's disk streams and its log file stand on this: open by host path (see
// `NativePath` in platform/os/file.h), then read, write, seek and tell in bytes. Positions are
// 64-bit here; the engine's streams narrow them to their own 32-bit positions. The handle closes
// its file when it is destroyed; it can be moved but not copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qz::platform {

class FileHandle {
public:
    enum class Mode {
        kRead,      // an existing file, from its start
        kTruncate,  // created, or emptied when it exists
        kAppend,    // created when missing; every write lands at the end, earlier bytes stay
    };
    enum Origin { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };

    FileHandle() = default;
    ~FileHandle() { Close(); }
    FileHandle(FileHandle&& other) noexcept : file_(other.file_), readSize_(other.readSize_) {
        other.file_ = nullptr;
    }
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Closes what was open first. False when the file cannot be opened; the handle is closed.
    // Reading finds the file without regard to letter case and refuses folders.
    bool Open(const std::string& path, Mode mode);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // Byte counts actually moved; 0 when the handle is closed.
    size_t Read(void* buffer, size_t count);
    size_t Write(const void* data, size_t count);
    bool Seek(int64_t offset, Origin origin);
    int64_t Tell() const;  // -1 when closed
    // The file's length (for a file opened for reading, its length when it was opened); the
    // position is kept. -1 when closed.
    int64_t Size();
    bool Flush();

private:
    void* file_ = nullptr;   // a FILE*, kept opaque so that callers see no C library header
    int64_t readSize_ = -1;  // opened for reading: the length the file had then
};

}  // namespace qz::platform
