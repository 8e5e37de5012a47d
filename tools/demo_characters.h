// The demo data set's character type: "Driver", the figure in the demo cars' seats, as a whole
// character type. Beside the driver's skeleton, body and animations (tools/demo_figure.h) it
// has its cache file "Characters\Driver.QZC" (the ragdoll's seven joints with masses and
// limits, and two attack files), the four camera placements "Characters\Driver\1.CAM" to
// "4.CAM" (behind, close behind, beside and above the figure, in the cars' 20 units a metre),
// the sounds "Run.wav" and "Jump.wav", and the attack files "Characters\Driver\Punch.xml" (a
// high punch that plays the arms-up animation and hurts with the right arm) and "Wave.xml"
// (a low punch that runs on into the punch as its combo).
//
//     for (const auto& [path, bytes] : DemoCharacterFiles()) {
//         WriteFileBytes((data / "Characters" / path).string(), bytes);
//     }
//
// Paths are relative to the "Characters" folder, with "/" between folders.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoCharacterFiles();
