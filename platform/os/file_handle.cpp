#include "platform/os/file_handle.h"

#include "platform/os/folder_scan.h"

#include <sys/stat.h>
#include <cstdio>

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

bool FileHandle::Open(const std::string& path, Mode mode) {
    Close();
    const char* modeText = mode == Mode::kRead ? "rb" : mode == Mode::kTruncate ? "wb" : "ab";
    FILE* file = nullptr;
    if (mode == Mode::kRead) {
        // Engine names ignore letter case; the disk may spell them otherwise.
        std::string resolved;
        PathLookup lookup = FindPathNoCase(path, resolved);
        file = std::fopen(resolved.c_str(), modeText);
        if (!file && lookup == PathLookup::kFound) {
            // The kept listing was behind the folder.
            ForgetFolderListings();
            FindPathNoCase(path, resolved);
            file = std::fopen(resolved.c_str(), modeText);
        }
        if (!file && resolved != path) {
            file = std::fopen(path.c_str(), modeText);
        }
    } else {
        file = std::fopen(path.c_str(), modeText);
        // A new file changes its folder's listing.
        ForgetFolderListings();
    }
    // A folder opens for reading on this host but holds no bytes: it is not a file.
    struct stat info = {};
    if (file && mode == Mode::kRead &&
        (::fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode))) {
        std::fclose(file);
        file = nullptr;
    }
    file_ = file;
    readSize_ = file && mode == Mode::kRead ? static_cast<int64_t>(info.st_size) : -1;
    return file_ != nullptr;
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
