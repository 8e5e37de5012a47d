/*
 * Reads one line from stdin by character; `any` tells an empty line, which succeeds, from the end
 * of input, which fails.
 */
#include "platform/terminal.h"

#include <cstdio>

namespace qz::platform {

bool ReadStandardInputLine(std::string& line) {
    line.clear();
    int ch;
    bool any = false;
    while ((ch = std::fgetc(stdin)) != EOF) {
        any = true;
        if (ch == '\n') {
            break;
        }
        line += static_cast<char>(ch);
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
