#include "tools/demo_props.h"

#include "foundation/file_system.h"
#include "platform/image/image_coding.h"
#include "tools/demo_worlds.h"
#include "tools/sound_writers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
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
constexpr uint32_t kCoinGold = 0xFFF2C230u;
constexpr uint32_t kCoinRim = 0xFFC9961Eu;
constexpr uint32_t kTracer = 0xFFFFE27Au;
constexpr uint32_t kTracerTip = 0xFFFFF6D0u;
constexpr uint32_t kRocketBody = 0xFFD8DCE0u;
constexpr uint32_t kRocketNose = 0xFFC8282Au;
constexpr uint32_t kRocketFlame = 0xFFFFB030u;
constexpr uint32_t kBombOlive = 0xFF4E5A32u;
constexpr uint32_t kBombNose = 0xFF2E3420u;
constexpr uint32_t kMineGrey = 0xFF3A3C40u;
constexpr uint32_t kMineYellow = 0xFFF2C81Eu;
constexpr uint32_t kMineRed = 0xFFE02A1Eu;
constexpr uint32_t kMarkerYellow = 0xFFFFC81Eu;
constexpr uint32_t kMarkerTop = 0xFFFFF6D0u;
constexpr uint32_t kPoleGrey = 0xFF8A8C90u;
constexpr uint32_t kCheckpointPost = 0xFFE8E8E8u;
constexpr uint32_t kChequerDark = 0xFF1A1A1Au;
constexpr uint32_t kChequerLight = 0xFFF4F4F4u;
constexpr uint32_t kCameraBox = 0xFFE0A020u;
constexpr uint32_t kWallCream = 0xFFE6D8B8u;
constexpr uint32_t kRoofRed = 0xFF9C3A2Eu;
constexpr uint32_t kBrick = 0xFF8A4632u;
constexpr uint32_t kSoot = 0xFF2C2622u;
constexpr uint32_t kDoorBrown = 0xFF6B4A2Eu;
constexpr uint32_t kWindowBlue = 0xFF8FB4CCu;
constexpr uint32_t kFloorGrey = 0xFF8A8478u;
constexpr uint32_t kBark = 0xFF5E4128u;
constexpr uint32_t kLeaves = 0xFF2E7A34u;
constexpr uint32_t kLeavesTop = 0xFF3F9444u;
constexpr uint32_t kBoardFrame = 0xFF2A2D33u;
constexpr uint32_t kBoardFace = 0xFFFFFFFFu;
constexpr uint32_t kScrapSteel = 0xFFB4B9C0u;
constexpr uint32_t kScrapPaint = 0xFFB8322Au;
constexpr uint32_t kSaucerHull = 0xFFB9C2CCu;
constexpr uint32_t kSaucerRim = 0xFF6E7884u;
constexpr uint32_t kSaucerDome = 0xFF6CE09Au;
constexpr uint32_t kSaucerLights = 0xFFFFE45Cu;

// The house: walls of kHouseHalfX by kHouseHalfZ round its centre, kHouseWall high, under a
// roof whose ridge runs along x at kHouseRidge. Its front (+z) faces the road.
constexpr float kHouseHalfX = 120.0f;
constexpr float kHouseHalfZ = 90.0f;
constexpr float kHouseWall = 130.0f;
constexpr float kHouseRidge = 200.0f;
constexpr float kHouseEaves = 12.0f;   // how far the roof reaches past the walls
constexpr float kStumpHeight = 30.0f;  // what stands of the walls once it has fallen
constexpr float kWallThickness = 8.0f;

qzVector3 Beside(const TrackPoint& point, float across) {
    return point.position + point.inside * across;
}

// Turns the piece's +z towards the road: its front faces the centre line.
qzQuaternion FacingRoad(const TrackPoint& point, float across) {
    const qzVector3 towards = across > 0.0f ? -point.inside : point.inside;
    return QuaternionFromAxisAngle(demo_world::kUp, std::atan2(towards.x, towards.z));
}

// Turns the piece's +z to face along `direction` (flat).
qzQuaternion Facing(const qzVector3& direction) {
    return QuaternionFromAxisAngle(demo_world::kUp, std::atan2(direction.x, direction.z));
}

