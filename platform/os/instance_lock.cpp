#include "platform/os/instance_lock.h"

#include "platform/os/folder_scan.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qz::platform {

bool HoldInstanceFile(const std::string& path) {
    // Lock before truncating, so a second program never empties the holder's file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ForgetFolderListings();
    if (fd < 0) {
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    if (::ftruncate(fd, 0) != 0) {
        // An unemptied guard file still guards.
    }
    // The descriptor stays open (and the lock held) until the process ends.
    return true;
}

}  // namespace qz::platform
