// Force-feedback effect files: arbitrary bytes through the same decoding and parsing the
// effect loader uses.
#include "input/joystick_effect_file.h"
#include "platform/text/text.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<qz::platform::ForceEffectDescription> effects;
    const int32_t result = ParseJoystickEffects(
        qz::platform::FromUtf8(reinterpret_cast<const char*>(data), size), effects);
    if (result != kEffectFileOk && !effects.empty()) {
        std::abort();  // a failed file adds nothing
    }
    return 0;
}