// The two slopes of the house's roof and its gables, as a piece's triangles.
void AddRoof(Piece& piece, bool collide) {
    const float x = kHouseHalfX + kHouseEaves;
    const float z = kHouseHalfZ + kHouseEaves;
    const float drop = kHouseEaves * (kHouseRidge - kHouseWall) / kHouseHalfZ;
    for (float side : {-1.0f, 1.0f}) {
        piece.Quad({-x, kHouseWall - drop, side * z}, {x, kHouseWall - drop, side * z},
                   {x, kHouseRidge, 0.0f}, {-x, kHouseRidge, 0.0f}, kRoofRed, collide,
                   {0.0f, 1.0f, side});
        piece.Triangle({side * kHouseHalfX, kHouseWall, -kHouseHalfZ},
                       {side * kHouseHalfX, kHouseWall, kHouseHalfZ},
                       {side * kHouseHalfX, kHouseRidge, 0.0f}, kWallCream, collide,
                       {side, 0.0f, 0.0f});
    }
}

// The door and windows on the house's walls, a hair outside them: not colliding.
void AddHouseFront(Piece& piece, float offset) {
    const float front = kHouseHalfZ + offset;
    piece.Quad({-22.0f, 0.0f, front}, {22.0f, 0.0f, front}, {22.0f, 80.0f, front},
               {-22.0f, 80.0f, front}, kDoorBrown, false, {0.0f, 0.0f, 1.0f});
    for (float x : {-75.0f, 75.0f}) {
        piece.Quad({x - 22.0f, 55.0f, front}, {x + 22.0f, 55.0f, front}, {x + 22.0f, 100.0f, front},
                   {x - 22.0f, 100.0f, front}, kWindowBlue, false, {0.0f, 0.0f, 1.0f});
    }
}

// A 5 x 7 pixel letter: seven rows of five bits, the top row first.
struct Glyph {
    char letter;
    uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
};

bool GlyphPixel(char letter, int column, int row) {
    for (const Glyph& glyph : kGlyphs) {
        if (glyph.letter == letter) {
            return (glyph.rows[row] >> (4 - column)) & 1;
        }
    }
    return false;
}

// One poster: a coloured ground with a light border, a band of the second colour across its
// foot and the name in block letters, as large as fits.
std::vector<uint32_t> Poster(const char* name, uint32_t ground, uint32_t band, uint32_t ink) {
    const int width = static_cast<int>(kDemoAdWidth);
    const int height = static_cast<int>(kDemoAdHeight);
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, ground);
    const int letters = static_cast<int>(std::strlen(name));
    const int scale = std::min(7, (width - 24) / (6 * letters));
    const int left = (width - (6 * letters - 1) * scale) / 2;
    const int top = (height - 24 - 7 * scale) / 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t& pixel = pixels[static_cast<size_t>(y) * width + x];
            if (x < 4 || y < 4 || x >= width - 4 || y >= height - 4) {
                pixel = 0xFFF4F4F0u;
            } else if (y >= height - 26 && y < height - 10 && ((x + y) / 12) % 2 == 0) {
                pixel = band;
            }
            const int column = x - left;
            const int row = y - top;
            if (column >= 0 && row >= 0 && row < 7 * scale && column / scale / 6 < letters &&
                (column / scale) % 6 < 5 &&
                GlyphPixel(name[column / scale / 6], (column / scale) % 6, row / scale)) {
                pixel = ink;
            }
        }
    }
    return pixels;
}

}  // namespace

qzModelFile MakeDemoCoinBitModel() {
    // A small gold disc round its centre: a ten-sided rim with a face on either side, so that it
    // shows gold whichever way it turns in the air.
    DamageModelBuilder builder(u"Models\\CoinBit.QZM");
    constexpr float kRadius = 4.0f;
    constexpr float kThickness = 1.2f;
    constexpr int kSides = 10;
    Piece bit;
    const qzVector3 base{0.0f, -0.5f * kThickness, 0.0f};
    bit.Prism(base, kRadius, kThickness, kSides, kCoinRim, kCoinGold);
    for (int i = 0; i < kSides; ++i) {
        const float a0 = 2.0f * demo_world::kPi * static_cast<float>(i) / kSides;
        const float a1 = 2.0f * demo_world::kPi * static_cast<float>(i + 1) / kSides;
        bit.Triangle(base, base + qzVector3{kRadius * std::cos(a0), 0.0f, kRadius * std::sin(a0)},
                     base + qzVector3{kRadius * std::cos(a1), 0.0f, kRadius * std::sin(a1)},
                     kCoinGold, false, -demo_world::kUp);
    }
    builder.Node(u"CoinBit", bit, {0.0f, 0.0f, 0.0f}, u"");
    return builder.Finish();
}

