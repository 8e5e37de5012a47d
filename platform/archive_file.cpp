/*
 * Reads regular files through a POSIX descriptor: Open sets descriptor, size and position
 * together, ReadAt reads at a given offset without moving the position, and Read is ReadAt at the
 * position, which it then advances.
 */
#include "platform/archive_file.h"

#include "platform/folder_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace qz::platform {

bool ArchiveFile::Open(const std::string& path, Access access) {
    Close();
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        descriptor = ::open(ResolvePathNoCase(path).c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (descriptor < 0) {
        return false;
    }
    struct stat info;
    // Opening a directory read-only succeeds too, so the type is checked before any member is set;
    // a failed Open leaves the object closed.
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return false;
    }
    if (access == Access::kSequential) {
        ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    descriptor_ = descriptor;
    size_ = info.st_size;
    position_ = 0;
    return true;
}

void ArchiveFile::Close() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    size_ = 0;
    position_ = 0;
}

size_t ArchiveFile::ReadAt(int64_t offset, void* buffer, size_t count) {
    if (descriptor_ < 0 || offset < 0) {
        return 0;
    }
    size_t done = 0;
    while (done < count) {
        // pread may deliver less than asked: with 100 wanted and 60 read, the next turn asks for
        // 40 at offset + 60.
        ssize_t n = ::pread(descriptor_, static_cast<char*>(buffer) + done, count - done,
                            static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // End of file and errors look alike to the caller: a short count.
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

size_t ArchiveFile::Read(void* buffer, size_t count) {
    size_t done = ReadAt(position_, buffer, count);
    position_ += static_cast<int64_t>(done);
    return done;
}

}  // namespace qz::platform
