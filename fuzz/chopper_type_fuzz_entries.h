// The entry point that feeds arbitrary bytes to the helicopter type's description reader
// ("Properties.XML"). It aborts when the reader breaks its promise: a type always ends with at
// least one camera, and never more than the text has "Camera" start tags. The unit tests run it
// over fixed mutations; the fuzz target hands it to libFuzzer.
#pragma once

#include "aircraft/chopper_type.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace chopper_type_fuzz {

inline void Require(bool promise, int line = __builtin_LINE()) {
    if (!promise) {
        std::fprintf(stderr, "helicopter type promise broken at line %d\n", line);
        std::abort();
    }
}

inline void DescriptionFile(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return;
    }
    qzChopperType type;
    type.folder = u"Choppers\\Fuzz";
    type.LoadText(u"Choppers\\Fuzz\\Properties.XML", reinterpret_cast<const char*>(data), size);
    Require(!type.cameras.empty());
    // Each camera needs a start tag: at least a '<' per camera beyond the default one.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t tags = 0;
    for (char c : text) {
        tags += c == '<' ? 1 : 0;
    }
    Require(type.cameras.size() <= tags + 1);
}

}  // namespace chopper_type_fuzz