qzModelFile MakeDemoScrapModel() {
    // A torn scrap of a car's body round its centre: a flat slab of bright bare steel, 10 by 7
    // units and 3 thick, whose upper face still carries the red paint.
    DamageModelBuilder builder(u"Models\\Scrap.QZM");
    Piece scrap;
    scrap.Box({-5.0f, -1.5f, -3.5f}, {5.0f, 1.5f, 3.5f}, kScrapSteel, false, kScrapPaint);
    builder.Node(u"Scrap", scrap, {0.0f, 0.0f, 0.0f}, u"");
    return builder.Finish();
}

qzModelFile MakeDemoBulletModel() {
    // A tracer streak along +z (the way the bullet flies): thin and long, so that a round crossing
    // a frame shows as a bright dash; the end that leads is paler.
    DamageModelBuilder builder(u"Models\\Bullet.QZM");
    Piece streak;
    streak.Box({-0.6f, -0.6f, -20.0f}, {0.6f, 0.6f, 20.0f}, kTracer, false, kTracerTip);
    builder.Node(u"Bullet", streak, {0.0f, 0.0f, 0.0f}, u"");
    return builder.Finish();
}

qzModelFile MakeDemoRocketModel() {
    // A rocket flying along -z: a pale body 20 units long with a red nose, four fins at the tail
    // and a bright flame behind, so that one crossing the screen shows where it heads. The node
    // "Rocket" is the body alone, which gives the rocket's collision box.
    DamageModelBuilder builder(u"Models\\Rocket.QZM");
    Piece body;
    body.Box({-1.2f, -1.2f, -10.0f}, {1.2f, 1.2f, 10.0f}, kRocketBody, false, kRocketBody);
    body.Box({-0.8f, -0.8f, -13.0f}, {0.8f, 0.8f, -10.0f}, kRocketNose, false, kRocketNose);
    builder.Node(u"Rocket", body, {0.0f, 0.0f, 0.0f}, u"");
    Piece tail;
    tail.Box({-3.0f, -0.2f, 6.0f}, {3.0f, 0.2f, 10.0f}, kRocketNose, false, kRocketNose);
    tail.Box({-0.2f, -3.0f, 6.0f}, {0.2f, 3.0f, 10.0f}, kRocketNose, false, kRocketNose);
    tail.Box({-0.9f, -0.9f, 10.0f}, {0.9f, 0.9f, 16.0f}, kRocketFlame, false, kTracerTip);
    builder.Node(u"Tail", tail, {0.0f, 0.0f, 0.0f}, u"");
    return builder.Finish();
}

qzModelFile MakeDemoBombModel() {
    // A bomb along +z, the way it falls: an olive body 36 long and 8 across with a darker nose,
    // and four tail fins at the back (-z). The node's name gives the bomb its collision box.
    DamageModelBuilder builder(u"Models\\Bomb.QZM");
    Piece bomb;
    bomb.Box({-4.0f, -4.0f, -12.0f}, {4.0f, 4.0f, 14.0f}, kBombOlive, false, kBombOlive);
    bomb.Box({-2.6f, -2.6f, 14.0f}, {2.6f, 2.6f, 18.0f}, kBombNose, false, kBombNose);
    bomb.Box({-2.0f, -2.0f, -18.0f}, {2.0f, 2.0f, -12.0f}, kBombOlive, false, kBombOlive);
    bomb.Box({-7.0f, -0.4f, -18.0f}, {7.0f, 0.4f, -13.0f}, kBombNose, false, kBombNose);
    bomb.Box({-0.4f, -7.0f, -18.0f}, {0.4f, 7.0f, -13.0f}, kBombNose, false, kBombNose);
    builder.Node(u"Bomb", bomb, {0.0f, 0.0f, 0.0f}, u"");
    return builder.Finish();
}

