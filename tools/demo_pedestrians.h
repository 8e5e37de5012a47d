// The demo data set's pedestrian type "Walker" ("Pedestrians\Walker"): the walker figure's eight
// bones and boxes (tools/demo_figure.h) sized for the level, where a pedestrian is drawn at scale
// 1.61 and 20 units make a metre, with its feet 10 units below its origin (where a pedestrian's
// position stands), its face (a small nose) to +z and a shirt of its own, drawn in the scene's
// pass as the cars' drivers are ("Shaders\Skin\Driver.QZS"). Its animations are the
// ones a pedestrian plays: "Idle" (a slow sway of the arms and the head), "Walk", "Run", "Jump",
// "Hit", "die_front" and "die_back" (the whole figure falls flat about its feet); its sound set
// is two "Die" cries. The files come as (path in the type folder, bytes).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoPedestrianFiles();
