#include "platform/os/file_handle.h"

#include "platform/os/file.h"
#include "platform/os/folder_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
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
        file_ = other.file_;
        readSize_ = other.readSize_;
        other.file_ = nullptr;
    }
    return *this;
}

namespace {

// Opens for reading without waiting on a pipe's writer; only a regular file is kept.
FILE* OpenRegularForReading(const std::string& path, struct stat& info) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
    }
    return file;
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
    FILE* file = nullptr;
    struct stat info = {};
    if (mode == Mode::kRead) {
        // Engine names ignore letter case; the disk may spell them otherwise.
        std::string resolved;
        PathLookup lookup = FindPathNoCase(path, resolved);
        // A name missing from a listing checked against its folder is not there: no host call.
        if (lookup != PathLookup::kMissing) {
            file = OpenRegularForReading(resolved, info);
        }
        if (!file && lookup == PathLookup::kFound) {
            // The kept listing was behind the folder.
            ForgetFolderListings();
            FindPathNoCase(path, resolved);
            file = OpenRegularForReading(resolved, info);
        }
        if (!file && lookup != PathLookup::kMissing && resolved != path) {
            file = OpenRegularForReading(path, info);
        }
    } else {
        file = std::fopen(path.c_str(), mode == Mode::kTruncate ? "wb" : "ab");
        // A new file changes its folder's listing.
        ForgetFolderListings();
    }
    file_ = file;
    readSize_ = file && mode == Mode::kRead ? static_cast<int64_t>(info.st_size) : -1;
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
        if (next < 0 && errno == ENOENT && ::mkdirat(dir, parts[i].c_str(), 0755) == 0) {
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
}

size_t FileHandle::Read(void* buffer, size_t count) {
    return file_ && count ? std::fread(buffer, 1, count, AsFile(file_)) : 0;
}

size_t FileHandle::Write(const void* data, size_t count) {
    return file_ && count ? std::fwrite(data, 1, count, AsFile(file_)) : 0;
}

bool FileHandle::Seek(int64_t offset, Origin origin) {
    static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (!file_ || origin < kFromStart || origin > kFromEnd) {
        return false;
    }
    return ::fseeko(AsFile(file_), static_cast<off_t>(offset), kWhence[origin]) == 0;
}

int64_t FileHandle::Tell() const {
    return file_ ? static_cast<int64_t>(::ftello(AsFile(file_))) : -1;
}

int64_t FileHandle::Size() {
    if (!file_) {
        return -1;
    }
    if (readSize_ >= 0) {
        return readSize_;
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
    return file_ && std::fflush(AsFile(file_)) == 0;
}

}  // namespace qz::platform