qzModelFile MakeDemoMarkerModel() {
    // A cone pointing down, its tip at the origin: 24 high, 14 across its flat top, yellow with
    // a white top, so that it reads against the sky and the grass alike.
    DamageModelBuilder builder(u"Models\\Marker.QZM");
    Piece marker;
    const int sides = 10;
    const qzVector3 tip{0.0f, 0.0f, 0.0f};
    const qzVector3 top{0.0f, 24.0f, 0.0f};
    for (int i = 0; i < sides; ++i) {
        const float a0 = 2.0f * demo_world::kPi * static_cast<float>(i) / static_cast<float>(sides);
        const float a1 =
            2.0f * demo_world::kPi * static_cast<float>(i + 1) / static_cast<float>(sides);
        const qzVector3 r0{7.0f * std::cos(a0), 0.0f, 7.0f * std::sin(a0)};
        const qzVector3 r1{7.0f * std::cos(a1), 0.0f, 7.0f * std::sin(a1)};
        const qzVector3 out = (r0 + r1) * 0.5f;
        marker.Triangle(tip, top + r0, top + r1, kMarkerYellow, false,
                        out + qzVector3{0.0f, -3.0f, 0.0f});
        marker.Triangle(top, top + r0, top + r1, kMarkerTop, false, {0.0f, 1.0f, 0.0f});
    }
    builder.Node(u"Marker", marker, {0.0f, 0.0f, 0.0f}, u"");
    return builder.Finish();
}

qzModelFile MakeDemoCheckpointModel() {
    // Two posts just inside the kerbs (the road is 280 wide) and a chequered banner between them
    // from 130 to 160 up, under the start gantry's beam; the banner shows from both sides.
    DamageModelBuilder builder(u"Checkpoint.QZM");
    Piece gate;
    constexpr float kPostX = 150.0f;
    constexpr float kBannerLow = 130.0f;
    constexpr float kSquare = 15.0f;
    for (float x : {-kPostX, kPostX}) {
        gate.Box({x - 4.0f, 0.0f, -4.0f}, {x + 4.0f, kBannerLow + 2.0f * kSquare + 6.0f, 4.0f},
                 kCheckpointPost, false, kCheckpointPost);
    }
    const int columns = static_cast<int>(2.0f * kPostX / kSquare);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < columns; ++column) {
            const float x0 = -kPostX + kSquare * static_cast<float>(column);
            const float y0 = kBannerLow + kSquare * static_cast<float>(row);
            const uint32_t colour = (row + column) % 2 == 0 ? kChequerDark : kChequerLight;
            const qzVector3 a{x0, y0, 0.0f};
            const qzVector3 b{x0 + kSquare, y0, 0.0f};
            const qzVector3 c{x0 + kSquare, y0 + kSquare, 0.0f};
            const qzVector3 d{x0, y0 + kSquare, 0.0f};
            for (float facing : {-1.0f, 1.0f}) {
                gate.Quad(a, b, c, d, colour, false, {0.0f, 0.0f, facing});
            }
        }
    }
    builder.Node(u"Checkpoint", gate, {0.0f, 0.0f, 0.0f}, u"");
    return builder.Finish();
}

qzModelFile MakeDemoMineModel() {
    // A road mine round its centre, which lies 3 above the road (the mine's ball has radius 3):
    // a flat dark-grey drum 16 across with a yellow band and a red trigger cap on top, so it
    // shows on the asphalt.
    DamageModelBuilder builder(u"Models\\Mine.QZM");
    Piece mine;
    mine.Prism({0.0f, -3.0f, 0.0f}, 8.0f, 3.0f, 10, kMineGrey, kMineYellow);
    mine.Prism({0.0f, 0.0f, 0.0f}, 3.0f, 2.0f, 8, kMineYellow, kMineRed);
    builder.Node(u"Mine", mine, {0.0f, 0.0f, 0.0f}, u"");
    return builder.Finish();
}

qzModelFile MakeDemoSaucerModel() {
    // A lens-shaped hull 64 units across round its centre: a grey rim ring, a sloping top up to a
    // green glass dome (14 above the centre) and a sloping underside down to a flat belly of
    // yellow lights (10 below it), so that it reads as a saucer from the chase camera and from
    // the road beneath.
    DamageModelBuilder builder(u"Models\\SpecialUfo.QZM");
    constexpr int kSides = 16;
    constexpr float kRim = 32.0f;
    constexpr float kRimHalf = 2.0f;
    constexpr float kShoulder = 14.0f;
    constexpr float kTop = 6.0f;
    constexpr float kBelly = -10.0f;
    Piece hull;
    const auto ring = [](int i, float radius, float y) {
        const float a = 2.0f * demo_world::kPi * static_cast<float>(i) / kSides;
        return qzVector3{radius * std::cos(a), y, radius * std::sin(a)};
    };
    for (int i = 0; i < kSides; ++i) {
        const qzVector3 out = (ring(i, 1.0f, 0.0f) + ring(i + 1, 1.0f, 0.0f)) * 0.5f;
        hull.Quad(ring(i, kRim, -kRimHalf), ring(i + 1, kRim, -kRimHalf),
                  ring(i + 1, kRim, kRimHalf), ring(i, kRim, kRimHalf), kSaucerRim, false, out);
        hull.Quad(ring(i, kRim, kRimHalf), ring(i + 1, kRim, kRimHalf),
                  ring(i + 1, kShoulder, kTop), ring(i, kShoulder, kTop), kSaucerHull, false,
                  out + demo_world::kUp);
        hull.Quad(ring(i, kRim, -kRimHalf), ring(i + 1, kRim, -kRimHalf),
                  ring(i + 1, kShoulder, kBelly), ring(i, kShoulder, kBelly), kSaucerHull, false,
                  out - demo_world::kUp);
        hull.Triangle({0.0f, kBelly, 0.0f}, ring(i, kShoulder, kBelly),
                      ring(i + 1, kShoulder, kBelly), kSaucerLights, false, -demo_world::kUp);
    }
    hull.Prism({0.0f, kTop, 0.0f}, 12.0f, 8.0f, kSides, kSaucerDome, kSaucerDome);
    builder.Node(u"Saucer", hull, {0.0f, 0.0f, 0.0f}, u"");
    return builder.Finish();
}

