// The demo track's breakable and gameplay props, added to its world by the track builder
// (tools/demo_worlds.cpp) with one call.
//
// Along the inside half of the back straight (out of sight of the start) stands a row of six
// breakable crates ("qzDamageObject", a few hits of a car's ram break each into a tumbling
// block); beyond them a tree ("qzTree"), a small brick house with "HP" (a building), a boost
// pickup spinning over the road ("qzBonus"), two track arrows on the outside of the second bend
// ("qzTrackArrow") and an advertising board facing the straight ("qzFenuObject"). Every prop is
// a placed object with its own collision triangles, drawn with the track's effect.
#pragma once

#include "tools/demo_world_builder.h"

// `material` is the index of the track's material the props are drawn with; `at(distance,
// across, height)` gives a world point at a distance along the track from the start line,
// across the centre line towards the inside of the loop, and above the road.
void AddDemoProps(demo_world::WorldBuilder& builder, uint32_t material,
                  qzVector3 (*at)(float distance, float across, float height), float roadHalfWidth);
