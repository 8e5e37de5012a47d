/*
 * Builds the demo's bomber and two boats from simple solids and writes them to the data folder
 * with their engine sounds, property texts and camera placements. Shapes are given in metres with
 * the nose or bow towards -z, and the helpers multiply by kM on the way into a Piece; the finished
 * pieces become named nodes of a model. Both boats go through BoatModel and differ only in their
 * lines and colours. WriteDemoPlaneFiles makes the folders first, then writes models, sounds and
 * the files of DemoPlaneShipFiles, and stops at the first failure.
 */
#include "tools/demo_planes.h"

#include "tools/demo_props.h"
#include "tools/demo_world_builder.h"
#include "tools/sound_writers.h"
#include "vehicles/types/cam_mode.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <string_view>

namespace {

using demo_world::Piece;

constexpr int kRate = 22050;
constexpr float kTwoPi = 6.2831853f;
constexpr float kM = 20.0f;  // units a metre
// Colours are packed with alpha in the top byte, then red, green and blue; all of these are
// opaque.
constexpr uint32_t kSand = 0xFFC8B07Au;
constexpr uint32_t kSandDark = 0xFFA48E5Cu;
constexpr uint32_t kGreen = 0xFF4A5E34u;
constexpr uint32_t kGreenDark = 0xFF34452Au;
constexpr uint32_t kGlass = 0xFF2E3E52u;
constexpr uint32_t kBlack = 0xFF1A1A1Au;
constexpr uint32_t kRed = 0xFFB02A22u;
constexpr uint32_t kGrey = 0xFF6E747Au;
constexpr uint32_t kGreyDark = 0xFF4C5156u;
constexpr uint32_t kWhite = 0xFFE6E6E0u;
constexpr uint32_t kNavy = 0xFF2C4C7Eu;
constexpr uint32_t kNavyDark = 0xFF1E3558u;

// A box given in metres.
void BoxM(Piece& piece, qzVector3 low, qzVector3 high, uint32_t colour, uint32_t top) {
    piece.Box(low * kM, high * kM, colour, false, top);
}

// A flat plate in metres: a wing or tail surface of some thickness, its outline a quad in the
// x-z plane (corners round it) at height y.
void Plate(Piece& piece, const qzVector3 (&outline)[4], float thickness, uint32_t colour,
           uint32_t under) {
    qzVector3 top[4];
    qzVector3 bottom[4];
    for (int i = 0; i < 4; ++i) {
        // Half the thickness goes to each side, so the outline's height is the middle of the
        // plate.
        top[i] = outline[i] * kM + qzVector3{0.0f, thickness * kM * 0.5f, 0.0f};
        bottom[i] = outline[i] * kM - qzVector3{0.0f, thickness * kM * 0.5f, 0.0f};
    }
    piece.Quad(top[0], top[1], top[2], top[3], colour, false, {0.0f, 1.0f, 0.0f});
    piece.Quad(bottom[0], bottom[1], bottom[2], bottom[3], under, false, {0.0f, -1.0f, 0.0f});
    // The middle of one diagonal stands for the middle of the plate. Each rim face is given the
    // direction from there to its own edge, which points outwards as long as the outline is convex
    // and goes round in order. Both points lie in the top plane, so these directions are level.
    qzVector3 centre = (top[0] + top[2]) * 0.5f;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const qzVector3 mid = (top[i] + top[j]) * 0.5f;
        piece.Quad(top[i], top[j], bottom[j], bottom[i], under, false, mid - centre);
    }
}

// A fin standing up from the fuselage: an outline in the y-z plane, thin in x.
void Fin(Piece& piece, const qzVector3 (&outline)[4], float thickness, uint32_t colour) {
    qzVector3 left[4];
    qzVector3 right[4];
    for (int i = 0; i < 4; ++i) {
        left[i] = outline[i] * kM - qzVector3{thickness * kM * 0.5f, 0.0f, 0.0f};
        right[i] = outline[i] * kM + qzVector3{thickness * kM * 0.5f, 0.0f, 0.0f};
    }
    piece.Quad(left[0], left[1], left[2], left[3], colour, false, {-1.0f, 0.0f, 0.0f});
    piece.Quad(right[0], right[1], right[2], right[3], colour, false, {1.0f, 0.0f, 0.0f});
    const qzVector3 centre = (left[0] + right[2]) * 0.5f;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        piece.Quad(left[i], left[j], right[j], right[i], colour, false,
                   (left[i] + left[j]) * 0.5f - centre);
    }
}

