#include "platform/os/archive_file.h"

#include "platform/os/folder_scan.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

namespace qz::platform {

namespace {

// A page of a mapped file beyond its current end raises a bus error when touched. While a
// thread copies from a mapping it points this at a jump buffer; the handler jumps back there
// and the copy fails. Bus errors anywhere else go to the handler that was there before.
thread_local sigjmp_buf* volatile t_copyGuard = nullptr;
struct sigaction g_previousBusHandler;

void OnBusError(int signal, siginfo_t* info, void* context) {
    if (sigjmp_buf* guard = t_copyGuard) {
        t_copyGuard = nullptr;
        siglongjmp(*guard, 1);
    }
    if (g_previousBusHandler.sa_flags & SA_SIGINFO) {
        g_previousBusHandler.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previousBusHandler.sa_handler == SIG_DFL || g_previousBusHandler.sa_handler == SIG_IGN) {
        // End as the default action would, whether the signal came from a fault or was sent.
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigaction(SIGBUS, &fallback, nullptr);
        raise(SIGBUS);
        return;
    }
    g_previousBusHandler.sa_handler(signal);
}

void InstallBusGuard() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action = {};
        action.sa_sigaction = OnBusError;
        sigemptyset(&action.sa_mask);
        // Not deferred: the jump leaves the handler without restoring the signal mask, so the
        // signal must not be blocked while it runs.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigaction(SIGBUS, &action, &g_previousBusHandler);
    });
}

// Kept out of line so that nothing of the copy lives in registers across the jump.
[[gnu::noinline]] bool GuardedCopy(void* destination, const void* source, size_t count) {
    sigjmp_buf guard;
    // No signal mask is saved: that would cost a host call per copy.
    if (sigsetjmp(guard, 0) != 0) {
        return false;
    }
    t_copyGuard = &guard;
    // The handler must see the guard before the copy starts and until it has ended.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(destination, source, count);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_copyGuard = nullptr;
    return true;
}

}  // namespace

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
    if (access == Access::kMapped && size_ > 0) {
        InstallBusGuard();
        void* mapping =
            ::mmap(nullptr, static_cast<size_t>(size_), PROT_READ, MAP_SHARED, descriptor, 0);
        mapping_ = mapping == MAP_FAILED ? nullptr : mapping;
    }
    return true;
}

bool ArchiveFile::CopyMapped(int64_t offset, void* buffer, size_t count) const {
    if (!mapping_ || offset < 0 || offset > size_ || count > static_cast<size_t>(size_ - offset)) {
        return false;
    }
    return GuardedCopy(buffer, static_cast<const char*>(mapping_) + offset, count);
}

void ArchiveFile::Close() {
    if (mapping_) {
        ::munmap(mapping_, static_cast<size_t>(size_));
        mapping_ = nullptr;
    }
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
        ssize_t n = ::pread(descriptor_, static_cast<char*>(buffer) + done, count - done,
                            static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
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
