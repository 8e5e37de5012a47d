// The demo levels' world files, described for the world file writer (world_file_writer.h).
//
// "Maps\Demo.QZW", the demo track: a closed loop road (two straights of 240 m joined by two
// half circles of 60 m radius, 14 m wide, at 20 world units a metre) on a grass field, with
// red and white kerbs on both edges, a dashed centre line and a chequered start line, a
// grandstand along the main straight and tyre stacks on the outside of both bends. Its first
// road network follows the centre line one way round (nodes 100 units apart and more, every
// node mapped and attachable); the traffic network is two lanes, one each way; the path nodes
// are a footpath outside the outer kerb, linked both ways. Markers: "START" on the start line
// (its second vector a point ahead along the road) and "GRID0" to "GRID3", two by two behind
// it; "TRAM0" to "TRAM7", the tracks of a tram line on the grass outside the bend behind the
// start. One directional light, the afternoon sun (the data's file leaves it to the missions:
// DemoRaceTrackWorld). Its pond and its shop with a mirror-like window come from
// tools/demo_environment.h. Every surface is a placed object with its own
// run of collision triangles, and every other material uses the effect "World\Track.QZS", whose
// styles are the default one and "SimpleRender" (the forward renderer's).
//
// "Maps\Bench.QZW", the benchmark level: a city of 50 x 40 blocks, one building each (2,000
// placed objects in eight shapes), on a street grid with a road network at the crossings; the
// buildings' faces are subdivided so that the collision mesh holds over 300,000 triangles.
#pragma once

#include "tools/world_file_writer.h"

TestWorld DemoTrackWorld();
TestWorld BenchLevelWorld();

// The demo track's sun, DemoTrackWorld()'s one light. The missions that race on the track bring
// it themselves, with the cars' shadows (tools/demo_race_lighting.h), and the data's
// "Maps\Demo.QZW" is DemoRaceTrackWorld(): the track without it.
TestLight DemoTrackSun();
// The way the demo track's sun shines: down at 55 degrees towards the north-east, 0.6 radians
// from north (+z) towards east (+x). The sky set's lens flare looks the other way.
qzVector3 DemoTrackSunShines();
TestWorld DemoRaceTrackWorld();

// The demo track's loop: where the centre line is after `distance` units from the start line
// (wrapping), its direction of travel and the unit vector towards the inside of the loop.
struct TrackPoint {
    qzVector3 position;
    qzVector3 forward;
    qzVector3 inside;
};
TrackPoint DemoTrackPoint(float distance);
// Start grid place `slot` (0 to 3, two by two behind the start line; the "GRID<slot>" marker),
// facing along the road.
TrackPoint DemoGridPoint(int slot);
float DemoTrackLength();
