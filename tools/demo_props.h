// The demo track's props: what a player can knock over, collect or be flashed by.
//
//     AddDemoProps(builder, builder.Material("Props"));   // from DemoTrackWorld
//
// Everything stands on the grass beyond the kerbs, clear of the road the computer cars follow:
// a row of breakable crates ("ENTITY qzDamageObject") on the inside of the main straight after
// the start, chevron boards ("ENTITY qzTrackArrow") on the outside of the first bend, boost and
// health pickups ("ENTITY qzBonus") on the inside of the back straight, and a speed camera
// ("ENTITY qzFlitsPaal") facing the cars on the back straight.
#pragma once

#include "tools/demo_world_builder.h"

void AddDemoProps(demo_world::WorldBuilder& builder, uint32_t material);
