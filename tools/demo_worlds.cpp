#include "tools/demo_worlds.h"

#include "tools/demo_environment.h"
#include "tools/demo_props.h"
#include "tools/demo_world_builder.h"

#include "foundation/math/box.h"
#include "foundation/math/matrix.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr float kPi = 3.14159265358979f;

// The loop: straights of 2 x kHalfStraight joined by half circles of kRadius.
constexpr float kHalfStraight = 2400.0f;
constexpr float kRadius = 1200.0f;
constexpr float kHalfWidth = 140.0f;  // 14 m of road
constexpr float kKerbWidth = 40.0f;
constexpr float kKerbHeight = 3.0f;
constexpr float kStartOffset = 0.8f * kHalfStraight;  // the start line, from the bottom left
constexpr int kRoadSamples = 160;
constexpr float kGroundHeight = -1.0f;
constexpr float kPaintHeight = 0.25f;
// The chequered start line: 14 squares across the road, two rows deep.
constexpr float kChequer = 2.0f * kHalfWidth / 14.0f;
constexpr float kStartLineDepth = 2.0f * kChequer;

// Colours as the vertex colour stores them (0xAARRGGBB).
constexpr uint32_t kAsphalt = 0xFF45484Cu;
constexpr uint32_t kKerbRed = 0xFFC8262Au;
constexpr uint32_t kKerbWhite = 0xFFF2F2F2u;
constexpr uint32_t kGrassLight = 0xFF5FA04Au;
constexpr uint32_t kGrassDark = 0xFF528F3Fu;
constexpr uint32_t kPaint = 0xFFF5F5F0u;
constexpr uint32_t kChequerDark = 0xFF1E1E1Eu;
constexpr uint32_t kConcrete = 0xFF9A9C9Eu;
constexpr uint32_t kSeatBlue = 0xFF2F5FB8u;
constexpr uint32_t kRoofWhite = 0xFFE8E8E8u;
constexpr uint32_t kTyre = 0xFF262626u;
constexpr uint32_t kTyreBand = 0xFFE0D020u;
constexpr uint32_t kGantry = 0xFF3060A8u;

constexpr qzVector3 kUp{0.0f, 1.0f, 0.0f};

using demo_world::Piece;
using demo_world::WorldBuilder;

qzVector3 Offset(const TrackPoint& point, float across, float height) {
    return point.position + point.inside * across + qzVector3{0.0f, height, 0.0f};
}

// The sun: its light's fall below the horizon and its turn from north towards east.
constexpr float kSunDown = 55.0f * kPi / 180.0f;
constexpr float kSunRound = 0.6f;

// The world loader turns a light's stored orientation a quarter about the world's z, x and y
// axes in turn and then inverts it; the builder stores the turn that it undoes, so the loaded
// light has the orientation `meant`.
qzQuaternion StoredLightOrientation(const qzQuaternion& meant) {
    qzQuaternion quarters = QuaternionFromAxisAngle({0.0f, 0.0f, 1.0f}, kPi / 2.0f);
    quarters =
        QuaternionMultiply(quarters, QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, kPi / 2.0f));
    quarters = QuaternionMultiply(quarters, QuaternionFromAxisAngle(kUp, kPi / 2.0f));
    return QuaternionMultiply(QuaternionConjugate(meant), QuaternionConjugate(quarters));
}

}  // namespace

qzVector3 DemoTrackSunShines() {
    return {std::cos(kSunDown) * std::sin(kSunRound), -std::sin(kSunDown),
            std::cos(kSunDown) * std::cos(kSunRound)};
}