// A round body along z (metres): `sides` faces from z0 (radius r0) to z1 (radius r1), its axis
// at height y, capped at both ends.
void Tube(Piece& piece, float y, float z0, float r0, float z1, float r1, int sides, uint32_t colour,
          uint32_t cap) {
    const qzVector3 axis0{0.0f, y * kM, z0 * kM};
    const qzVector3 axis1{0.0f, y * kM, z1 * kM};
    for (int i = 0; i < sides; ++i) {
        const float a0 = kTwoPi * static_cast<float>(i) / static_cast<float>(sides);
        const float a1 = kTwoPi * static_cast<float>(i + 1) / static_cast<float>(sides);
        const qzVector3 d0{std::cos(a0), std::sin(a0), 0.0f};
        const qzVector3 d1{std::cos(a1), std::sin(a1), 0.0f};
        // Faces that look down take the cap colour, which gives the body a darker belly. With 10
        // sides the sum is 1.9 times the sine of the face's middle angle: the face at 198 degrees
        // gives -0.59 and is dark, the one at 162 gives 0.59 and is not, so the lower five are
        // dark.
        const uint32_t shade = d0.y + d1.y < -0.5f ? cap : colour;
        piece.Quad(axis0 + d0 * (r0 * kM), axis0 + d1 * (r0 * kM), axis1 + d1 * (r1 * kM),
                   axis1 + d0 * (r1 * kM), shade, false, (d0 + d1) * 0.5f);
        // Each end is closed by a fan of triangles round the axis, facing away from the other end.
        // The two ends must therefore lie at different z, or the direction would be zero.
        piece.Triangle(axis0, axis0 + d0 * (r0 * kM), axis0 + d1 * (r0 * kM), cap, false,
                       axis0 - axis1);
        piece.Triangle(axis1, axis1 + d0 * (r1 * kM), axis1 + d1 * (r1 * kM), cap, false,
                       axis1 - axis0);
    }
}

// A disc facing along z (metres) at the point: a propeller turning too fast to see.
void Disc(Piece& piece, const qzVector3& centre, float radius, uint32_t colour) {
    constexpr int kSides = 12;
    const qzVector3 c = centre * kM;
    for (int i = 0; i < kSides; ++i) {
        const float a0 = kTwoPi * static_cast<float>(i) / kSides;
        const float a1 = kTwoPi * static_cast<float>(i + 1) / kSides;
        const qzVector3 p0 = c + qzVector3{std::cos(a0), std::sin(a0), 0.0f} * (radius * kM);
        const qzVector3 p1 = c + qzVector3{std::cos(a1), std::sin(a1), 0.0f} * (radius * kM);
        // Each triangle is added twice with opposite directions, so the disc has a face towards
        // the front and one towards the back.
        piece.Triangle(c, p0, p1, colour, false, {0.0f, 0.0f, -1.0f});
        piece.Triangle(c, p0, p1, colour, false, {0.0f, 0.0f, 1.0f});
    }
}

// Copies the characters alone, without a terminating zero.
std::vector<uint8_t> Text(std::string_view text) {
    return {text.begin(), text.end()};
}

// A camera placement in metres.
std::vector<uint8_t> Camera(qzVector3 position, qzVector3 target) {
    qzCamMode camera;
    camera.Position = position * kM;
    camera.Target = target * kM;
    return CameraViewBytes(camera, false);
}

// A boat's lines in metres, the bow toward -z and the waterline at 0: a box hull from the bow's
// root to the stern with a wedge to a point at the bow, a white wheelhouse with a band of glass
// and a mast on it.
struct BoatLines {
    float halfBeam = 0.0f;
    float bottom = 0.0f;  // the hull's underside
    float deck = 0.0f;
    float bowZ = 0.0f;  // where the wedge of the bow begins
    float sternZ = 0.0f;
    qzVector3 tip;   // the stem's top
    qzVector3 keel;  // the stem's foot
    qzVector3 houseLow, houseHigh;
    qzVector3 glassLow, glassHigh;
    qzVector3 mastLow, mastHigh;
};

