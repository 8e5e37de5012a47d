#include "tools/demo_props.h"

#include <cmath>
#include <string>

namespace {

using demo_world::kUp;
using demo_world::Piece;

// Colours as the vertex colour stores them (0xAARRGGBB).
constexpr uint32_t kCrateWood = 0xFFC08A3Eu;
constexpr uint32_t kCrateTop = 0xFFD8A659u;
constexpr uint32_t kBark = 0xFF6B4526u;
constexpr uint32_t kLeaves = 0xFF2E7D32u;
constexpr uint32_t kLeavesTop = 0xFF43A047u;
constexpr uint32_t kBrick = 0xFFB5523Bu;
constexpr uint32_t kRoof = 0xFF5D4037u;
constexpr uint32_t kBoost = 0xFF1E88E5u;
constexpr uint32_t kBoostTop = 0xFF90CAF9u;
constexpr uint32_t kArrow = 0xFFFFC107u;
constexpr uint32_t kBoard = 0xFFF5F5F5u;
constexpr uint32_t kBoardFace = 0xFFE53935u;
constexpr uint32_t kPost = 0xFF607D8Bu;

// The heading that turns a prop's +z towards the direction.
qzQuaternion Facing(const qzVector3& direction) {
    return QuaternionFromAxisAngle(kUp, std::atan2(direction.x, direction.z));
}

}  // namespace

void AddDemoProps(demo_world::WorldBuilder& writer, uint32_t material,
                  qzVector3 (*at)(float distance, float across, float height),
                  float roadHalfWidth) {
    // Six crates in a row on the inside half of the road, 60 units apart: a car's ram breaks
    // each (a few contacts at speed), and the block tumbles off.
    Piece crate;
    crate.Box({-15.0f, 0.0f, -15.0f}, {15.0f, 30.0f, 15.0f}, kCrateWood, true, kCrateTop);
    const uint32_t crateGroup = writer.Group(crate, material);
    for (int i = 0; i < 6; ++i) {
        const qzVector3 p =
            at(9700.0f + 60.0f * static_cast<float>(i), 0.55f * roadHalfWidth, 0.0f);
        writer.Place("Crate" + std::to_string(i),
                     "ENTITY qzDamageObject\nHP 0.1\nMass 40\nFriction 2\n", crateGroup, crate, p,
                     {});
    }

    // A tree beside the road after the crates.
    Piece tree;
    tree.Box({-6.0f, 0.0f, -6.0f}, {6.0f, 60.0f, 6.0f}, kBark, true, kBark);
    tree.Prism({0.0f, 40.0f, 0.0f}, 45.0f, 50.0f, 8, kLeaves, kLeaves);
    tree.Prism({0.0f, 90.0f, 0.0f}, 32.0f, 40.0f, 8, kLeavesTop, kLeavesTop);
    tree.Prism({0.0f, 130.0f, 0.0f}, 18.0f, 30.0f, 8, kLeavesTop, kLeavesTop);
    writer.Place("Tree0", "ENTITY qzTree\nHP 1\n", writer.Group(tree, material), tree,
                 at(10250.0f, roadHalfWidth + 120.0f, -1.0f), {});

    // A small brick house on the inside of the straight: a building that can be knocked down.
    Piece house;
    house.Box({-60.0f, 0.0f, -45.0f}, {60.0f, 70.0f, 45.0f}, kBrick, true, kBrick);
    house.Box({-66.0f, 70.0f, -50.0f}, {66.0f, 84.0f, 50.0f}, kRoof, true, kRoof);
    const qzVector3 housePlace = at(10600.0f, roadHalfWidth + 200.0f, -1.0f);
    writer.Place("House0", "HP 5\nDMG House*.QZM\n", writer.Group(house, material), house,
                 housePlace, {});

    // A boost pickup spinning over the middle of the road.
    Piece pickup;
    pickup.Box({-10.0f, 6.0f, -10.0f}, {10.0f, 26.0f, 10.0f}, kBoost, true, kBoostTop);
    writer.Place("Boost0",
                 "ENTITY qzBonus\nType 0\nAmount 50\nAxis 0\nRotationSpeed 2\nRespawnTime 10\n",
                 writer.Group(pickup, material), pickup, at(9450.0f, 0.0f, 0.0f), {});

    // Two chevrons on the outside of the first bend, facing the cars.
    Piece arrow;
    arrow.Box({-3.0f, 0.0f, -2.0f}, {3.0f, 50.0f, 2.0f}, kPost, true, kPost);
    arrow.Box({-40.0f, 50.0f, -2.0f}, {40.0f, 80.0f, 2.0f}, kArrow, true, kArrow);
    const uint32_t arrowGroup = writer.Group(arrow, material);
    for (int i = 0; i < 2; ++i) {
        const float distance = 12000.0f + 300.0f * static_cast<float>(i);
        const qzVector3 p = at(distance, -(roadHalfWidth + 90.0f), -1.0f);
        const qzVector3 back = at(distance - 100.0f, -(roadHalfWidth + 90.0f), -1.0f);
        writer.Place("Arrow" + std::to_string(i), "ENTITY qzTrackArrow\n", arrowGroup, arrow, p,
                     Facing(back - p));
    }

    // An advertising board on posts facing the straight, on the outside before the crates.
    Piece board;
    board.Box({-70.0f, 0.0f, -3.0f}, {-64.0f, 40.0f, 3.0f}, kPost, true, kPost);
    board.Box({64.0f, 0.0f, -3.0f}, {70.0f, 40.0f, 3.0f}, kPost, true, kPost);
    board.Box({-90.0f, 40.0f, -3.0f}, {90.0f, 100.0f, 3.0f}, kBoard, true, kBoard);
    board.Box({-84.0f, 46.0f, -4.0f}, {84.0f, 94.0f, 4.0f}, kBoardFace, true, kBoardFace);
    const qzVector3 boardPlace = at(9300.0f, -(roadHalfWidth + 100.0f), -1.0f);
    const qzVector3 boardLook = at(9300.0f, 0.0f, -1.0f);
    writer.Place("AdBoard0", "ENTITY qzFenuObject\nAdID 1\nDefault Textures\\Ad*.png\n",
                 writer.Group(board, material), board, boardPlace, Facing(boardLook - boardPlace));
}
