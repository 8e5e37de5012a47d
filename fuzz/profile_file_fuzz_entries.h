// The profile reader on arbitrary bytes: no read past the end, no allocation beyond what the
// bytes can hold, and what it reads is written back and read again to the same bytes. The
// unit tests run it over seeds and mutations; fuzz/profile_file_fuzzer.cpp hands it to
// libFuzzer.
#pragma once

#include "foundation/memory_stream.h"
#include "frontend/career/career.h"
#include "frontend/career/career_data_file.h"
#include "frontend/career/profile_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace profile_file_fuzz {

// The definitions the profile's names resolve against: the demo's cars and races, and two
// tournaments.
inline void Define(qzCareer& career) {
    static const char kDefinitions[] =
        "<X><Car Name=\"Runner\"><Engine TorqueScale=\"1.1\"/></Car><Car Name=\"Hauler\"/>"
        "<Race Name=\"Demo\"/><Race Name=\"Chase\"/><Race/><Script Name=\"Loop\"/>"
        "<Tournament Name=\"Cup\" AvailableRace=\"Demo\"/><Tournament Name=\"Shield\"/></X>";
    ReadCareerDataText(career, kDefinitions, static_cast<int32_t>(std::strlen(kDefinitions)),
                       u"Definitions.XML");
}

inline std::vector<uint8_t> ReadAndWrite(const uint8_t* data, size_t size) {
    qzCareer career;
    Define(career);
    qzMemoryInputStream stream(data, static_cast<int32_t>(size));
    ReadProfileStream(career, stream, u"Fuzz.ZRW");
    return ProfileBytes(career);
}

inline void ProfileFile(const uint8_t* data, size_t size) {
    // Names the definitions do not have come back as none or "Invalid" on the first read; from
    // then on a read and a write keep the bytes.
    const std::vector<uint8_t> once = ReadAndWrite(data, size);
    const std::vector<uint8_t> twice = ReadAndWrite(once.data(), once.size());
    if (ReadAndWrite(twice.data(), twice.size()) != twice) {
        std::abort();
    }
}

}  // namespace profile_file_fuzz
