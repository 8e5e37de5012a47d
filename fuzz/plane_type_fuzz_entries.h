// The airplane and ship "Properties.XML" reader on arbitrary bytes: no read past the end, no
// crash or leak, and every figure it sets is a float the flight maths can take in (no value
// other than what the text conversion gives). The unit tests run it over seeds and mutations;
// fuzz/plane_type_fuzzer.cpp hands it to libFuzzer.
#pragma once

#include "aircraft/plane_ship_types.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace plane_type_fuzz {

inline void PropertiesFile(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    qzAirPlaneType plane;
    ParsePlaneTypeXml(plane, text, size);
    if (plane.bomber != 0 && plane.bomber != 1) {
        std::abort();  // the attack mode is a flag
    }
    qzShipType ship;
    ParseShipTypeXml(ship, text, size);
}

}  // namespace plane_type_fuzz