// The hull is the "HULL_Boat" node, the wheelhouse the "Wheelhouse" node.
qzModelFile BoatModel(const char16_t* path, const BoatLines& lines, uint32_t hullColour,
                      uint32_t hullDark) {
    Piece hull;
    BoxM(hull, {-lines.halfBeam, lines.bottom, lines.bowZ},
         {lines.halfBeam, lines.deck, lines.sternZ}, hullColour, hullDark);
    // The four corners of the hull's front end: a and b at the deck, left and right, c and d below
    // them in the opposite order. The wedge uses the same corners as the box, so no gap opens
    // where they meet.
    const qzVector3 a = qzVector3{-lines.halfBeam, lines.deck, lines.bowZ} * kM;
    const qzVector3 b = qzVector3{lines.halfBeam, lines.deck, lines.bowZ} * kM;
    const qzVector3 c = qzVector3{lines.halfBeam, lines.bottom, lines.bowZ} * kM;
    const qzVector3 d = qzVector3{-lines.halfBeam, lines.bottom, lines.bowZ} * kM;
    const qzVector3 tip = lines.tip * kM;
    const qzVector3 keel = lines.keel * kM;
    hull.Triangle(a, b, tip, hullDark, false, {0.0f, 1.0f, 0.0f});
    // The sides of the bow face outwards and a little forward. The left one lists its corners in
    // mirrored order, so each side is given its own direction.
    hull.Quad(b, c, keel, tip, hullColour, false, {1.0f, 0.0f, -0.5f});
    hull.Quad(a, d, keel, tip, hullColour, false, {-1.0f, 0.0f, -0.5f});
    hull.Triangle(c, d, keel, hullDark, false, {0.0f, -1.0f, 0.0f});
    Piece house;
    BoxM(house, lines.houseLow, lines.houseHigh, kWhite, kGreyDark);
    BoxM(house, lines.glassLow, lines.glassHigh, kGlass, kGlass);
    BoxM(house, lines.mastLow, lines.mastHigh, kGreyDark, kRed);
    DamageModelBuilder model(path);
    model.Node(u"HULL_Boat", hull);
    model.Node(u"Wheelhouse", house);
    return model.Finish();
}

}  // namespace

qzModelFile MakeDemoBomberModel() {
    // The fuselage: nose glazing at -z, a tapering tail toward +z.
    Piece fuselage;
    // Neighbouring sections share their radius where they meet, 1.2 at z = -5.5 and at z = 2. The
    // tail section's axis lies 0.2 higher, which lifts the slimmer end above the centre line.
    Tube(fuselage, 0.0f, -7.0f, 0.9f, -5.5f, 1.2f, 10, kGlass, kGlass);
    Tube(fuselage, 0.0f, -5.5f, 1.2f, 2.0f, 1.2f, 10, kSand, kSandDark);
    Tube(fuselage, 0.2f, 2.0f, 1.2f, 8.0f, 0.45f, 10, kSand, kSandDark);
    BoxM(fuselage, {-0.6f, 1.0f, -4.8f}, {0.6f, 1.5f, -3.0f}, kGlass, kGlass);  // cockpit

    Piece wings;
    const qzVector3 wing[4] = {
        {-10.0f, 0.1f, -1.8f}, {10.0f, 0.1f, -1.8f}, {10.0f, 0.1f, 0.2f}, {-10.0f, 0.1f, 0.6f}};
    Plate(wings, wing, 0.3f, kGreen, kGreenDark);
    // Mirrors the tip, the nacelle and the propeller to both wings.
    for (float side : {-1.0f, 1.0f}) {
        // Red tips to read the roll by, and an engine nacelle with its propeller.
        const qzVector3 tip[4] = {{side * 9.2f, 0.1f, -1.8f},
                                  {side * 10.05f, 0.1f, -1.8f},
                                  {side * 10.05f, 0.1f, 0.35f},
                                  {side * 9.2f, 0.1f, 0.35f}};
        // The tip is 0.34 thick against the wing's 0.3, so its red lies 0.02 m above and below the
        // green instead of in the same plane.
        Plate(wings, tip, 0.34f, kRed, kRed);
        // The half width is added after mirroring, so low stays below high on both sides: -4.55 to
        // -3.45 on the left, 3.45 to 4.55 on the right.
        BoxM(wings, {side * 4.0f - 0.55f, -0.5f, -3.4f}, {side * 4.0f + 0.55f, 0.5f, 0.8f}, kSand,
             kSandDark);
        // Stands 0.05 m ahead of the nacelle's front at -3.4.
        Disc(wings, {side * 4.0f, 0.0f, -3.45f}, 1.7f, kBlack);
    }
    Piece tail;
    const qzVector3 tailplane[4] = {
        {-3.6f, 0.4f, 6.4f}, {3.6f, 0.4f, 6.4f}, {3.6f, 0.4f, 7.8f}, {-3.6f, 0.4f, 8.0f}};
    Plate(tail, tailplane, 0.2f, kGreen, kGreenDark);
    const qzVector3 fin[4] = {
        {0.0f, 0.5f, 5.8f}, {0.0f, 3.2f, 7.4f}, {0.0f, 3.2f, 8.2f}, {0.0f, 0.5f, 8.2f}};
    Fin(tail, fin, 0.2f, kGreen);

    // The bomb bay: a dark hatch under the belly with the launcher's turret at its centre.
    Piece bay;
    // Modelled round its own origin because PlacedNode moves it into place. Its top is at 0, so
    // from the node's height of -1.2 the hatch hangs down to -1.35.
    BoxM(bay, {-0.5f, -0.15f, -0.8f}, {0.5f, 0.0f, 0.8f}, kBlack, kBlack);

    // A gun under the nose glazing: a short mount and a barrel along -z, which the turret turns
    // toward what the bomber attacks and fires in its attack passes.
    Piece gun;
    BoxM(gun, {-0.2f, -0.2f, -0.2f}, {0.2f, 0.2f, 0.3f}, kGreyDark, kGreyDark);
    BoxM(gun, {-0.06f, -0.06f, -1.2f}, {0.06f, 0.06f, -0.2f}, kBlack, kBlack);

    DamageModelBuilder model(u"Planes\\Bomber\\Body.QZM");
    model.Node(u"HULL_Fuselage", fuselage);
    model.Node(u"Wings", wings);
    model.Node(u"Tail", tail);
    model.PlacedNode(u"TURRET_BOMBS", bay, qzVector3{0.0f, -1.2f, -1.0f} * kM,
                     u"ENTITY qzTurret\r\nWEAPON qzBombLauncher\r\nWEAPONID 8\r\n");
    // At z = -5.8 the nose has a radius of 0.9 + 0.3 * 1.2 / 1.5 = 1.14, and the mount's top comes
    // to -1.1 + 0.2 = -0.9, so the mount is sunk into the nose and leaves no gap. The properties
    // are text with one entry on each line; this turret has limits on its angles and their speed,
    // which the bomb turret's text does not set.
    model.PlacedNode(u"TURRET_GUN", gun, qzVector3{0.0f, -1.1f, -5.8f} * kM,
                     u"ENTITY qzTurret\r\nWEAPON qzChaingun\r\nWEAPONID 1\r\nLIMITX 30\r\n"
                     u"LIMITY 30\r\nVELLIMITX 90\r\nVELLIMITY 90\r\n");
    return model.Finish();
}

