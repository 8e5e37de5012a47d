#include "platform/os/terminal.h"

#include <unistd.h>

#include <cerrno>

namespace qz::platform {

bool ReadStandardInputLine(std::string& line) {
    // Plain reads, not the C library's stdin: a reader blocked here must not hold a stream
    // lock that the rest of the program needs to flush its output or to exit.
    line.clear();
    bool any = false;
    char ch;
    while (true) {
        ssize_t got = ::read(0, &ch, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        any = true;
        if (ch == '\n') {
            break;
        }
        line += ch;
    }
    if (!any) {
        return false;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

}  // namespace qz::platform
