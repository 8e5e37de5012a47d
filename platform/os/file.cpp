/*
 * Wraps host calls on whole files, folders and the process's own paths. Calls that can add or
 * remove folder entries, or that move the current folder, also drop the listings kept for name
 * look-ups, which could otherwise go stale. Host failures come back as false or an empty string.
 */
#include "platform/os/file.h"

#include "platform/os/folder_scan.h"
#include "platform/text/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace qz::platform {

std::string NativePath(const char16_t* enginePath, size_t count) {
    std::string path = ToUtf8(enginePath, count);
    for (char& ch : path) {
        if (ch == '\\') {
            ch = '/';
        }
    }
    return path;
}

bool ReadWholeFile(const std::string& path, std::vector<char>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Cleared only after the open succeeds, so a file that cannot be opened leaves the caller's
    // bytes alone.
    bytes.clear();
    struct stat info;
    // The length at opening sizes the one read a regular file needs; files that report no
    // length (such as those of /proc) are read until they end.
    const size_t expected =
        ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? static_cast<size_t>(info.st_size) : 0;
    bool ok = true;
    size_t done = 0;
    for (;;) {
        if (bytes.size() - done < 4096) {
            // The extra byte reveals the end: for a length of 10000 the read asks for 10001, gets
            // 10000 and the loop stops without a second read. A file that has grown fills the
            // extra byte and goes on in 64 KiB steps.
            bytes.resize(expected > done ? expected + 1 : done + 65536);
        }
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        done += static_cast<size_t>(n);
        // Short of the room asked for, at or past the length: that was the end.
        if (expected > 0 && done >= expected && done < bytes.size()) {
            break;
        }
    }
    bytes.resize(done);
    ::close(fd);
    return ok;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ForgetFolderListings();
    if (!file) {
        return false;
    }
    bool ok = std::fwrite(data, 1, size, file) == size;
    // Closing writes out what is still buffered, so its failure counts too; it stands first so
    // that a failed write cannot skip it.
    ok = (std::fclose(file) == 0) && ok;
    return ok;
}

bool FileExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool RemoveFile(const std::string& path) {
    ForgetFolderListings();
    return ::unlink(path.c_str()) == 0;
}

bool MakeDirectories(const std::string& path) {
    ForgetFolderListings();
    // Starts at 1 to pass over a leading slash. For "a/b/c" this makes "a" and "a/b"; their
    // results are ignored, as the last call decides.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    }
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // The link's text comes without a terminating zero, so the returned length bounds the string.
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

bool SetCurrentDirectory(const std::string& path) {
    // Kept listings are keyed by relative folder names.
    ForgetFolderListings();
    return ::chdir(path.c_str()) == 0;
}

std::string CurrentDirectory() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

}  // namespace qz::platform