// A hull of 20 m with a 4 m bow before it, 24 m from z = -12 to 12.
qzModelFile MakeDemoPatrolBoatModel() {
    BoatLines lines;
    lines.halfBeam = 2.2f;
    lines.bottom = -1.2f;
    lines.deck = 0.8f;
    lines.bowZ = -8.0f;
    lines.sternZ = 12.0f;
    lines.tip = {0.0f, 0.9f, -12.0f};
    lines.keel = {0.0f, -1.0f, -10.5f};
    lines.houseLow = {-1.5f, 0.8f, -1.0f};
    lines.houseHigh = {1.5f, 3.2f, 4.0f};
    // The glass stands out 0.02 m at the sides and the front but ends at z = 3, inside the house,
    // so the rear wall stays white.
    lines.glassLow = {-1.52f, 2.2f, -1.02f};
    lines.glassHigh = {1.52f, 2.8f, 3.0f};
    lines.mastLow = {-0.15f, 3.2f, 1.0f};
    lines.mastHigh = {0.15f, 6.0f, 1.3f};
    return BoatModel(u"Ships\\Patrol\\Body.QZM", lines, kGrey, kGreyDark);
}

// The same build at 7 m, from z = -3.5 to 3.5, with the glass again 0.02 m proud of the house at
// the sides and front.
qzModelFile MakeDemoLaunchModel() {
    BoatLines lines;
    lines.halfBeam = 1.2f;
    lines.bottom = -0.6f;
    lines.deck = 0.5f;
    lines.bowZ = -2.0f;
    lines.sternZ = 3.5f;
    lines.tip = {0.0f, 0.6f, -3.5f};
    lines.keel = {0.0f, -0.5f, -3.0f};
    lines.houseLow = {-0.8f, 0.5f, -0.8f};
    lines.houseHigh = {0.8f, 1.7f, 1.2f};
    lines.glassLow = {-0.82f, 1.1f, -0.82f};
    lines.glassHigh = {0.82f, 1.5f, 0.6f};
    lines.mastLow = {-0.06f, 1.7f, 0.3f};
    lines.mastHigh = {0.06f, 2.8f, 0.42f};
    return BoatModel(u"Ships\\Launch\\Body.QZM", lines, kNavy, kNavyDark);
}

