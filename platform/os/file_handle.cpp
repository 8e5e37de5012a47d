#include "platform/os/file_handle.h"

#include "platform/os/file.h"
#include "platform/os/folder_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qz::platform {

namespace {
FILE* AsFile(void* file) {
    return static_cast<FILE*>(file);
}
}  // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        Close();
        file_ = std::exchange(other.file_, nullptr);
        readSize_ = std::exchange(other.readSize_, -1);
        descriptor_ = std::exchange(other.descriptor_, -1);
        descriptorOffset_ = std::exchange(other.descriptorOffset_, 0);
        readBuffer_ = std::move(other.readBuffer_);
        bufferTaken_ = std::exchange(other.bufferTaken_, 0);
        bufferFilled_ = std::exchange(other.bufferFilled_, 0);
        atEnd_ = std::exchange(other.atEnd_, false);
    }
    return *this;
}

namespace {

// Opens for reading without waiting on a pipe's writer; only a regular file is kept. The
// descriptor stays non-blocking: that changes nothing for a regular file, whose reads wait for
// the disk either way, and saves two calls to the host on every open.
int OpenRegularForReading(const std::string& path, struct stat& info) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The parts of a relative path, without empty and "." parts.
std::vector<std::string> PathParts(const std::string& relative) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) {
            end = relative.size();
        }
        std::string part = relative.substr(start, end - start);
        if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    return parts;
}

}  // namespace

bool FileHandle::Open(const std::string& path, Mode mode) {
    Close();
    if (mode == Mode::kRead) {
        // Engine names ignore letter case; the disk may spell them otherwise.
        struct stat info = {};
        int fd = -1;
        std::string resolved;
        PathLookup lookup = FindPathNoCase(path, resolved);
        // A name missing from a listing checked against its folder is not there: no host call.
        if (lookup != PathLookup::kMissing) {
            fd = OpenRegularForReading(resolved, info);
        }
        if (fd < 0 && lookup == PathLookup::kFound) {
            // The kept listing was behind the folder.
            ForgetFolderListings();
            FindPathNoCase(path, resolved);
            fd = OpenRegularForReading(resolved, info);
        }
        if (fd < 0 && lookup != PathLookup::kMissing && resolved != path) {
            fd = OpenRegularForReading(path, info);
        }
        if (fd < 0) {
            return false;
        }
        descriptor_ = fd;
        readSize_ = static_cast<int64_t>(info.st_size);
        return true;
    }
    file_ = std::fopen(path.c_str(), mode == Mode::kTruncate ? "wb" : "ab");
    // A new file changes its folder's listing.
    ForgetFolderListings();
    return file_ != nullptr;
}