TestLight DemoTrackSun() {
    TestLight sun;
    sun.name = "Sun";
    sun.kind = 2;
    // A light shines along the third axis of its orientation's inverse, so the orientation meant
    // is the inverse of the turn that takes +z down 55 degrees and then round 0.6 radians about
    // up (to DemoTrackSunShines()).
    const qzQuaternion shining =
        QuaternionMultiply(QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, kSunDown),
                           QuaternionFromAxisAngle(kUp, kSunRound));
    sun.orientation = StoredLightOrientation(QuaternionConjugate(shining));
    // 4000 units up the light's line through the track's centre: its shadow camera, 10000
    // units square round that line, sees the whole track before it is fitted to it.
    sun.position = DemoTrackSunShines() * -4000.0f;
    sun.diffuse[0] = 1.0f;
    sun.diffuse[1] = 0.95f;
    sun.diffuse[2] = 0.85f;
    sun.diffuse[3] = 1.0f;
    sun.specular[0] = sun.specular[1] = sun.specular[2] = 1.0f;
    sun.specular[3] = 0.4f;
    sun.farDistance = 20000.0f;
    sun.shadowMode = 1;
    sun.shadowWidth = 1024;
    sun.shadowHeight = 1024;
    return sun;
}

float DemoTrackLength() {
    return 4.0f * kHalfStraight + 2.0f * kPi * kRadius;
}

TrackPoint DemoTrackPoint(float distance) {
    const float total = DemoTrackLength();
    float s = std::fmod(distance + kStartOffset, total);
    if (s < 0.0f) {
        s += total;
    }
    const float straight = 2.0f * kHalfStraight;
    const float arc = kPi * kRadius;
    TrackPoint point;
    if (s < straight) {
        point.position = {-kHalfStraight + s, 0.0f, -kRadius};
        point.forward = {1.0f, 0.0f, 0.0f};
    } else if (s < straight + arc) {
        const float a = -0.5f * kPi + (s - straight) / kRadius;
        point.position = {kHalfStraight + kRadius * std::cos(a), 0.0f, kRadius * std::sin(a)};
        point.forward = {-std::sin(a), 0.0f, std::cos(a)};
    } else if (s < 2.0f * straight + arc) {
        point.position = {kHalfStraight - (s - straight - arc), 0.0f, kRadius};
        point.forward = {-1.0f, 0.0f, 0.0f};
    } else {
        const float a = 0.5f * kPi + (s - 2.0f * straight - arc) / kRadius;
        point.position = {-kHalfStraight + kRadius * std::cos(a), 0.0f, kRadius * std::sin(a)};
        point.forward = {-std::sin(a), 0.0f, std::cos(a)};
    }
    point.inside = Vector3Cross(point.forward, kUp);
    return point;
}

TrackPoint DemoGridPoint(int slot) {
    // A staggered grid with the player alone at the front of the inside lane: the computer cars
    // head for the racing line down the middle of the road when they start, so a car lined up
    // behind the player's would drive into it while the player still stands at "GO!". No two
    // cars share a row: two cars of one type side by side reach the racing line together at one
    // speed, where neither shies away from the other, and run door to door until they touch.
    static const struct {
        float along, across;  // from the start line; a share of the half width, + inside
    } kPlaces[] = {{-120.0f, 0.5f}, {-220.0f, -0.5f}, {-340.0f, -0.05f}, {-460.0f, -0.5f}};
    const auto& place = kPlaces[static_cast<size_t>(slot) % std::size(kPlaces)];
    TrackPoint p = DemoTrackPoint(place.along);
    p.position = Offset(p, place.across * kHalfWidth, 0.0f);
    return p;
}

