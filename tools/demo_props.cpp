#include "tools/demo_props.h"

#include "tools/demo_worlds.h"

#include <cmath>
#include <string>

namespace {

using demo_world::Piece;

constexpr float kGroundHeight = -1.0f;
// The kerb's outer edge from the centre line; props keep a verge clear beyond it.
constexpr float kKerbEdge = 180.0f;
constexpr float kVerge = 140.0f;

constexpr uint32_t kCrateSide = 0xFFC08A3Eu;
constexpr uint32_t kCrateTop = 0xFFD8A659u;
constexpr uint32_t kArrowBoard = 0xFF1E1E1Eu;
constexpr uint32_t kArrowYellow = 0xFFF2C81Eu;
constexpr uint32_t kBoostBlue = 0xFF2F8FE8u;
constexpr uint32_t kHealthGreen = 0xFF3CC85Au;
constexpr uint32_t kPoleGrey = 0xFF8A8C90u;
constexpr uint32_t kCameraBox = 0xFFE0A020u;

qzVector3 Beside(const TrackPoint& point, float across) {
    return point.position + point.inside * across;
}

// Turns the piece's +z towards the road: its front faces the centre line.
qzQuaternion FacingRoad(const TrackPoint& point, float across) {
    const qzVector3 towards = across > 0.0f ? -point.inside : point.inside;
    return QuaternionFromAxisAngle(demo_world::kUp, std::atan2(towards.x, towards.z));
}

}  // namespace

void AddDemoProps(demo_world::WorldBuilder& builder, uint32_t material) {
    // A row of crates on the inside after the start.
    Piece crate;
    crate.Box({-14.0f, kGroundHeight, -14.0f}, {14.0f, 27.0f, 14.0f}, kCrateSide, true, kCrateTop);
    const uint32_t crateGroup = builder.Group(crate, material);
    for (int i = 0; i < 6; ++i) {
        const TrackPoint p = DemoTrackPoint(400.0f + 36.0f * static_cast<float>(i));
        builder.Place("Crate" + std::to_string(i), "ENTITY qzDamageObject\r\nHP 40\r\nMass 20\r\n",
                      crateGroup, crate, Beside(p, kKerbEdge + kVerge), {});
    }

    // Chevron boards round the outside of the first bend, between the tyre stacks.
    Piece arrow;
    arrow.Box({-30.0f, kGroundHeight, -3.0f}, {30.0f, 40.0f, 3.0f}, kArrowBoard, true, kArrowBoard);
    for (int k = 0; k < 3; ++k) {
        const float x = -18.0f + 18.0f * static_cast<float>(k);
        arrow.Quad({x - 6.0f, 6.0f, 3.5f}, {x + 6.0f, 19.5f, 3.5f}, {x - 6.0f, 33.0f, 3.5f},
                   {x - 12.0f, 19.5f, 3.5f}, kArrowYellow, false, {0.0f, 0.0f, 1.0f});
    }
    const uint32_t arrowGroup = builder.Group(arrow, material);
    const float firstBend = 4800.0f - 0.8f * 2400.0f;
    const float arc = demo_world::kPi * 1200.0f;
    for (int k = 0; k < 4; ++k) {
        const TrackPoint p =
            DemoTrackPoint(firstBend + arc * (0.5f + static_cast<float>(k)) / 6.0f);
        const float across = -(kKerbEdge + kVerge);
        builder.Place("Arrow" + std::to_string(k), "ENTITY qzTrackArrow\r\n", arrowGroup, arrow,
                      Beside(p, across), FacingRoad(p, across));
    }

    // Pickups on the inside of the back straight: boost, then health. They stand still, so that
    // a view of them is the same picture whenever it is taken.
    const float backStraight = firstBend + arc;
    const struct {
        const char* properties;
        uint32_t colour;
    } pickups[] = {
        {"ENTITY qzBonus\r\nType 0\r\nAmount 50\r\n", kBoostBlue},
        {"ENTITY qzBonus\r\nType 1\r\nAmount 100\r\n", kHealthGreen},
    };
    for (int i = 0; i < 4; ++i) {
        Piece pickup;
        pickup.Box({-8.0f, 6.0f, -8.0f}, {8.0f, 22.0f, 8.0f}, pickups[i % 2].colour, true,
                   pickups[i % 2].colour);
        const TrackPoint p = DemoTrackPoint(backStraight + 1200.0f + 60.0f * static_cast<float>(i));
        builder.Add("Pickup" + std::to_string(i), pickups[i % 2].properties, pickup, material,
                    Beside(p, kKerbEdge + kVerge));
    }

    // A speed camera facing the cars on the back straight.
    Piece pole;
    pole.Box({-3.0f, kGroundHeight, -3.0f}, {3.0f, 70.0f, 3.0f}, kPoleGrey, true, kPoleGrey);
    pole.Box({-9.0f, 70.0f, -12.0f}, {9.0f, 86.0f, 6.0f}, kCameraBox, true, kCameraBox);
    const TrackPoint poleAt = DemoTrackPoint(backStraight + 900.0f);
    // It looks back along the road (its facing is its -z), at the cars coming towards it.
    const qzVector3 back = -poleAt.forward;
    builder.Add("SpeedCamera", "ENTITY qzFlitsPaal\r\nHP 50\r\n", pole, material,
                Beside(poleAt, -(kKerbEdge + 20.0f)),
                QuaternionFromAxisAngle(demo_world::kUp, std::atan2(-back.x, -back.z)));
}
