// Runs a command on a virtual X display of its own.
//
// Test programs run in parallel; `xvfb-run -a` alone lets two of them race for the same display
// number, so each process starts its search at a number derived from its own id.
#pragma once

#include <unistd.h>
#include <string>

inline std::string XvfbRun() {
    return "xvfb-run -a -n " + std::to_string(100 + ::getpid() % 30000);
}