qzModelFile MakeDemoCoinBurstModel() {
    // The coin's face (as it stands in the level: 4 thick across x, 24 wide along z, from 8 to
    // 32 above the ground) cut into a three by three grid of shards, each a node centred on
    // itself: the burst throws each one out along the line from the coin's foot to its centre,
    // so the shards go up and out, the top ones fastest. Each spins at its own rate.
    DamageModelBuilder builder(u"Models\\CoinBurst.QZM");
    constexpr float kHalf = 4.0f;
    const char16_t* properties[9] = {
        u"LVelScale 1.2\nAVelScale 9\n",   u"LVelScale 1.0\nAVelScale -7\n",
        u"LVelScale 1.2\nAVelScale 11\n",  u"LVelScale 0.9\nAVelScale -10\n",
        u"LVelScale 0.8\nAVelScale 6\n",   u"LVelScale 0.9\nAVelScale 8\n",
        u"LVelScale 1.1\nAVelScale -12\n", u"LVelScale 1.0\nAVelScale 7\n",
        u"LVelScale 1.1\nAVelScale -9\n",
    };
    const char16_t* names[9] = {u"Shard1", u"Shard2", u"Shard3", u"Shard4", u"Shard5",
                                u"Shard6", u"Shard7", u"Shard8", u"Shard9"};
    int index = 0;
    for (float y : {12.0f, 20.0f, 28.0f}) {
        for (float z : {-8.0f, 0.0f, 8.0f}) {
            Piece shard;
            shard.Box({-2.0f, y - kHalf, z - kHalf}, {2.0f, y + kHalf, z + kHalf}, kCoinGold, false,
                      kCoinRim);
            builder.Node(names[index], shard, {0.0f, y, z}, properties[index]);
            ++index;
        }
    }
    return builder.Finish();
}