std::vector<int16_t> MakePropellerDrone() {
    // Two engines a little out of tune: harmonics of 54 and 56 Hz with a blade beat, whole cycles
    // in one second so that the loop has no seam.
    const int count = kRate;
    Noise noise{1234u};
    std::vector<float> wave(static_cast<size_t>(count));
    float low = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / kRate;
        // A one-pole low-pass: each sample moves a twentieth of the way to the new noise value,
        // which leaves a soft rumble of air.
        low += 0.05f * (noise.Next() - low);
        float tone = 0.0f;
        // The two engines drift in and out of step 56 - 54 = 2 times a second. The three harmonics
        // of one add up to 0.4 at most, so both together stay within 0.8.
        for (float base : {54.0f, 56.0f}) {
            tone += 0.22f * std::sin(kTwoPi * base * t) + 0.12f * std::sin(kTwoPi * 2 * base * t) +
                    0.06f * std::sin(kTwoPi * 3 * base * t);
        }
        // Swings between 0.6 and 1.0 twice a second, again a whole number of cycles in the loop.
        const float beat = 0.8f + 0.2f * std::sin(kTwoPi * 2.0f * t);
        wave[static_cast<size_t>(i)] = beat * tone + 0.6f * low;
    }
    return ToSamples(wave);
}

// One second of a slow engine. The tones at 36 and 72 Hz are multiples of the 12 Hz knock, so they
// meet each knock at the same phase, and all of them fit the second in whole cycles.
std::vector<int16_t> MakeDieselRumble() {
    const int count = kRate;
    Noise noise{4321u};
    std::vector<float> wave(static_cast<size_t>(count));
    float low = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(i) / kRate;
        // A smaller step than the drone's 0.05 makes the noise deeper but also weaker, hence the
        // larger factor of 1.5 in the mix.
        low += 0.02f * (noise.Next() - low);
        // The sixth power narrows the cosine to a short thump: 1 at its peak, but only 0.016 a
        // quarter of a cycle later. It gates the 72 Hz tone, while the 36 Hz tone runs on
        // steadily.
        const float knock = std::pow(0.5f + 0.5f * std::cos(kTwoPi * 12.0f * t), 6.0f);
        wave[static_cast<size_t>(i)] = 0.35f * std::sin(kTwoPi * 36.0f * t) +
                                       0.5f * knock * std::sin(kTwoPi * 72.0f * t) + 1.5f * low;
    }
    return ToSamples(wave);
}

