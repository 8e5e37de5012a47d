// Force-feedback effect files: the effects a joystick plays, stored as text in the data tree.
//
// One effect per "Effect" line, its settings on the lines after it; words are matched without
// regard to case, numbers are decimal, lines end in a line feed, a carriage return or the pair,
// blank lines and lines starting with ";" or "//" are skipped:
//
//     Effect Sine          ; Constant, Sine, Square, Triangle, SawtoothUp, SawtoothDown,
//                          ; Ramp, Spring, Damper, Inertia or Friction
//     Magnitude 6000       ; -10000..10000 (the strength a game's SetMagnitude replaces)
//     EndMagnitude 0       ; ramps: the strength at the end
//     Period 80            ; periodic effects, milliseconds
//     Duration -1          ; milliseconds; -1 plays until stopped
//     Gain 10000           ; 0..10000
//     Direction 9000       ; hundredths of a degree, 0 from the north, clockwise
//
// Values outside their range are clamped. A file that cannot be read, an unknown word, a
// setting before the first "Effect" line or a value that is not a number fail the whole file.
#pragma once

#include "foundation/shared_string.h"
#include "platform/input/input_devices.h"

#include <cstdint>
#include <vector>

// Result codes, as the effect loader reports them.
constexpr int32_t kEffectFileOk = 0;
constexpr int32_t kEffectFileNotFound = static_cast<int32_t>(0x80070002u);
constexpr int32_t kEffectFileInvalid = static_cast<int32_t>(0x80070057u);

int32_t ReadJoystickEffectFile(const qzSharedString& name,
                               std::vector<qz::platform::ForceEffectDescription>& effects);
// The same from text already in memory.
int32_t ParseJoystickEffects(const std::u16string& text,
                             std::vector<qz::platform::ForceEffectDescription>& effects);