qzModelFile MakeDemoHouseDamageModel() {
    DamageModelBuilder builder(u"Models\\Damage\\House.QZM");
    const float x = kHouseHalfX;
    const float z = kHouseHalfZ;
    const float t = kWallThickness;

    // The floor and the stumps of the walls stay where they stood.
    Piece floor;
    floor.Box({-x, -1.0f, -z}, {x, 2.0f, z}, kFloorGrey, false, kFloorGrey);
    floor.Box({-x, 0.0f, z - t}, {x, kStumpHeight, z}, kWallCream, false, kWallCream);
    floor.Box({-x, 0.0f, -z}, {x, kStumpHeight, -z + t}, kWallCream, false, kWallCream);
    floor.Box({-x, 0.0f, -z}, {-x + t, kStumpHeight, z}, kWallCream, false, kWallCream);
    floor.Box({x - t, 0.0f, -z}, {x, kStumpHeight, z}, kWallCream, false, kWallCream);
    builder.Node(u"RUIN_Floor", floor, {0.0f, 0.0f, 0.0f}, u"");

    // The walls above the stumps, each long wall in two halves, pushed out from the middle.
    const char16_t* wallProperties = u"Mass 300\nForceScale 1500000\nTorqueScale 50000000\n";
    const float low = kStumpHeight;
    const float high = kHouseWall;
    const struct {
        const char16_t* name;
        qzVector3 minimum, maximum;
    } walls[] = {
        {u"Wall_FrontLeft", {-x, low, z - t}, {0.0f, high, z}},
        {u"Wall_FrontRight", {0.0f, low, z - t}, {x, high, z}},
        {u"Wall_BackLeft", {-x, low, -z}, {0.0f, high, -z + t}},
        {u"Wall_BackRight", {0.0f, low, -z}, {x, high, -z + t}},
        {u"Wall_Left", {-x, low, -z + t}, {-x + t, high, z - t}},
        {u"Wall_Right", {x - t, low, -z + t}, {x, high, z - t}},
    };
    for (const auto& wall : walls) {
        Piece piece;
        piece.Box(wall.minimum, wall.maximum, kWallCream, false, kWallCream);
        builder.Node(wall.name, piece, (wall.minimum + wall.maximum) * 0.5f, wallProperties);
    }

    // The roof falls in two slopes; the windows' glass drops through everything.
    for (float side : {-1.0f, 1.0f}) {
        Piece slope;
        const float rx = x + kHouseEaves;
        const float rz = z + kHouseEaves;
        const float drop = kHouseEaves * (kHouseRidge - kHouseWall) / kHouseHalfZ;
        slope.Quad({-rx, kHouseWall - drop, side * rz}, {rx, kHouseWall - drop, side * rz},
                   {rx, kHouseRidge, 0.0f}, {-rx, kHouseRidge, 0.0f}, kRoofRed, false,
                   {0.0f, 1.0f, side});
        slope.Quad({-rx, kHouseWall - drop - 6.0f, side * rz},
                   {rx, kHouseWall - drop - 6.0f, side * rz}, {rx, kHouseRidge - 6.0f, 0.0f},
                   {-rx, kHouseRidge - 6.0f, 0.0f}, kRoofRed, false, {0.0f, -1.0f, -side});
        const qzVector3 centre{0.0f, 0.5f * (kHouseWall - drop + kHouseRidge), side * 0.5f * rz};
        builder.Node(side < 0.0f ? u"Roof_Back" : u"Roof_Front", slope, centre,
                     u"Mass 400\nForceScale 1200000\nTorqueScale 200000000\n");
    }
    Piece glass;
    AddHouseFront(glass, 1.0f);
    builder.Node(u"NOCOL_FrontPanes", glass, {0.0f, 60.0f, z + 1.0f}, u"Mass 20\n");
    return builder.Finish();
}

std::vector<uint32_t> DemoAdImage(int which) {
    switch (which % 3) {
        case 0:
            return Poster("TURBO", 0xFFE8671Cu, 0xFF1E1E1Eu, 0xFFFFFFFFu);
        case 1:
            return Poster("FIZZ COLA", 0xFFC8202Eu, 0xFFF4F4F0u, 0xFFFFE9A0u);
        default:
            return Poster("ZOOM TYRES", 0xFF1D3A78u, 0xFFF2C81Eu, 0xFFF2C81Eu);
    }
}

