// The demo race's look, added to a mission being built: a lighting-settings trigger with a warm
// late-afternoon sky (ambient, haze, a soft bloom) that the start trigger fires before anything
// else, so the race is drawn in it from the first frame, a floodlight over the start line (a
// spotlight, which the deferred renderer draws) and the track's sun: a dynamic light made from
// DemoTrackSun(), whose "Dynamic shadows" give the cars their shadows in the deferred renderer
// (the data's track has no sun of its own).
//
//     for (int32_t id : AddDemoRaceLighting(manager)) start->Targets().push_back(id);
#pragma once

#include "foundation/entity_manager.h"
#include "render/lights/fast_light.h"

#include <cstdint>
#include <vector>

// The ids the start trigger fires, in order.
std::vector<int32_t> AddDemoRaceLighting(qzEntityManager* manager);

// The track's sun as its world file's record would light it, with "Dynamic shadows": each car
// the view sees is drawn alone from the sun and darkens what lies behind it.
void SetDemoSun(qzFastLight& light);

// A bloom post effect for the end of the race (drawn while "PostFX" is set); its id.
int32_t AddDemoFinishGlow(qzEntityManager* manager);

// One object of each lighting mission class, for the sample of every mission class; the ids.
std::vector<int32_t> LightingMissionSamples(qzEntityManager* manager);
