// The demo garage, where the garage preview (frontend/career/garage_render.h) shows the cars:
//
//     "Models\Garage.QZM"              the room: a floor of pale concrete tiles with a dark
//                                      turntable disc in the middle, three walls (behind the
//                                      car and on both sides, the front left open for the
//                                      cameras) with a blue stripe at eye height, drawn by
//                                      "Shaders\Mesh\Garage.QZS" with their vertex colours; two
//                                      cameras as node pairs, "Front0"/"Front1" (a slow swing
//                                      across the car's nose) and "Side0"/"Side1" (from low at
//                                      the side up over the roof); three lights: a warm
//                                      directional key light from above the front, a cool omni
//                                      fill at the back and a white spot straight down on the
//                                      turntable
//     "Textures\Garage_Reflection.QZT" what the paint mirrors in the garage: a cube of 32 x 32
//                                      a face, dark grey walls under a bright ceiling with
//                                      light strips
//
// Units are the world's (20 to the metre), y up; the car stands at the origin facing -z. The
// room is 24 m square and 9 m high. Camera and light records follow the mesh file's model
// records (model/mesh/mesh_data.h): a light's beam is its record's y axis after the record's
// rotation, as on the cars' headlights, and a camera node looks the other way, along -y; a light
// record keeps its range in values 0 and 1 and its inner and outer cone angles, in degrees, in 2
// and 3; a camera record keeps near, far and its field of view in degrees in values 0 to 2.
#pragma once

#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"

#include <cstdint>
#include <string>
#include <vector>

// The light record rotation whose y axis points along `direction`, and the camera record
// rotation whose -y axis does; both without roll.
qzQuaternion GarageLightRotation(const qzVector3& direction);
qzQuaternion GarageCameraRotation(const qzVector3& direction);

// The whole mesh file: the model, then its light and camera records.
std::vector<uint8_t> DemoGarageFile();
std::vector<uint8_t> DemoGarageReflectionFile();

// Writes both files into the data folder. False when one was not written; `failed` then names
// it.
bool WriteDemoGarage(const std::string& dataFolder, std::string& failed);
