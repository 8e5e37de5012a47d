// The demo data set's two car types, written with the system's own writers:
//
//     "Vehicles\Runner.QZC"            a light red coupe: six gears, 1150 kg, lively torque
//     "Vehicles\Hauler.QZC"            a slate-blue pickup: four long gears, 1900 kg
//     "Vehicles\<name>\Chassis1.QZM"   the chassis mesh: body and cabin ("CAR_" submeshes),
//                                      four wheels "WHEEL_1" .. "WHEEL_4" (1 and 2 in front),
//                                      bumpers, lamps, a part group of two spoilers (Runner)
//                                      and boost flames ("BOOST_"); named points for the lamps,
//                                      the trail, the driver's seat; three effect carriers
//                                      (tiny hidden submeshes whose properties name an effect
//                                      for the "EffectSystem" attachment): "FX\TireSmoke.xml"
//                                      at each rear wheel's contact, "FX\Exhaust.xml" at the
//                                      tail pipe; lamp points "HeadLight_1", "BrakeLight_1",
//                                      "RealBrakeLight_1", "RearLight_1" (and "_2") that bring
//                                      the lamps' glows, and one light record, the headlight
//                                      beam (a spot light); the pickup has a turning amber
//                                      beacon on its cab roof ("BEACON", "ENTITY Rotator")
//     "Models\HeadLight.QZM", "BrakeLight.QZM", "RealBrakeLight.QZM", "RearLight.QZM"
//                                      the lamps' glows: soft discs in the lamp's colour,
//                                      drawn by "Shaders\Mesh\Glow.QZS"
//     "Vehicles\<name>\1.CAM", "2.CAM" the chase and the bonnet camera placements
//     "Vehicles\<name>\Engine.WAV"     a looping engine note
//     "Vehicles\Horn.WAV", "Vehicles\Runner\Horn.WAV"  the default horn and the coupe's own
//     "Textures\CarShadow.QZT"        the cars' ground shadow: a soft dark rounded rectangle
//
// The description files "Vehicles\<name>\Properties.XML" are text in data/ and name these.
//
// Scale: the world's, 20 units to the metre, y up, the car's front towards -z, the ground at
// y = 0 (so a wheel's centre sits at its radius). The coupe is 4.4 m long (88 units) and 1.8 m
// wide with wheels of radius 0.4 m (8 units); the pickup 5 m by 2 m (100 by 40 units) with
// wheels of 0.44 m. The builder takes its shapes in metres. Vertex colours carry the paint
// and the car effect ("Shaders\Car\Car.QZS", the scene's pass 1 and camera, the track's sun)
// lights them, so no texture is needed.
#pragma once

#include "model/model_file.h"

#include <cstdint>
#include <string>

struct qzDemoImage;

qzModelFile MakeDemoCarChassis(const char16_t* typeName);

// The ground shadow's picture, size x size: alpha is the footprint.
qzDemoImage CarShadowImage(uint32_t size);

// Writes every file above under the write folder. False when one was not written; `failed`
// then names it.
bool WriteDemoCars(std::string& failed);