bool WriteDemoPropFiles(const std::string& dataFolder, std::string& failed) {
    const std::filesystem::path data(dataFolder);
    std::error_code error;
    std::filesystem::create_directories(data / "Models" / "Damage", error);
    std::filesystem::create_directories(data / "Textures", error);
    for (int i = 0; i < 3; ++i) {
        const std::filesystem::path path =
            data / "Textures" / ("Ad" + std::to_string(i + 1) + ".png");
        if (!WriteFileBytes(path.string(), qz::platform::EncodePngBytes(
                                               DemoAdImage(i), kDemoAdWidth, kDemoAdHeight))) {
            failed = path.string();
            return false;
        }
    }
    if (!MakeDemoHouseDamageModel().WriteFile(u"Models\\Damage\\House.QZM")) {
        failed = (data / "Models" / "Damage" / "House.QZM").string();
        return false;
    }
    if (!MakeDemoCoinBitModel().WriteFile(u"Models\\CoinBit.QZM")) {
        failed = (data / "Models" / "CoinBit.QZM").string();
        return false;
    }
    if (!MakeDemoCoinBurstModel().WriteFile(u"Models\\CoinBurst.QZM")) {
        failed = (data / "Models" / "CoinBurst.QZM").string();
        return false;
    }
    if (!MakeDemoScrapModel().WriteFile(u"Models\\Scrap.QZM")) {
        failed = (data / "Models" / "Scrap.QZM").string();
        return false;
    }
    if (!MakeDemoBulletModel().WriteFile(u"Models\\Bullet.QZM")) {
        failed = (data / "Models" / "Bullet.QZM").string();
        return false;
    }
    if (!MakeDemoRocketModel().WriteFile(u"Models\\Rocket.QZM")) {
        failed = (data / "Models" / "Rocket.QZM").string();
        return false;
    }
    if (!MakeDemoBombModel().WriteFile(u"Models\\Bomb.QZM") ||
        !MakeDemoMineModel().WriteFile(u"Models\\Mine.QZM")) {
        failed = (data / "Models" / "Bomb.QZM, Mine.QZM").string();
        return false;
    }
    if (!MakeDemoMarkerModel().WriteFile(u"Models\\Marker.QZM")) {
        failed = (data / "Models" / "Marker.QZM").string();
        return false;
    }
    if (!MakeDemoCheckpointModel().WriteFile(u"Checkpoint.QZM")) {
        failed = (data / "Checkpoint.QZM").string();
        return false;
    }
    if (!MakeDemoSaucerModel().WriteFile(u"Models\\SpecialUfo.QZM")) {
        failed = (data / "Models" / "SpecialUfo.QZM").string();
        return false;
    }
    return true;
}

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

    // A line of gold coins on the inside verge of the main straight after the crates, just off
    // the road: a car that drives through one makes it burst into sparkles with a chime
    // ("FX\Coin.xml"); it comes back 20 seconds later with a glimmer ("FX\Coin_Appear.xml").
    // They stand still too.
    for (int i = 0; i < 5; ++i) {
        Piece coin;
        coin.Box({-2.0f, 8.0f, -12.0f}, {2.0f, 32.0f, 12.0f}, kCoinGold, true, kCoinGold);
        const TrackPoint p = DemoTrackPoint(700.0f + 40.0f * static_cast<float>(i));
        const float across = kKerbEdge + 50.0f;
        builder.Add("Coin" + std::to_string(i),
                    "ENTITY qzBonus\r\nType 3\r\nAmount 1\r\nRespawnTime 20\r\n", coin, material,
                    Beside(p, across), FacingRoad(p, across));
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

    // A house on the inside at the end of the main straight, its front to the road; it
    // collapses into "Models\Damage\House.QZM".
    const TrackPoint houseAt = DemoTrackPoint(kDemoHouseDistance);
    const float houseAcross = kKerbEdge + kVerge + kHouseHalfZ + 10.0f;
    Piece house;
    house.Box({-kHouseHalfX, kGroundHeight, -kHouseHalfZ}, {kHouseHalfX, kHouseWall, kHouseHalfZ},
              kWallCream, true, kWallCream);
    AddRoof(house, true);
    AddHouseFront(house, 0.5f);
    builder.Add("House", "HP 120\r\nDMG House*.QZM\r\n", house, material,
                Beside(houseAt, houseAcross), FacingRoad(houseAt, houseAcross));

    // A brick chimney stack behind the house, smoking: its animation starts a four-second
    // plume of smoke at its top every four seconds.
    Piece stack;
    stack.Box({-30.0f, kGroundHeight, -30.0f}, {30.0f, 480.0f, 30.0f}, kBrick, true, kSoot);
    stack.Box({-35.0f, 460.0f, -35.0f}, {35.0f, 472.0f, 35.0f}, kBrick, false, kBrick);
    builder.Add("ChimneyStack",
                "Animated 1\r\nR0 SpawnEffect FX\\ChimneySmoke.xml 0 484 0\r\nR1 Wait 4\r\n", stack,
                material, Beside(houseAt, houseAcross + 240.0f),
                FacingRoad(houseAt, houseAcross + 240.0f));

    // A tree beside it.
    Piece tree;
    tree.Prism({0.0f, kGroundHeight, 0.0f}, 9.0f, 70.0f, 8, kBark, kBark);
    tree.Prism({0.0f, 55.0f, 0.0f}, 48.0f, 50.0f, 8, kLeaves, kLeaves);
    tree.Prism({0.0f, 105.0f, 0.0f}, 34.0f, 45.0f, 8, kLeaves, kLeaves);
    tree.Prism({0.0f, 150.0f, 0.0f}, 18.0f, 40.0f, 8, kLeavesTop, kLeavesTop);
    const TrackPoint treeAt = DemoTrackPoint(kDemoHouseDistance + 260.0f);
    builder.Add("Tree", "ENTITY qzTree\r\nHP 20\r\n", tree, material,
                Beside(treeAt, kKerbEdge + kVerge + 60.0f));

    // An advertising board on two legs across the road from the house, turned a little
    // towards the cars coming down the straight. Its frame collides; its face shows one of
    // the posters "Textures\Ad*.png", picked when the level loads (the board is given the
    // name without its folder, which the texture folders find).
    const TrackPoint boardAt = DemoTrackPoint(kDemoHouseDistance + 150.0f);
    const float boardAcross = -(kKerbEdge + 110.0f);
    const qzVector3 towardsRoad = boardAt.inside;
    const qzQuaternion boardTurn =
        Facing(Vector3Normalized(towardsRoad * 0.7f - boardAt.forward * 0.7f));
    constexpr float kBoardHalf = 130.0f;
    constexpr float kBoardLow = 40.0f;
    constexpr float kBoardHigh = kBoardLow + 2.0f * kBoardHalf * kDemoAdHeight / kDemoAdWidth;
    Piece frame;
    frame.Box({-kBoardHalf - 6.0f, kBoardLow - 6.0f, -4.0f},
              {kBoardHalf + 6.0f, kBoardHigh + 6.0f, 4.0f}, kBoardFrame, true, kBoardFrame);
    for (float x : {-0.6f * kBoardHalf, 0.6f * kBoardHalf}) {
        frame.Box({x - 5.0f, kGroundHeight, -3.0f}, {x + 5.0f, kBoardLow - 6.0f, 3.0f}, kBoardFrame,
                  true, kBoardFrame);
    }
    builder.Add("AdBoardFrame", "", frame, material, Beside(boardAt, boardAcross), boardTurn);
    Piece face;
    // Seen from the front (+z), the poster's left edge is at +x.
    face.PictureQuad({kBoardHalf, kBoardHigh, 4.5f}, {-kBoardHalf, kBoardHigh, 4.5f},
                     {-kBoardHalf, kBoardLow, 4.5f}, {kBoardHalf, kBoardLow, 4.5f}, kBoardFace,
                     {0.0f, 0.0f, 1.0f});
    builder.Add("AdBoard", "ENTITY qzFenuObject\r\nAdID 1\r\nDefault Textures\\Ad*.png\r\n", face,
                builder.Material("World\\Ad.QZS", "Default"), Beside(boardAt, boardAcross),
                boardTurn);
}

