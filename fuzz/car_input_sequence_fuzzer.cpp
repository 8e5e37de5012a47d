// The recorded driving input reader (qzCarInputSequence::Parse) on arbitrary text.
//
// Seeds: the trace test's recorded drive, tests/data/car_trace/drive.input.
#include "vehicles/car/car_test_drive.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qzCarInputSequence sequence;
    std::string error;
    if (sequence.Parse(std::string_view(reinterpret_cast<const char*>(data), size), error)) {
        // What was read writes back and reads again to the same runs.
        qzCarInputSequence again;
        if (!again.Parse(sequence.ToText(), error) || again.ToText() != sequence.ToText()) {
            __builtin_trap();
        }
    }
    return 0;
}