// Holds just the texts and cameras, as paths relative to the data folder; the models and engine
// sounds are added by WriteDemoPlaneFiles. Each type gets four cameras: far behind, closer behind,
// from the side, and from high above. Behind is +z, since the nose points to -z, and the distances
// follow the size: camera 1 stands 40 m behind the bomber but 16 m behind the launch.
std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoPlaneShipFiles() {
    return {
        {"Planes/Bomber/Properties.XML",
         Text("<?xml version=\"1.0\"?>\r\n"
              "<Plane AttackMode=\"Bomber\" Speed=\"0.4\" UpDown=\"0.6\" LeftRight=\"0.5\" "
              "RollSpeed=\"1.2\" RetargetTimer=\"6\" TrailSize=\"2\" TrailAlpha=\"0.8\" "
              "HUDColorR=\"230\" HUDColorG=\"170\" HUDColorB=\"60\" HUDColorA=\"255\" "
              "HUDRadar=\"Checkpoint.QZT\"/>\r\n")},
        {"Planes/Bomber/1.CAM", Camera({0.0f, 8.0f, 40.0f}, {0.0f, 1.0f, 0.0f})},
        {"Planes/Bomber/2.CAM", Camera({0.0f, 4.0f, 22.0f}, {0.0f, 1.0f, -4.0f})},
        {"Planes/Bomber/3.CAM", Camera({30.0f, 3.0f, 0.0f}, {0.0f, 0.0f, 0.0f})},
        {"Planes/Bomber/4.CAM", Camera({0.0f, 45.0f, 8.0f}, {0.0f, 0.0f, 0.0f})},
        {"Ships/Patrol/Properties.XML",
         Text("<?xml version=\"1.0\"?>\r\n"
              "<Ship Speed=\"0.2\" Steer=\"0.4\" TrailSize=\"3\" ExplodeWhileSinking=\"0.5\" "
              "SinkRotSpeed=\"0.3\" TargetCenter=\"1\" HUDColorR=\"200\" HUDColorG=\"200\" "
              "HUDColorB=\"220\" HUDColorA=\"255\" HUDRadar=\"Checkpoint.QZT\"/>\r\n")},
        {"Ships/Patrol/1.CAM", Camera({0.0f, 10.0f, 45.0f}, {0.0f, 2.0f, 0.0f})},
        {"Ships/Patrol/2.CAM", Camera({0.0f, 5.0f, 25.0f}, {0.0f, 2.0f, -5.0f})},
        {"Ships/Patrol/3.CAM", Camera({35.0f, 4.0f, 0.0f}, {0.0f, 1.0f, 0.0f})},
        {"Ships/Patrol/4.CAM", Camera({0.0f, 50.0f, 10.0f}, {0.0f, 0.0f, 0.0f})},
        {"Ships/Launch/Properties.XML",
         Text("<?xml version=\"1.0\"?>\r\n"
              "<Ship Speed=\"0.4\" Steer=\"3\" TrailSize=\"1\" ExplodeWhileSinking=\"40\" "
              "SinkRotSpeed=\"0.2\" TargetCenter=\"10\" HUDColorR=\"60\" HUDColorG=\"110\" "
              "HUDColorB=\"200\" HUDColorA=\"255\" HUDRadar=\"Checkpoint.QZT\"/>\r\n")},
        {"Ships/Launch/1.CAM", Camera({0.0f, 4.0f, 16.0f}, {0.0f, 1.0f, 0.0f})},
        {"Ships/Launch/2.CAM", Camera({0.0f, 2.5f, 9.0f}, {0.0f, 1.0f, -2.0f})},
        {"Ships/Launch/3.CAM", Camera({12.0f, 2.0f, 0.0f}, {0.0f, 0.5f, 0.0f})},
        {"Ships/Launch/4.CAM", Camera({0.0f, 20.0f, 4.0f}, {0.0f, 0.0f, 0.0f})},
    };
}

// On failure `failed` gets the path under dataFolder and the files already written stay. On
// success it is left untouched.
bool WriteDemoPlaneFiles(const std::string& dataFolder, std::string& failed) {
    const std::filesystem::path data = dataFolder;
    std::error_code error;
    // The folders come first because the writes below need them. The error code keeps a failure
    // from throwing and is not read here.
    std::filesystem::create_directories(data / "Planes" / "Bomber", error);
    std::filesystem::create_directories(data / "Ships" / "Patrol", error);
    std::filesystem::create_directories(data / "Ships" / "Launch", error);
    // WriteFile is given the same relative path the model was built with; dataFolder is joined
    // only for the message in `failed`.
    if (!MakeDemoBomberModel().WriteFile(u"Planes\\Bomber\\Body.QZM")) {
        failed = (data / "Planes" / "Bomber" / "Body.QZM").string();
        return false;
    }
    if (!MakeDemoPatrolBoatModel().WriteFile(u"Ships\\Patrol\\Body.QZM")) {
        failed = (data / "Ships" / "Patrol" / "Body.QZM").string();
        return false;
    }
    if (!MakeDemoLaunchModel().WriteFile(u"Ships\\Launch\\Body.QZM")) {
        failed = (data / "Ships" / "Launch" / "Body.QZM").string();
        return false;
    }
    const std::vector<std::pair<std::string, std::vector<int16_t>>> sounds = {
        {"Planes/Bomber/Engine.WAV", MakePropellerDrone()},
        {"Ships/Patrol/Engine.WAV", MakeDieselRumble()},
        {"Ships/Launch/Engine.WAV", MakeDieselRumble()},
    };
    for (const auto& [name, samples] : sounds) {
        const std::filesystem::path path = data / name;
        // The rate has to be the one the samples were made at, or the pitch and the one-second
        // length would change.
        if (!WriteFileBytes(path.string(), EncodeWav(samples, kRate, 1))) {
            failed = path.string();
            return false;
        }
    }
    for (const auto& [name, bytes] : DemoPlaneShipFiles()) {
        const std::filesystem::path path = data / name;
        if (!WriteFileBytes(path.string(), bytes)) {
            failed = path.string();
            return false;
        }
    }
    return true;
}