bool FileHandle::CreateBeneath(const std::string& folder, const std::string& relative) {
    Close();
    std::string root = folder.empty() ? std::string(".") : folder;
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    // Letter case as the disk has it, where the names exist already.
    std::string below = relative;
    const std::string resolvedRoot = ResolvePathNoCase(root);
    const std::string resolved = ResolvePathNoCase(root + "/" + relative);
    if (resolved.compare(0, resolvedRoot.size() + 1, resolvedRoot + "/") == 0) {
        below = resolved.substr(resolvedRoot.size() + 1);
    }
    const std::vector<std::string> parts = PathParts(below);
    if (parts.empty()) {
        errno = EINVAL;
        return false;
    }
    int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 && errno == ENOENT) {
        MakeDirectories(root);
        dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    for (size_t i = 0; dir >= 0 && i + 1 < parts.size(); ++i) {
        int next = ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Another writer may make the same folder between our look and our mkdir.
        if (next < 0 && errno == ENOENT &&
            (::mkdirat(dir, parts[i].c_str(), 0755) == 0 || errno == EEXIST)) {
            next = ::openat(dir, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0 && errno == ENOTDIR) {
            // O_NOFOLLOW with O_DIRECTORY reports a link to a folder as "not a folder".
            struct stat info;
            if (::fstatat(dir, parts[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(info.st_mode)) {
                errno = ELOOP;
            }
        }
        const int error = errno;
        ::close(dir);
        errno = error;
        dir = next;
    }
    if (dir < 0) {
        return false;
    }
    // Not blocking: a pipe without a reader fails instead of waiting for one.
    int fd = ::openat(dir, parts.back().c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    const int error = errno;
    ::close(dir);
    if (fd < 0) {
        errno = error;
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        ::close(fd);
        return false;
    }
    // The new file (and any folder made for it) changes the kept listings.
    ForgetFolderListings();
    file_ = file;
    return true;
}

void FileHandle::Close() {
    readSize_ = -1;
    if (file_) {
        std::fclose(AsFile(file_));
        file_ = nullptr;
    }
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    descriptorOffset_ = 0;
    bufferTaken_ = bufferFilled_ = 0;
    atEnd_ = false;
}

size_t FileHandle::ReadDirect(char* to, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(descriptor_, to + done, count - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // The end stays the end until a seek, as with the C library's streams: the next
            // read asks the host nothing.
            atEnd_ = n == 0;
            break;
        }
        done += static_cast<size_t>(n);
        descriptorOffset_ += n;
        // A regular file reads short only at its end: past the length it had at opening, the
        // read that would answer nothing is not asked for.
        if (done < count && readSize_ >= 0 && descriptorOffset_ >= readSize_) {
            atEnd_ = true;
            break;
        }
    }
    return done;
}

size_t FileHandle::Read(void* buffer, size_t count) {
    if (file_) {
        return count ? std::fread(buffer, 1, count, AsFile(file_)) : 0;
    }
    if (descriptor_ < 0) {
        return 0;
    }
    char* to = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        if (bufferTaken_ < bufferFilled_) {
            const size_t n = std::min(count - done, bufferFilled_ - bufferTaken_);
            std::memcpy(to + done, readBuffer_.get() + bufferTaken_, n);
            bufferTaken_ += n;
            done += n;
            continue;
        }
        if (atEnd_) {
            break;
        }
        if (count - done >= kReadBufferBytes) {
            // The buffer no longer ends where the descriptor stands.
            bufferTaken_ = bufferFilled_ = 0;
            return done + ReadDirect(to + done, count - done);
        }
        if (!readBuffer_) {
            readBuffer_.reset(new char[kReadBufferBytes]);
        }
        bufferTaken_ = bufferFilled_ = 0;
        bufferFilled_ = ReadDirect(readBuffer_.get(), kReadBufferBytes);
        if (bufferFilled_ == 0) {
            break;
        }
    }
    return done;
}

size_t FileHandle::Write(const void* data, size_t count) {
    return file_ && count ? std::fwrite(data, 1, count, AsFile(file_)) : 0;
}

bool FileHandle::Seek(int64_t offset, Origin origin) {
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < kFromStart || origin > kFromEnd) {
        return false;
    }
    if (file_) {
        return ::fseeko(AsFile(file_), static_cast<off_t>(offset), kWhence[origin]) == 0;
    }
    if (descriptor_ < 0) {
        return false;
    }
    int64_t base = 0;
    if (origin == kFromCurrent) {
        base = Tell();
    } else if (origin == kFromEnd) {
        // The length now, as the host would take it, not the length at opening.
        struct stat info;
        if (::fstat(descriptor_, &info) != 0) {
            return false;
        }
        base = static_cast<int64_t>(info.st_size);
    }
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0) {
        errno = EINVAL;
        return false;
    }
    // Inside the buffered bytes the buffer is kept.
    const int64_t bufferStart = descriptorOffset_ - static_cast<int64_t>(bufferFilled_);
    atEnd_ = false;
    if (bufferFilled_ > 0 && target >= bufferStart && target <= descriptorOffset_) {
        bufferTaken_ = static_cast<size_t>(target - bufferStart);
        return true;
    }
    if (::lseek(descriptor_, static_cast<off_t>(target), SEEK_SET) < 0) {
        return false;
    }
    descriptorOffset_ = target;
    bufferTaken_ = bufferFilled_ = 0;
    return true;
}

int64_t FileHandle::Tell() const {
    if (file_) {
        return static_cast<int64_t>(::ftello(AsFile(file_)));
    }
    if (descriptor_ >= 0) {
        return descriptorOffset_ - static_cast<int64_t>(bufferFilled_ - bufferTaken_);
    }
    return -1;
}

int64_t FileHandle::Size() {
    if (descriptor_ >= 0) {
        return readSize_;
    }
    if (!file_) {
        return -1;
    }
    FILE* file = AsFile(file_);
    off_t position = ::ftello(file);
    if (position < 0 || ::fseeko(file, 0, SEEK_END) != 0) {
        return -1;
    }
    off_t size = ::ftello(file);
    ::fseeko(file, position, SEEK_SET);
    return static_cast<int64_t>(size);
}

bool FileHandle::Flush() {
    // A file open for reading has nothing to send.
    return descriptor_ >= 0 || (file_ && std::fflush(AsFile(file_)) == 0);
}

}  // namespace qz::platform
