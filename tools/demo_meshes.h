// The demo data set's meshes, built as editable models and written with the model writer:
//
//     "Meshes\Car.QZM"     a car-sized box body (1.8 m wide, 1.3 m high, 4.2 m long) with four
//                          wheels: parts "Body" and "Wheel", nodes "Body" and "Wheel_FL",
//                          "Wheel_FR", "Wheel_RL", "Wheel_RR" placing them
//     "Meshes\Ground.QZM"  a flat ground tile of 20 m x 20 m at height 0, facing up
//     "Meshes\Prop.QZM"    a traffic cone of 0.7 m on a square foot
//     "Meshes\Sky.QZM"     a box of 100 m around the origin seen from inside, coloured by
//                          "Shaders\Sky\Sky.QZS" after the direction each point lies in: the
//                          scene the cube-map capture renders from the origin
//     "Models\Sky.QZM"     the sky dome: a sphere of 25,000 units round the origin seen from
//                          inside, coloured by "Shaders\Sky\Dome.QZS" (a clear afternoon sky)
//     "Models\LensflareTest.qzm"  a box of 60 units the lens flare draws at the sun to learn
//                          whether it is hidden ("Shaders\Sky\OcclusionTest.QZS")
//     "Models\Arrow.QZM"   the HUD link's arrow: a round shaft and a cone, 500 units pointing
//                          along -Z, drawn over the scene by "Shaders\Mesh\Arrow.QZS"
//
// Every mesh has one vertex group of one stream: position, normal and texture coordinate, 32
// bytes per vertex, the element list the mesh reader expects. Y is up, the car faces +Z, and
// triangles wind clockwise seen from the outside (the front faces of the renderer's default
// culling; the sky's sides face the origin). Every other material names the effect
// "Shaders\Mesh\Mesh.QZS"; no material has parameters:
// the demo data has no textures yet. Equal corners are welded with the model's merge, so the
// files hold indexed triangles as an exporter would write them.
#pragma once

#include "model/model_file.h"

#include <string>

inline constexpr const char16_t* kDemoMeshEffect = u"Shaders\\Mesh\\Mesh.QZS";
inline constexpr const char16_t* kDemoSkyEffect = u"Shaders\\Sky\\Sky.QZS";
inline constexpr const char16_t* kDemoSkyDomeEffect = u"Shaders\\Sky\\Dome.QZS";
inline constexpr const char16_t* kPerfTestEffect = u"Shaders\\Mesh\\PerfTest.QZS";
inline constexpr const char16_t* kLensflareTestEffect = u"Shaders\\Sky\\OcclusionTest.QZS";
inline constexpr const char16_t* kArrowEffect = u"Shaders\\Mesh\\Arrow.QZS";

qzModelFile MakeDemoCar();
qzModelFile MakeDemoGround();
qzModelFile MakeDemoProp();
qzModelFile MakeDemoSkyDome();
qzModelFile MakeDemoSky();
qzModelFile MakeLensflareTestModel();
qzModelFile MakeArrowModel();

// Writes the four meshes under "Meshes\" of the write folder. False when one was not written;
// `failed` then names it.
bool WriteDemoMeshes(std::string& failed);
