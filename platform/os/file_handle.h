// An open host file: read through a descriptor and a buffer of its own, written through the C
// library's buffered streams.
//
// The engine's disk streams and its log file stand on this: open by host path (see
// `NativePath` in platform/os/file.h), then read, write, seek and tell in bytes. Positions are
// 64-bit here; the engine's streams narrow them to their own 32-bit positions. The handle closes
// its file when it is destroyed; it can be moved but not copied.
//
// Opening a file to read costs the host no more than the open, one status query and the close:
// the handle keeps the read position itself, so telling it asks the host nothing, and the read
// buffer is made at the first read smaller than the buffer (large reads go straight to the
// caller's memory). Only a regular file opens for reading (a pipe would block its reader); a
// read that comes up short at or past the length the file had at opening is taken as the end
// without asking the host again, and the end stays until a seek.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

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
    FileHandle(FileHandle&& other) noexcept { *this = std::move(other); }
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Closes what was open first. False when the file cannot be opened; the handle is closed.
    // Reading finds the file without regard to letter case and opens regular files only: a
    // folder, a device or a pipe (whose open could wait for ever for a writer) is refused.
    bool Open(const std::string& path, Mode mode);
    // Creates or empties `relative` below `folder`, making missing folders on the way. Nothing
    // below `folder` may be a symbolic link, so a link planted in the folder never takes the
    // write elsewhere: false with errno ELOOP then. Names below the folder are found without
    // regard to letter case where the disk holds them in another case.
    bool CreateBeneath(const std::string& folder, const std::string& relative);
    void Close();
    bool IsOpen() const { return file_ != nullptr || descriptor_ >= 0; }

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
    static constexpr size_t kReadBufferBytes = 4096;
    // Reads what is left of `count` straight from the descriptor; false at an error.
    size_t ReadDirect(char* to, size_t count);

    void* file_ = nullptr;   // written: a FILE*, kept opaque so that callers see no C header
    int64_t readSize_ = -1;  // opened for reading: the length the file had then
    // Read: the descriptor, its offset in the file, and the buffered bytes, which end at that
    // offset; the caller's position is the offset less the buffered bytes not yet taken.
    int descriptor_ = -1;
    int64_t descriptorOffset_ = 0;
    std::unique_ptr<char[]> readBuffer_;
    size_t bufferTaken_ = 0;
    size_t bufferFilled_ = 0;
    bool atEnd_ = false;  // the host said the file ends at the descriptor's offset
};

}  // namespace qz::platform