DamageModelBuilder::DamageModelBuilder(const char16_t* path) : model_(path) {
    qzModelVertexGroup group;
    group.elements = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
                      {0, 12, kDeclFloat3, 0, kDeclUsageNormal, 0},
                      {0, 24, kDeclColour, 0, kDeclUsageColour, 0}};
    group.streams.resize(1);
    model_.vertexGroups.push_back(std::move(group));
    qzModelMaterial material;
    material.effectName = kDemoDamageModelEffect;
    model_.materials.push_back(std::move(material));
}

void DamageModelBuilder::Node(const char16_t* name, const demo_world::Piece& piece,
                              const qzVector3& at, const char16_t* properties) {
    AddNode(name, piece, at, at, properties);
}

void DamageModelBuilder::PlacedNode(const char16_t* name, const demo_world::Piece& piece,
                                    const qzVector3& position, const char16_t* properties) {
    AddNode(name, piece, qzVector3{}, position, properties);
}

void DamageModelBuilder::AddNode(const char16_t* name, const demo_world::Piece& piece,
                                 const qzVector3& shift, const qzVector3& position,
                                 const char16_t* properties) {
    qzModelVertexGroup& group = model_.vertexGroups[0];
    qzModelBatch batch;
    batch.indexStart = static_cast<uint32_t>(group.indices.size());
    batch.vertexStart = group.VertexCount();
    for (uint32_t index : piece.indices) {
        const demo_world::Vertex& v = piece.vertices[index];
        const qzVector3 p = v.position - shift;
        group.indices.push_back(group.VertexCount());
        group.streams[0].vertices.push_back({{p.x, p.y, p.z, v.normal.x, v.normal.y, v.normal.z,
                                              std::bit_cast<float>(v.colour), 0.0f}});
    }
    batch.indexCount = static_cast<uint32_t>(piece.indices.size());
    batch.vertexCount = batch.indexCount;
    model_.parts.emplace_back();
    model_.parts.back().batches.push_back(batch);
    qzModelNode node;
    node.name = name;
    node.properties = properties;
    node.part = static_cast<int32_t>(model_.parts.size() - 1);
    node.position = position;
    model_.nodes.push_back(std::move(node));
}

qzModelFile DamageModelBuilder::Finish() {
    model_.MergeVertexGroups();
    return std::move(model_);
}