TestWorld DemoTrackWorld() {
    WorldBuilder builder;
    const uint32_t asphalt = builder.Material("Asphalt");
    const uint32_t kerbs = builder.Material("Kerb");
    const uint32_t grass = builder.Material("Grass");
    const uint32_t paint = builder.Material("Paint");
    const uint32_t props = builder.Material("Props");

    const float step = DemoTrackLength() / kRoadSamples;
    std::vector<TrackPoint> samples;
    for (int i = 0; i <= kRoadSamples; ++i) {
        samples.push_back(DemoTrackPoint(step * static_cast<float>(i)));
    }

    // The road, its kerbs and its centre line, segment by segment.
    Piece road;
    Piece kerb;
    Piece centreLine;
    const float inner = kHalfWidth;
    const float outer = kHalfWidth + kKerbWidth;
    for (int i = 0; i < kRoadSamples; ++i) {
        const TrackPoint& a = samples[i];
        const TrackPoint& b = samples[i + 1];
        road.Quad(Offset(a, inner, 0), Offset(b, inner, 0), Offset(b, -inner, 0),
                  Offset(a, -inner, 0), kAsphalt, true, kUp);
        const uint32_t colour = (i % 2) == 0 ? kKerbRed : kKerbWhite;
        kerb.Quad(Offset(a, inner, 0), Offset(b, inner, 0), Offset(b, outer, kKerbHeight),
                  Offset(a, outer, kKerbHeight), colour, true, kUp);
        kerb.Quad(Offset(a, -inner, 0), Offset(b, -inner, 0), Offset(b, -outer, kKerbHeight),
                  Offset(a, -outer, kKerbHeight), colour, true, kUp);
        if (i % 2 == 0) {
            // The first dash starts past the start line: painted at the same height under it,
            // it would fight the chequers for the same pixels.
            const TrackPoint dashStart = i == 0 ? DemoTrackPoint(kStartLineDepth) : a;
            const TrackPoint dashEnd = DemoTrackPoint(step * (static_cast<float>(i) + 0.6f));
            centreLine.Quad(Offset(dashStart, 3, kPaintHeight), Offset(dashEnd, 3, kPaintHeight),
                            Offset(dashEnd, -3, kPaintHeight), Offset(dashStart, -3, kPaintHeight),
                            kPaint, false, kUp);
        }
    }
    builder.Add("Road", "", road, asphalt);
    builder.Add("Kerbs", "", kerb, kerbs);
    builder.Add("CentreLine", "", centreLine, paint);

    // The chequered start line across the road, two rows of squares.
    Piece startLine;
    for (int row = 0; row < 2; ++row) {
        const TrackPoint a = DemoTrackPoint(kChequer * static_cast<float>(row));
        const TrackPoint b = DemoTrackPoint(kChequer * static_cast<float>(row + 1));
        for (int column = 0; column < 14; ++column) {
            const float left = -kHalfWidth + kChequer * static_cast<float>(column);
            const uint32_t colour = (row + column) % 2 == 0 ? kPaint : kChequerDark;
            startLine.Quad(Offset(a, left, kPaintHeight), Offset(b, left, kPaintHeight),
                           Offset(b, left + kChequer, kPaintHeight),
                           Offset(a, left + kChequer, kPaintHeight), colour, false, kUp);
        }
    }
    builder.Add("StartLine", "", startLine, paint);

    // The grass: a chequered field under the whole track.
    Piece ground;
    const float halfX = kHalfStraight + kRadius + 1000.0f;
    const float halfZ = kRadius + 1600.0f;
    const int columns = 16;
    const int rows = 10;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const float x0 = -halfX + 2.0f * halfX * static_cast<float>(column) / columns;
            const float x1 = -halfX + 2.0f * halfX * static_cast<float>(column + 1) / columns;
            const float z0 = -halfZ + 2.0f * halfZ * static_cast<float>(row) / rows;
            const float z1 = -halfZ + 2.0f * halfZ * static_cast<float>(row + 1) / rows;
            ground.Quad({x0, kGroundHeight, z0}, {x1, kGroundHeight, z0}, {x1, kGroundHeight, z1},
                        {x0, kGroundHeight, z1}, (row + column) % 2 == 0 ? kGrassLight : kGrassDark,
                        true, kUp);
        }
    }
    builder.Add("Ground", "", ground, grass);

    // The grandstand: three rows of seats on concrete steps under a roof on four posts, along
    // the outside of the main straight, facing the track.
    Piece stand;
    for (int tier = 0; tier < 3; ++tier) {
        const float z = 60.0f * static_cast<float>(tier);
        const float top = 40.0f + 40.0f * static_cast<float>(tier);
        stand.Box({-800.0f, kGroundHeight, z}, {800.0f, top - 8.0f, z + 60.0f}, kConcrete, true,
                  kConcrete);
        stand.Box({-790.0f, top - 8.0f, z + 10.0f}, {790.0f, top, z + 40.0f}, kSeatBlue, true,
                  kSeatBlue);
    }
    for (float x : {-780.0f, -260.0f, 260.0f, 780.0f}) {
        stand.Box({x - 8.0f, kGroundHeight, 170.0f}, {x + 8.0f, 300.0f, 186.0f}, kConcrete, true,
                  kConcrete);
    }
    stand.Box({-820.0f, 300.0f, -20.0f}, {820.0f, 312.0f, 200.0f}, kRoofWhite, true, kRoofWhite);
    builder.Add("Grandstand", "", stand, props, {0.0f, 0.0f, -kRadius - outer - 180.0f - 200.0f});

    // The start gantry over the line.
    Piece gantry;
    const TrackPoint start = DemoTrackPoint(0.0f);
    for (float side : {-1.0f, 1.0f}) {
        const qzVector3 foot = Offset(start, side * (outer + 30.0f), kGroundHeight);
        gantry.Box(foot - qzVector3{10.0f, 0.0f, 10.0f}, foot + qzVector3{10.0f, 220.0f, 10.0f},
                   kGantry, true, kGantry);
    }
    const qzVector3 beamA = Offset(start, outer + 40.0f, 200.0f);
    const qzVector3 beamB = Offset(start, -outer - 40.0f, 200.0f);
    gantry.Box({std::min(beamA.x, beamB.x) - 8.0f, 200.0f, std::min(beamA.z, beamB.z)},
               {std::max(beamA.x, beamB.x) + 8.0f, 236.0f, std::max(beamA.z, beamB.z)}, kRoofWhite,
               true, kGantry);
    builder.Add("StartGantry", "", gantry, props);

    // Tyre stacks on the outside of both bends, one placed object each.
    Piece stack;
    stack.Prism({0.0f, kGroundHeight, 0.0f}, 20.0f, 14.0f, 10, kTyre, kTyre);
    stack.Prism({0.0f, kGroundHeight + 14.0f, 0.0f}, 20.0f, 12.0f, 10, kTyreBand, kTyre);
    stack.Prism({0.0f, kGroundHeight + 26.0f, 0.0f}, 20.0f, 14.0f, 10, kTyre, kTyre);
    const uint32_t stackGroup = builder.Group(stack, props);
    const float straight = 2.0f * kHalfStraight;
    const float arc = kPi * kRadius;
    int stackIndex = 0;
    for (float bendStart : {straight, 2.0f * straight + arc}) {
        for (int k = 1; k <= 5; ++k) {
            const TrackPoint p =
                DemoTrackPoint(bendStart - kStartOffset + arc * static_cast<float>(k) / 6.0f);
            const qzVector3 at = Offset(p, -(outer + 70.0f), 0.0f);
            builder.Place("TyreStack" + std::to_string(stackIndex++), "", stackGroup, stack, at,
                          {});
        }
    }

    AddDemoEnvironment(builder.world);
    // The props come last, so that what was placed before keeps its collision triangles.
    AddDemoProps(builder, props);
    TestWorld world = std::move(builder.world);
    world.bounds = {{0.0f, 0.0f, 0.0f}, {halfX, 600.0f, halfZ}};

    // The racing line one way round, the traffic lanes both ways, a footpath outside.
    const int nodes = 96;
    const float nodeStep = DemoTrackLength() / nodes;
    for (int i = 0; i < nodes; ++i) {
        const TrackPoint p = DemoTrackPoint(nodeStep * static_cast<float>(i));
        const uint32_t next = static_cast<uint32_t>((i + 1) % nodes);
        const uint32_t previous = static_cast<uint32_t>((i + nodes - 1) % nodes);
        world.firstNetwork.push_back({p.position, {next}, true, true, 0});
        world.secondNetwork.push_back({Offset(p, 0.5f * kHalfWidth, 0.0f), {next}, true, true, 0});
        world.pathNodes.push_back({Offset(p, -(outer + 60.0f), 0.0f), {next, previous}});
    }
    for (int i = 0; i < nodes; ++i) {
        const TrackPoint p = DemoTrackPoint(nodeStep * static_cast<float>(i));
        const uint32_t previous = static_cast<uint32_t>(nodes + (i + nodes - 1) % nodes);
        world.secondNetwork.push_back(
            {Offset(p, -0.5f * kHalfWidth, 0.0f), {previous}, true, true, 1});
    }

    // The start and the grid behind it.
    const TrackPoint ahead = DemoTrackPoint(200.0f);
    world.markers.push_back({"START", start.position, ahead.position});
    for (int slot = 0; slot < 4; ++slot) {
        const TrackPoint p = DemoGridPoint(slot);
        world.markers.push_back(
            {"GRID" + std::to_string(slot), p.position, p.position + p.forward * 100.0f});
    }
    // Parked cars on the inside verge: two along the main straight past the coins, one along
    // the back straight before the pickups, each facing the way the race goes.
    int parkedIndex = 0;
    for (const float along : {1100.0f, 1500.0f, 0.5f * DemoTrackLength() + 600.0f}) {
        const TrackPoint p = DemoTrackPoint(along);
        const qzVector3 at = Offset(p, outer + 70.0f, 0.0f);
        world.markers.push_back(
            {"PARKED" + std::to_string(++parkedIndex), at, at + p.forward * 100.0f});
    }
    // The tram line: a long loop with cut corners on the grass outside the bend behind the start
    // line (out of the start's view), left open by a step of 5 units so that the tram starts
    // at its first track and comes round again.
    const float tramNear = -(kHalfStraight + kRadius + 350.0f);
    const float tramFar = tramNear - 450.0f;
    const float tramZ = kRadius + 1100.0f;
    const float corner = 150.0f;
    const qzVector3 tramPoints[] = {{tramNear, kGroundHeight, -tramZ + corner},
                                    {tramNear, kGroundHeight, tramZ - corner},
                                    {tramNear - corner, kGroundHeight, tramZ},
                                    {tramFar + corner, kGroundHeight, tramZ},
                                    {tramFar, kGroundHeight, tramZ - corner},
                                    {tramFar, kGroundHeight, -tramZ + corner},
                                    {tramFar + corner, kGroundHeight, -tramZ},
                                    {tramNear - corner, kGroundHeight, -tramZ},
                                    {tramNear, kGroundHeight, -tramZ + corner - 5.0f}};
    for (size_t i = 0; i + 1 < std::size(tramPoints); ++i) {
        world.markers.push_back({"TRAM" + std::to_string(i), tramPoints[i], tramPoints[i + 1]});
    }
    // Ambient sounds: the crowd in the grandstand (heard fully along the main straight) and
    // birds in the infield beside both straights.
    const float standZ = -kRadius - outer - 380.0f;
    world.markers.push_back(
        {"SOUND_Crowd", {0.0f, 80.0f, standZ + 100.0f}, {0.0f, 80.0f, standZ + 800.0f}});
    world.markers.push_back({"SOUND_Birds", {-1500.0f, 60.0f, -600.0f}, {-1500.0f, 60.0f, 0.0f}});
    world.markers.push_back({"SOUND_Birds", {1500.0f, 60.0f, 600.0f}, {1500.0f, 60.0f, 0.0f}});
    world.lights.push_back(DemoTrackSun());
    return world;
}

TestWorld DemoRaceTrackWorld() {
    TestWorld world = DemoTrackWorld();
    world.lights.clear();
    return world;
}

TestWorld BenchLevelWorld() {
    WorldBuilder builder;
    const uint32_t walls = builder.Material("Walls");
    const uint32_t streets = builder.Material("Streets");

    constexpr int kBlocksX = 50;
    constexpr int kBlocksZ = 40;
    constexpr float kPitch = 400.0f;
    constexpr int kShapes = 8;
    constexpr int kSubdivisions = 4;
    const float halfX = kBlocksX * kPitch * 0.5f;
    const float halfZ = kBlocksZ * kPitch * 0.5f;

    // Eight building shapes, centred on their footprint; each face a 4 x 4 grid of quads.
    std::vector<Piece> shapes(kShapes);
    std::vector<uint32_t> groups;
    for (int k = 0; k < kShapes; ++k) {
        const float half = 120.0f + 10.0f * static_cast<float>(k % 3);
        const float height = 200.0f + 140.0f * static_cast<float>(k);
        Piece& piece = shapes[k];
        const uint32_t colour = 0xFF808080u + 0x00101010u * static_cast<uint32_t>(k % 4);
        auto face = [&](const qzVector3& origin, const qzVector3& u, const qzVector3& v,
                        const qzVector3& facing) {
            for (int i = 0; i < kSubdivisions; ++i) {
                for (int j = 0; j < kSubdivisions; ++j) {
                    const float u0 = static_cast<float>(i) / kSubdivisions;
                    const float u1 = static_cast<float>(i + 1) / kSubdivisions;
                    const float v0 = static_cast<float>(j) / kSubdivisions;
                    const float v1 = static_cast<float>(j + 1) / kSubdivisions;
                    piece.Quad(origin + u * u0 + v * v0, origin + u * u1 + v * v0,
                               origin + u * u1 + v * v1, origin + u * u0 + v * v1, colour, true,
                               facing);
                }
            }
        };
        const qzVector3 up{0.0f, height, 0.0f};
        face({-half, 0, -half}, {2 * half, 0, 0}, up, {0, 0, -1});
        face({-half, 0, half}, {2 * half, 0, 0}, up, {0, 0, 1});
        face({-half, 0, -half}, {0, 0, 2 * half}, up, {-1, 0, 0});
        face({half, 0, -half}, {0, 0, 2 * half}, up, {1, 0, 0});
        face({-half, height, -half}, {2 * half, 0, 0}, {0, 0, 2 * half}, {0, 1, 0});
        groups.push_back(builder.Group(piece, walls));
    }
    for (int z = 0; z < kBlocksZ; ++z) {
        for (int x = 0; x < kBlocksX; ++x) {
            const int k = (x * 7 + z * 13) % kShapes;
            const qzVector3 at{-halfX + kPitch * (static_cast<float>(x) + 0.5f), 0.0f,
                               -halfZ + kPitch * (static_cast<float>(z) + 0.5f)};
            builder.Place("Block" + std::to_string(z * kBlocksX + x), "", groups[k], shapes[k], at,
                          {});
        }
    }

    // The streets: one ground grid under the whole city.
    Piece ground;
    for (int z = 0; z < kBlocksZ; ++z) {
        for (int x = 0; x < kBlocksX; ++x) {
            const float x0 = -halfX + kPitch * static_cast<float>(x);
            const float z0 = -halfZ + kPitch * static_cast<float>(z);
            ground.Quad({x0, 0, z0}, {x0 + kPitch, 0, z0}, {x0 + kPitch, 0, z0 + kPitch},
                        {x0, 0, z0 + kPitch}, 0xFF505050u, true, kUp);
        }
    }
    builder.Add("Streets", "", ground, streets);

    TestWorld world = std::move(builder.world);
    world.bounds = {{0.0f, 800.0f, 0.0f}, {halfX, 1200.0f, halfZ}};
    // The street crossings, linked to their neighbours both ways.
    auto node = [&](int x, int z) { return static_cast<uint32_t>(z * (kBlocksX + 1) + x); };
    for (int z = 0; z <= kBlocksZ; ++z) {
        for (int x = 0; x <= kBlocksX; ++x) {
            TestRoadNode crossing;
            crossing.position = {-halfX + kPitch * static_cast<float>(x), 0.0f,
                                 -halfZ + kPitch * static_cast<float>(z)};
            if (x > 0)
                crossing.links.push_back(node(x - 1, z));
            if (x < kBlocksX)
                crossing.links.push_back(node(x + 1, z));
            if (z > 0)
                crossing.links.push_back(node(x, z - 1));
            if (z < kBlocksZ)
                crossing.links.push_back(node(x, z + 1));
            world.firstNetwork.push_back(crossing);
            world.secondNetwork.push_back(crossing);
        }
    }
    world.lights.push_back(DemoTrackSun());
    return world;
}
