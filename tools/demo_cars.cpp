#include "tools/demo_cars.h"

#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "model/mesh/mesh.h"
#include "tools/demo_menu_images.h"
#include "tools/sound_writers.h"
#include "vehicles/types/car_setup.h"
#include "vehicles/types/car_type.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;
// The shapes below are measured in metres; the world has 20 units to the metre.
constexpr float kUnitsPerMetre = 20.0f;
constexpr const char16_t* kEffect = u"Shaders\\Car\\Car.QZS";

// Colours as the device's vertex colour takes them: 0xAARRGGBB.
struct Palette {
    uint32_t paint;
    uint32_t trim;
    uint32_t glass;
    uint32_t chrome;
    uint32_t inside;
};
constexpr uint32_t kTyre = 0xFF1B1B1Du;
constexpr uint32_t kHub = 0xFFC3C7CCu;
constexpr uint32_t kHeadlamp = 0xFFFFF3D2u;
constexpr uint32_t kTailLamp = 0xFFFF3B2Fu;
constexpr uint32_t kFlame = 0xFFFF9A1Fu;
constexpr uint32_t kMineHatch = 0xFFF2C81Eu;
constexpr uint32_t kMuzzleFlash = 0xFFFFB040u;

// Flat-shaded coloured triangles in one vertex group: position, normal, colour (a 32-byte record
// whose last four bytes are unused). Each triangle is turned to face the way its outward
// direction says, as the other demo meshes are. Positions are given in metres and written in
// world units.
class CarBuilder {
public:
    explicit CarBuilder(const qzSharedString& path) : model_(path) {
        qzModelVertexGroup group;
        group.elements = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
                          {0, 12, kDeclFloat3, 0, kDeclUsageNormal, 0},
                          {0, 24, kDeclColour, 0, kDeclUsageColour, 0}};
        group.streams.resize(1);
        model_.vertexGroups.push_back(std::move(group));
        qzModelMaterial material;
        material.effectName = kEffect;
        model_.materials.push_back(std::move(material));
    }

    // Starts a part drawn in one batch; returns its index.
    uint32_t Part() {
        model_.parts.emplace_back();
        qzModelBatch batch;
        batch.indexStart = static_cast<uint32_t>(Group().indices.size());
        batch.vertexStart = Group().VertexCount();
        model_.parts.back().batches.push_back(batch);
        return static_cast<uint32_t>(model_.parts.size() - 1);
    }

    void Triangle(qzVector3 a, qzVector3 b, qzVector3 c, const qzVector3& outward,
                  uint32_t colour) {
        const qzVector3 turn = Vector3Cross(b - a, c - a);
        if (Vector3Dot(turn, outward) < 0.0f) {
            std::swap(b, c);
        }
        const qzVector3 normal = Vector3Normalized(outward);
        for (const qzVector3& p : {a * kUnitsPerMetre, b * kUnitsPerMetre, c * kUnitsPerMetre}) {
            Group().indices.push_back(Group().VertexCount());
            Group().streams[0].vertices.push_back(
                {{p.x, p.y, p.z, normal.x, normal.y, normal.z, std::bit_cast<float>(colour), 0}});
        }
        qzModelBatch& batch = model_.parts.back().batches.back();
        batch.indexCount += 3;
        batch.vertexCount += 3;
    }

    void Quad(const qzVector3& a, const qzVector3& b, const qzVector3& c, const qzVector3& d,
              const qzVector3& outward, uint32_t colour) {
        Triangle(a, b, c, outward, colour);
        Triangle(a, c, d, outward, colour);
    }

    // Starts a further batch of the current part, drawn with the named effect; what follows
    // goes into it.
    void Batch(const char16_t* effectName) {
        qzModelMaterial material;
        material.effectName = effectName;
        model_.materials.push_back(std::move(material));
        qzModelBatch batch;
        batch.material = static_cast<uint32_t>(model_.materials.size() - 1);
        batch.indexStart = static_cast<uint32_t>(Group().indices.size());
        batch.vertexStart = Group().VertexCount();
        model_.parts.back().batches.push_back(batch);
    }

    // A six-sided solid between a bottom rectangle at y0 and a top one at y1 (half widths and z
    // ranges of each): a box when both agree, a cabin with sloped screens when the top is
    // smaller.
    void Frustum(float bottomHalfX, float bottomZ0, float bottomZ1, float y0, float topHalfX,
                 float topZ0, float topZ1, float y1, uint32_t colour, uint32_t topColour = 0) {
        const qzVector3 b[4] = {{-bottomHalfX, y0, bottomZ0},
                                {bottomHalfX, y0, bottomZ0},
                                {bottomHalfX, y0, bottomZ1},
                                {-bottomHalfX, y0, bottomZ1}};
        const qzVector3 t[4] = {{-topHalfX, y1, topZ0},
                                {topHalfX, y1, topZ0},
                                {topHalfX, y1, topZ1},
                                {-topHalfX, y1, topZ1}};
        qzVector3 centre;
        for (int i = 0; i < 4; ++i) {
            centre = centre + (b[i] + t[i]) * 0.125f;
        }
        auto face = [&](const qzVector3& p, const qzVector3& q, const qzVector3& r,
                        const qzVector3& s, uint32_t faceColour) {
            qzVector3 normal = Vector3Cross(q - p, r - p);
            const qzVector3 middle = (p + q + r + s) * 0.25f;
            if (Vector3Dot(normal, middle - centre) < 0.0f) {
                normal = -normal;
            }
            Quad(p, q, r, s, normal, faceColour);
        };
        face(b[0], b[1], b[2], b[3], colour);
        face(t[0], t[1], t[2], t[3], topColour ? topColour : colour);
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4;
            face(b[i], b[j], t[j], t[i], colour);
        }
    }

    void Box(const qzVector3& low, const qzVector3& high, uint32_t colour) {
        const float y0 = low.y, y1 = high.y;
        const qzVector3 p[8] = {{low.x, y0, low.z},   {high.x, y0, low.z}, {high.x, y0, high.z},
                                {low.x, y0, high.z},  {low.x, y1, low.z},  {high.x, y1, low.z},
                                {high.x, y1, high.z}, {low.x, y1, high.z}};
        Quad(p[0], p[1], p[2], p[3], {0, -1, 0}, colour);
        Quad(p[4], p[5], p[6], p[7], {0, 1, 0}, colour);
        Quad(p[0], p[1], p[5], p[4], {0, 0, -1}, colour);
        Quad(p[3], p[2], p[6], p[7], {0, 0, 1}, colour);
        Quad(p[0], p[3], p[7], p[4], {-1, 0, 0}, colour);
        Quad(p[1], p[2], p[6], p[5], {1, 0, 0}, colour);
    }

    // A pair of boxes mirrored about x = 0, from |x| = inner to outer.
    void MirroredBoxes(float inner, float outer, float y0, float y1, float z0, float z1,
                       uint32_t colour) {
        Box({-outer, y0, z0}, {-inner, y1, z1}, colour);
        Box({inner, y0, z0}, {outer, y1, z1}, colour);
    }

    // A wheel around the x axis through the origin: tread, tyre walls and silver hubs.
    void Wheel(float radius, float width) {
        const int segments = 18;
        const float half = width / 2;
        const float hub = radius * 0.62f;
        for (int i = 0; i < segments; ++i) {
            const float a0 = 2 * kPi * i / segments;
            const float a1 = 2 * kPi * (i + 1) / segments;
            const float c0 = std::cos(a0), s0 = std::sin(a0);
            const float c1 = std::cos(a1), s1 = std::sin(a1);
            const float middle = (a0 + a1) / 2;
            Quad({-half, radius * c0, radius * s0}, {half, radius * c0, radius * s0},
                 {half, radius * c1, radius * s1}, {-half, radius * c1, radius * s1},
                 {0, std::cos(middle), std::sin(middle)}, kTyre);
            for (float side : {-half, half}) {
                const qzVector3 outward(side, 0, 0);
                Quad({side, hub * c0, hub * s0}, {side, radius * c0, radius * s0},
                     {side, radius * c1, radius * s1}, {side, hub * c1, hub * s1}, outward, kTyre);
                Triangle({side, 0, 0}, {side, hub * c0, hub * s0}, {side, hub * c1, hub * s1},
                         outward, kHub);
            }
        }
    }

    void Node(const char16_t* name, uint32_t part, const qzVector3& position) {
        qzModelNode node;
        node.name = name;
        node.part = static_cast<int32_t>(part);
        node.position = position * kUnitsPerMetre;
        model_.nodes.push_back(std::move(node));
    }

    // A node that carries an effect (its properties name the effect file), with a tiny part
    // hidden inside the body so that it has a submesh to ride on.
    void EffectNode(const char16_t* name, const char16_t* properties, const qzVector3& position) {
        const uint32_t part = Part();
        Box({-0.004f, -0.004f, -0.004f}, {0.004f, 0.004f, 0.004f}, kTyre);
        Node(name, part, position);
        model_.nodes.back().properties = properties;
    }

    // The properties text of the node added last.
    void Properties(const char16_t* properties) { model_.nodes.back().properties = properties; }

    void Point(const char16_t* name, const qzVector3& first, const qzVector3& second = {}) {
        model_.helpers.push_back({name, first * kUnitsPerMetre, second * kUnitsPerMetre});
    }

    qzModelNode& LastNode() { return model_.nodes.back(); }

    qzModelFile Finish() {
        model_.MergeVertexGroups();
        return std::move(model_);
    }

private:
    qzModelVertexGroup& Group() { return model_.vertexGroups[0]; }

    qzModelFile model_;
};

// Four wheels: 1 and 2 on the front axle (towards -z), left first.
void Wheels(CarBuilder& car, float radius, float width, float track, float front, float rear) {
    const uint32_t wheel = car.Part();
    car.Wheel(radius, width);
    car.Node(u"WHEEL_1", wheel, {-track, radius, front});
    car.Node(u"WHEEL_2", wheel, {track, radius, front});
    car.Node(u"WHEEL_3", wheel, {-track, radius, rear});
    car.Node(u"WHEEL_4", wheel, {track, radius, rear});
}

constexpr const char16_t* kTireSmoke = u"ENTITY EffectSystem\r\nFileName FX\\TireSmoke.xml\r\n";
constexpr const char16_t* kExhaust = u"ENTITY EffectSystem\r\nFileName FX\\Exhaust.xml\r\n";

// The effects a car carries: smoke at each rear wheel's contact with the road (inside the tyre,
// just above the ground) and exhaust at the tail pipe (inside the rear bumper, on the right).
void CarEffects(CarBuilder& car, float track, float rear, float pipeX, float pipeY, float pipeZ) {
    car.EffectNode(u"FX_TIRESMOKE_L", kTireSmoke, {-track, 0.02f, rear});
    car.EffectNode(u"FX_TIRESMOKE_R", kTireSmoke, {track, 0.02f, rear});
    car.EffectNode(u"FX_EXHAUST", kExhaust, {pipeX, pipeY, pipeZ});
}

// Two flames behind the exhausts, shown while boosting.
void BoostFlames(CarBuilder& car, float x, float y, float rearZ) {
    const uint32_t flames = car.Part();
    for (float side : {-x, x}) {
        car.Box({side - 0.06f, y - 0.06f, rearZ}, {side + 0.06f, y + 0.06f, rearZ + 0.35f}, kFlame);
    }
    car.Node(u"BOOST_FLAMES", flames, {});
}

// The lamps' named points, each pair mirrored about x = 0 (the right one given), looking out
// of the car: the headlights forwards (-z), the brake, stop and reversing lights backwards. The
// names end in "_1" and "_2", which the mesh reader strips, so that each point finds its lamp's
// glow ("Models\HeadLight.QZM" and so on); the car type reads them as its light points too.
void Lamps(CarBuilder& car, const qzVector3& head, const qzVector3& brake,
           const qzVector3& reversing) {
    const qzVector3 forward(0.0f, 0.0f, -1.0f);
    struct Lamp {
        const char16_t* left;
        const char16_t* right;
        qzVector3 at;
        qzVector3 looks;
    };
    const Lamp lamps[] = {{u"HeadLight_1", u"HeadLight_2", head, forward},
                          {u"BrakeLight_1", u"BrakeLight_2", brake, -forward},
                          {u"RealBrakeLight_1", u"RealBrakeLight_2", brake, -forward},
                          {u"RearLight_1", u"RearLight_2", reversing, -forward}};
    for (const Lamp& lamp : lamps) {
        const qzVector3 left(-lamp.at.x, lamp.at.y, lamp.at.z);
        car.Point(lamp.left, left, left + lamp.looks);
        car.Point(lamp.right, lamp.at, lamp.at + lamp.looks);
    }
}

// An amber warning beacon on a cab roof: a dark foot on the roof and, above it, a bar with a
// lamp at each end that turns about the vertical (the node's "ENTITY Rotator" keys).
void Beacon(CarBuilder& car, const qzVector3& roof) {
    constexpr uint32_t kFoot = 0xFF26272Au;
    constexpr uint32_t kAmber = 0xFFFFA51Eu;
    const uint32_t foot = car.Part();
    car.Box({-0.08f, 0.0f, -0.08f}, {0.08f, 0.08f, 0.08f}, kFoot);
    car.Node(u"BEACON_FOOT", foot, roof);
    const uint32_t bar = car.Part();
    car.Box({-0.3f, 0.0f, -0.05f}, {0.3f, 0.05f, 0.05f}, kFoot);
    car.Box({-0.32f, 0.02f, -0.08f}, {-0.16f, 0.16f, 0.08f}, kAmber);
    car.Box({0.16f, 0.02f, -0.08f}, {0.32f, 0.16f, 0.08f}, kAmber);
    car.Node(u"BEACON", bar, roof + qzVector3(0.0f, 0.08f, 0.0f));
    car.Properties(u"ENTITY Rotator\r\nAxisY 1\r\nAngle 4\r\n");
}

qzModelFile MakeRunner() {
    const Palette colours{0xFFB8261Fu, 0xFF2A2B2Fu, 0xFF223A4Eu, 0xFFC3C7CCu, 0xFF3A3F44u};
    CarBuilder car(u"Vehicles\\Runner\\Chassis1.QZM");

    const uint32_t body = car.Part();
    car.Box({-0.86f, 0.24f, -2.1f}, {0.86f, 0.64f, 2.1f}, colours.paint);  // lower body
    car.Frustum(0.85f, -2.1f, -0.5f, 0.64f, 0.83f, -2.0f, -0.5f, 0.71f, colours.paint);  // bonnet
    car.Frustum(0.85f, 1.0f, 2.1f, 0.64f, 0.83f, 1.0f, 2.05f, 0.75f, colours.paint);     // deck
    car.Box({-0.89f, 0.2f, -2.2f}, {0.89f, 0.4f, -2.06f}, colours.trim);        // front bumper
    car.Box({-0.89f, 0.2f, 2.06f}, {0.89f, 0.4f, 2.2f}, colours.trim);          // rear bumper
    car.Box({-0.36f, 0.42f, -2.125f}, {0.36f, 0.58f, -2.09f}, colours.trim);    // grille
    car.MirroredBoxes(0.855f, 0.875f, 0.22f, 0.3f, -0.9f, 0.9f, colours.trim);  // sills
    car.MirroredBoxes(0.44f, 0.78f, 0.5f, 0.61f, -2.13f, -2.09f, kHeadlamp);
    car.MirroredBoxes(0.48f, 0.8f, 0.5f, 0.6f, 2.09f, 2.13f, kTailLamp);
    car.Node(u"CAR_BODY", body, {});

    const uint32_t cabin = car.Part();
    car.Frustum(0.81f, -0.5f, 1.0f, 0.69f, 0.67f, -0.05f, 0.7f, 1.16f, colours.glass,
                colours.paint);
    car.Node(u"CAR_CABIN", cabin, {});

    Wheels(car, 0.4f, 0.24f, 0.79f, -1.35f, 1.35f);

    const uint32_t lip = car.Part();
    car.Box({-0.76f, 0.74f, 1.92f}, {0.76f, 0.8f, 2.08f}, colours.trim);
    car.Node(u"Spoiler_A", lip, {});
    const uint32_t wing = car.Part();
    car.MirroredBoxes(0.46f, 0.54f, 0.74f, 0.98f, 1.86f, 1.96f, colours.trim);
    car.Box({-0.82f, 0.98f, 1.76f}, {0.82f, 1.03f, 2.12f}, colours.paint);
    car.Node(u"Spoiler_B", wing, {});

    BoostFlames(car, 0.45f, 0.3f, 2.2f);
    CarEffects(car, 0.79f, 1.35f, 0.45f, 0.3f, 2.15f);

    Lamps(car, {0.61f, 0.56f, -2.14f}, {0.7f, 0.55f, 2.14f}, {0.54f, 0.55f, 2.14f});
    car.Point(u"3RDBRAKELIGHT", {0.0f, 1.08f, 0.86f});
    car.Point(u"TRAIL_L", {-0.86f, 0.68f, 2.1f});
    car.Point(u"TRAIL_R", {0.86f, 0.68f, 2.1f});
    car.Point(u"DRIVER", {-0.36f, 0.66f, 0.25f});
    return car.Finish();
}

qzModelFile MakeHauler() {
    const Palette colours{0xFF35627Du, 0xFF2A2B2Fu, 0xFF223A4Eu, 0xFFC3C7CCu, 0xFF3A3F44u};
    CarBuilder car(u"Vehicles\\Hauler\\Chassis1.QZM");

    const uint32_t body = car.Part();
    car.Box({-0.96f, 0.32f, -2.4f}, {0.96f, 0.92f, 0.4f}, colours.paint);  // nose and cab
    car.Frustum(0.94f, -2.4f, -1.0f, 0.92f, 0.92f, -2.3f, -1.0f, 0.99f, colours.paint);  // bonnet
    car.Box({-0.96f, 0.32f, 0.4f}, {0.96f, 0.6f, 2.4f}, colours.paint);       // bed floor
    car.MirroredBoxes(0.88f, 0.96f, 0.6f, 1.06f, 0.4f, 2.4f, colours.paint);  // bed sides
    car.Box({-0.88f, 0.6f, 2.33f}, {0.88f, 1.06f, 2.4f}, colours.paint);      // tailgate
    car.Box({-0.88f, 0.6f, 0.46f}, {0.88f, 0.63f, 2.33f}, colours.inside);    // bed liner
    car.Box({-0.99f, 0.26f, -2.52f}, {0.99f, 0.5f, -2.38f}, colours.chrome);  // front bumper
    car.Box({-0.99f, 0.26f, 2.38f}, {0.99f, 0.46f, 2.5f}, colours.chrome);    // rear bumper
    car.Box({-0.48f, 0.54f, -2.425f}, {0.48f, 0.84f, -2.39f}, colours.trim);  // grille
    car.MirroredBoxes(0.54f, 0.86f, 0.66f, 0.8f, -2.43f, -2.39f, kHeadlamp);
    car.MirroredBoxes(0.89f, 0.97f, 0.7f, 0.98f, 2.39f, 2.42f, kTailLamp);
    car.Node(u"CAR_BODY", body, {});

    const uint32_t cabin = car.Part();
    car.Frustum(0.93f, -1.0f, 0.4f, 0.91f, 0.84f, -0.65f, 0.36f, 1.56f, colours.glass,
                colours.paint);
    car.Node(u"CAR_CABIN", cabin, {});

    // A gun turret on the bed, standing above its sides: a swivel base and a barrel along its
    // -z (clear of the cab), which the turret turns towards whatever the pickup hunts.
    const uint32_t turret = car.Part();
    car.Box({-0.26f, 0.0f, -0.26f}, {0.26f, 0.2f, 0.26f}, colours.trim);
    car.Box({-0.16f, 0.2f, -0.22f}, {0.16f, 0.42f, 0.3f}, colours.inside);
    car.Box({-0.05f, 0.26f, -0.92f}, {0.05f, 0.36f, -0.22f}, colours.trim);
    car.Node(u"TURRET_GUN", turret, {0.0f, 0.95f, 1.45f});
    car.LastNode().properties =
        u"ENTITY qzTurret\r\nWEAPON qzChaingun\r\nWEAPONID 1\r\nLIMITX 180\r\n"
        u"LIMITY 25\r\nVELLIMITX 120\r\nVELLIMITY 60\r\n";

    // A rocket pod on the cab roof behind the beacon: a launcher tube on a low mount, turning after
    // the pickup's quarry and sending it a homing rocket every few seconds.
    const uint32_t pod = car.Part();
    car.Box({-0.2f, 0.0f, -0.2f}, {0.2f, 0.08f, 0.2f}, colours.trim);
    car.Box({-0.14f, 0.08f, -0.3f}, {0.14f, 0.3f, 0.35f}, colours.inside);
    car.Node(u"TURRET_ROCKET", pod, {0.0f, 1.56f, 0.25f});
    car.LastNode().properties =
        u"ENTITY qzTurret\r\nWEAPON qzRocketLauncher\r\nWEAPONID 2\r\nLIMITX 180\r\n"
        u"LIMITY 20\r\nVELLIMITX 90\r\nVELLIMITY 45\r\nRECHARGETIME 3\r\n"
        u"MAXVELOCITY 1600\r\nVELOCITYLERP 1.5\r\nHOMINGLERP 2\r\nTTL 4\r\n"
        u"BASEDAMAGE 120\r\n";
    // A mine chute behind the tailgate, pointing back: it does not turn, and drops its mines
    // onto the road behind the pickup (group 8, the third weapon), clear of the rear bumper: a
    // mine dropped while the pickup stands still must not touch it, since once armed it would
    // go off under its own carrier.
    const uint32_t chute = car.Part();
    car.Box({-0.22f, -0.1f, -0.06f}, {0.22f, 0.1f, 0.12f}, colours.trim);
    car.Box({-0.16f, -0.06f, 0.12f}, {0.16f, 0.06f, 0.16f}, kMineHatch);
    car.Node(u"TURRET_MINES", chute, {0.0f, 0.36f, 2.75f});
    car.LastNode().properties = u"ENTITY qzTurret\r\nWEAPON qzMineLauncher\r\nWEAPONID 8\r\n";

    // A heavy cannon on the front bumper, its barrel along -z, turning a little either way
    // towards what the pickup hunts (group 4). Its shot starts at the turret's pivot and hits
    // the first thing on its line, its own carrier included, so the pivot stands ahead of the
    // pickup's collision box. Its muzzle flash is a star of glowing quads at the barrel's end,
    // drawn with the "AlphaFader" the cannon fades after each shot.
    const uint32_t cannon = car.Part();
    car.Box({-0.22f, 0.0f, -0.26f}, {0.22f, 0.14f, 0.26f}, colours.trim);
    car.Box({-0.16f, 0.14f, -0.3f}, {0.16f, 0.3f, 0.2f}, colours.inside);
    car.Box({-0.06f, 0.17f, -0.8f}, {0.06f, 0.27f, -0.3f}, colours.trim);
    car.Batch(u"Shaders\\Mesh\\MuzzleFlash.QZS");
    const qzVector3 tip{0.0f, 0.22f, -0.84f};
    for (int i = 0; i < 4; ++i) {
        const float a = 0.785398f * static_cast<float>(i);
        const qzVector3 side{0.45f * std::cos(a), 0.45f * std::sin(a), 0.0f};
        car.Quad(tip - side, tip + side, tip + side + qzVector3{0.0f, 0.0f, -0.9f},
                 tip - side + qzVector3{0.0f, 0.0f, -0.9f}, Vector3Cross(side, {0.0f, 0.0f, 1.0f}),
                 kMuzzleFlash);
    }
    car.Node(u"TURRET_CANNON", cannon, {0.0f, 0.5f, -2.62f});
    car.LastNode().properties =
        u"ENTITY qzTurret\r\nWEAPON qzTankCannon\r\nWEAPONID 4\r\nLIMITX 40\r\n"
        u"LIMITY 10\r\nVELLIMITX 40\r\nVELLIMITY 20\r\n";

    Wheels(car, 0.44f, 0.28f, 0.88f, -1.55f, 1.45f);
    BoostFlames(car, 0.5f, 0.34f, 2.5f);
    CarEffects(car, 0.88f, 1.45f, 0.5f, 0.34f, 2.44f);

    Lamps(car, {0.7f, 0.73f, -2.44f}, {0.93f, 0.9f, 2.43f}, {0.93f, 0.76f, 2.43f});
    Beacon(car, {0.0f, 1.56f, -0.15f});
    car.Point(u"TRAIL_L", {-0.96f, 1.06f, 2.4f});
    car.Point(u"TRAIL_R", {0.96f, 1.06f, 2.4f});
    car.Point(u"DRIVER", {-0.4f, 0.94f, -0.25f});
    return car.Finish();
}

// A lamp's glow: a disc facing +z in the lamp's colour, full at the centre and fading to
// nothing at the rim, which "Shaders\Mesh\Glow.QZS" adds over the scene as far as the lamp is
// lit ("ColorFade").
qzModelFile MakeLampGlow(const char16_t* path, float radius, uint32_t colour) {
    qzModelFile model{qzSharedString(path)};
    qzModelVertexGroup group;
    group.elements = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
                      {0, 12, kDeclFloat3, 0, kDeclUsageNormal, 0},
                      {0, 24, kDeclColour, 0, kDeclUsageColour, 0}};
    group.streams.resize(1);
    auto vertex = [&](float x, float y, float share) {
        const uint32_t alpha = static_cast<uint32_t>(std::lround(share * 255.0f));
        const uint32_t c = (colour & 0x00FFFFFFu) | alpha << 24;
        group.streams[0].vertices.push_back({{x * kUnitsPerMetre, y * kUnitsPerMetre, 0.0f, 0.0f,
                                              0.0f, 1.0f, std::bit_cast<float>(c), 0.0f}});
    };
    // The centre, a bright core ring and the rim.
    constexpr int kSegments = 16;
    constexpr float kCore = 0.35f;
    vertex(0.0f, 0.0f, 1.0f);
    for (int i = 0; i < kSegments; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / kSegments;
        vertex(radius * kCore * std::cos(a), radius * kCore * std::sin(a), 0.8f);
        vertex(radius * std::cos(a), radius * std::sin(a), 0.0f);
    }
    for (uint32_t i = 0; i < kSegments; ++i) {
        const uint32_t j = (i + 1) % kSegments;
        const uint32_t core0 = 1 + 2 * i, rim0 = 2 + 2 * i;
        const uint32_t core1 = 1 + 2 * j, rim1 = 2 + 2 * j;
        group.indices.insert(group.indices.end(),
                             {0, core0, core1, core0, rim0, rim1, core0, rim1, core1});
    }
    qzModelBatch batch;
    batch.indexCount = static_cast<uint32_t>(group.indices.size());
    batch.vertexCount = group.VertexCount();
    model.vertexGroups.push_back(std::move(group));
    qzModelMaterial material;
    material.effectName = u"Shaders\\Mesh\\Glow.QZS";
    model.materials.push_back(std::move(material));
    model.parts.emplace_back();
    model.parts.back().batches.push_back(batch);
    qzModelNode node;
    node.name = u"GLOW";
    model.nodes.push_back(std::move(node));
    return model;
}

// The bytes of a mesh file's light records, which follow the model when the file goes on: an
// unused word, the count, then each record. The chassis carry one: the headlight beam, a spot
// light ("HeadLight...": the car dims it with its headlights) from the middle of the nose, its
// record turned so that the light, after the quarter turns every model light gets, looks ahead
// and a little down.
std::vector<uint8_t> HeadlightBeamRecords(float noseZ, float height) {
    std::vector<uint8_t> bytes;
    auto u32 = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    };
    auto f32 = [&u32](float v) { u32(std::bit_cast<uint32_t>(v)); };
    u32(0);
    u32(1);
    const std::string name = "HeadLightBeam";
    u32(static_cast<uint32_t>(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
    u32(3);  // a spot light
    for (float v : {0.0f, height * kUnitsPerMetre, noseZ * kUnitsPerMetre}) {
        f32(v);
    }
    // The record's y axis becomes the beam: about x by a quarter turn and 11 degrees more.
    const qzQuaternion beam =
        QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, -kPi * (0.5f + 11.0f / 180.0f));
    for (float v : {beam.x, beam.y, beam.z, beam.w, 0.0f, 0.0f, 0.0f}) {
        f32(v);
    }
    for (float v : {1.0f, 0.93f, 0.78f, 1.4f, 1.0f, 1.0f, 1.0f, 1.0f}) {  // colour, then unused
        f32(v);
    }
    for (float v : {5.0f, 30.0f * kUnitsPerMetre, 0.0f, 0.0f}) {  // near, far
        f32(v);
    }
    bytes.push_back(0);  // no static shadow
    u32(256);
    u32(256);
    return bytes;
}

struct Drivetrain {
    std::vector<float> gearRatios;  // reverse, neutral, forward gears
    float differential;
    std::vector<float> torque;  // every 500 rpm from 0
    float mass;
    float aero;
    float roll;
    float brake;
    float steering;
    int32_t vehicleClass;
    float hitpoints;
};

// The numbers of the cache file; the points and bounds come from the chassis mesh just written,
// the menu statistics from the garage run of a fresh set-up. Torque curves end in 0 at the
// cut-off: past its last sample a curve holds that sample.
bool WriteCacheFile(const char16_t* name, const Drivetrain& d) {
    qzCarType type;
    type.name = name;
    type.hitpointsScale = d.hitpoints;
    type.forwardGearCount = static_cast<int32_t>(d.gearRatios.size()) - 2;
    type.gearRatios = d.gearRatios;
    type.differentialRatio = d.differential;
    type.transmissionEfficiency = 0.85f;
    type.torqueCurve = d.torque;
    type.torqueScale = 1.0f;
    type.rollFriction = d.roll;
    type.aeroFriction = d.aero;
    type.rotationalFriction = 0.3f;
    type.mass = d.mass;
    type.weight = d.mass;
    type.trafficMultiplier = 0.7f;
    type.parkedMultiplier = 0.5f;
    type.brakePower = d.brake;
    type.suspensionERP = 0.3f;
    // The softness of the wheels' contacts: a tonne or two stands on them, barely sunk in,
    // under the world's gravity.
    type.suspensionCFM = 1e-5f;
    type.steeringAngle = d.steering;
    type.accel1PitchRpm = 6000.0f;
    type.accel2PitchRpm = 6000.0f;
    type.accel2MinRpm = 3000.0f;
    type.accel2MaxRpm = 6500.0f;
    type.accel2MinVolume = 0.2f;
    type.accel2MaxVolume = 1.0f;
    type.burnoutSpeed1 = 100.0f;
    type.burnoutSpeed2 = 200.0f;
    type.burnoutVolume1 = 1.0f;
    type.burnoutVolume2 = 0.3f;
    type.collisionERP = 0.2f;
    type.collisionCFM = 0.001f;
    type.vehicleClass = d.vehicleClass;
    type.blurSpeed1 = 50.0f;
    type.blurSpeed2 = 150.0f;
    type.blurAmount2 = 0.5f;
    type.boostBlurAdd = 0.25f;
    type.boostBlurScale = 2.0f;
    // Sliding starts at 3 m/s and is full 27.5 m/s later, in world units a second.
    type.driftStartVelocity = 3.0f * kUnitsPerMetre;
    type.driftVelocityRange = 27.5f * kUnitsPerMetre;
    type.driftDamper = 0.2f;
    type.rollFix = 0.1f;

    {
        qzStaticMesh chassis(FormatString(u"Vehicles\\%ls\\Chassis1.QZM", name));
        type.RecomputeBoundsFrom(chassis);
    }
    auto statistics = std::make_unique<qzGarageStatistics>();
    type.SimulateAccelerationCurve(qzCarSetup(), *statistics);
    type.time0To100 = statistics->times[0];
    type.time0To160 = statistics->times[1];
    type.topSpeed = statistics->finalSpeed;
    if (!type.SaveBinary()) {
        return false;
    }
    // The chase camera behind and above, looking past the car; the bonnet camera low in front.
    qzCamMode chase;
    chase.Position = qzVector3(0.0f, 2.0f, 6.2f) * kUnitsPerMetre;
    chase.Target = qzVector3(0.0f, 0.7f, -1.5f) * kUnitsPerMetre;
    qzCamMode bonnet;
    bonnet.Position = qzVector3(0.0f, 1.05f, -1.2f) * kUnitsPerMetre;
    bonnet.Target = qzVector3(0.0f, 0.9f, -8.0f) * kUnitsPerMetre;
    type.cameras = {chase, bonnet};
    return type.SaveCameras();
}

// A looping engine note: a low fundamental with its harmonics and a firing pulse, whole cycles
// only, so the loop point does not click.
std::vector<int16_t> EngineNote(float frequency, int rate, float seconds) {
    const int cycles = static_cast<int>(frequency * seconds);
    const int count = static_cast<int>(cycles * rate / frequency);
    std::vector<int16_t> samples(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const float phase = 2 * kPi * frequency * static_cast<float>(i) / static_cast<float>(rate);
        float v = 0.55f * std::sin(phase) + 0.3f * std::sin(2 * phase + 0.4f) +
                  0.18f * std::sin(3 * phase + 1.1f) + 0.1f * std::sin(5 * phase);
        v *= 0.75f + 0.25f * std::sin(phase / 2);
        samples[static_cast<size_t>(i)] = static_cast<int16_t>(v * 0.45f * 32767.0f);
    }
    return samples;
}

}  // namespace

// A tram car of 8 m on its track (y = 0 at the rails): cream body over a green skirt, a band
// of windows, a grey roof with a pantograph on the middle car, and a sloped cab at the front
// (-z, the way trams travel) or the back.
qzModelFile MakeTramCar(const char16_t* path, int kind) {
    constexpr uint32_t kCream = 0xFFEFE6CCu;
    constexpr uint32_t kGreen = 0xFF2E6B4Fu;
    constexpr uint32_t kWindow = 0xFF24323Du;
    constexpr uint32_t kRoof = 0xFF8D9296u;
    constexpr uint32_t kBogie = 0xFF2A2A2Cu;
    CarBuilder tram{qzSharedString(path)};
    tram.Part();
    const float half = 4.0f;
    const float width = 1.3f;
    const bool frontCab = kind == 2;
    const bool backCab = kind == 0;
    const float bodyZ0 = frontCab ? -half + 0.8f : -half;
    const float bodyZ1 = backCab ? half - 0.8f : half;
    tram.Box({-width, 0.35f, bodyZ0}, {width, 1.2f, bodyZ1}, kGreen);
    tram.Box({-width, 1.2f, bodyZ0}, {width, 1.9f, bodyZ1}, kCream);
    tram.Box({-width - 0.02f, 1.9f, bodyZ0 + 0.3f}, {width + 0.02f, 2.8f, bodyZ1 - 0.3f}, kWindow);
    tram.Box({-width, 2.8f, bodyZ0}, {width, 3.1f, bodyZ1}, kCream);
    tram.Box({-width + 0.2f, 3.1f, bodyZ0 + 0.2f}, {width - 0.2f, 3.35f, bodyZ1 - 0.2f}, kRoof);
    if (frontCab) {
        tram.Frustum(width, -half, bodyZ0, 0.35f, width, -half + 0.5f, bodyZ0, 1.9f, kGreen,
                     kCream);
        tram.Frustum(width, -half + 0.5f, bodyZ0, 1.9f, width, bodyZ0 - 0.05f, bodyZ0, 3.1f,
                     kWindow, kCream);
        tram.Box({-0.9f, 0.9f, -half - 0.02f}, {-0.6f, 1.1f, -half + 0.1f}, kHeadlamp);
        tram.Box({0.6f, 0.9f, -half - 0.02f}, {0.9f, 1.1f, -half + 0.1f}, kHeadlamp);
    }
    if (backCab) {
        tram.Frustum(width, bodyZ1, half, 0.35f, width, bodyZ1, half - 0.5f, 1.9f, kGreen, kCream);
        tram.Frustum(width, bodyZ1, half - 0.5f, 1.9f, width, bodyZ1, bodyZ1 + 0.05f, 3.1f, kWindow,
                     kCream);
        tram.Box({-0.9f, 0.9f, half - 0.1f}, {-0.6f, 1.1f, half + 0.02f}, kTailLamp);
        tram.Box({0.6f, 0.9f, half - 0.1f}, {0.9f, 1.1f, half + 0.02f}, kTailLamp);
    }
    for (float z : {-half + 1.4f, half - 1.4f}) {
        tram.Box({-width + 0.15f, 0.0f, z - 0.9f}, {width - 0.15f, 0.35f, z + 0.9f}, kBogie);
    }
    if (kind == 1) {
        tram.Box({-0.5f, 3.35f, -0.6f}, {0.5f, 3.45f, 0.6f}, kBogie);
        tram.Box({-0.05f, 3.45f, -0.05f}, {0.05f, 4.1f, 0.05f}, kBogie);
        tram.Box({-0.7f, 4.1f, -0.08f}, {0.7f, 4.18f, 0.08f}, kBogie);
    }
    tram.Node(u"Tram", 0, {0, 0, 0});
    return tram.Finish();
}

qzModelFile MakeDemoCarChassis(const char16_t* typeName) {
    return qzSharedString(typeName).EqualsNoCase(u"Hauler") ? MakeHauler() : MakeRunner();
}

qzDemoImage CarShadowImage(uint32_t size) {
    qzDemoImage image{size, size, {}};
    // A rounded rectangle filling most of the square (the shadow box stretches it to the car),
    // darkest in the middle and fading softly to nothing before the border.
    constexpr float kHalf = 0.78f;
    constexpr float kRadius = 0.32f;
    constexpr float kFade = 0.36f;
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
            const float qx = std::max(std::fabs(u) - (kHalf - kRadius), 0.0f);
            const float qy = std::max(std::fabs(v) - (kHalf - kRadius), 0.0f);
            const float outside = std::sqrt(qx * qx + qy * qy) - kRadius;  // < 0 inside
            const float t = std::clamp(0.5f - outside / kFade, 0.0f, 1.0f);
            const float alpha = 0.78f * t * t * (3.0f - 2.0f * t);
            const uint32_t a = static_cast<uint32_t>(std::lround(alpha * 255.0f));
            image.pixels.push_back(a << 24 | 0x00101010u);
        }
    }
    return image;
}

bool WriteDemoCars(std::string& failed) {
    const Drivetrain runner{
        {-3.2f, 0.0f, 3.4f, 2.3f, 1.7f, 1.35f, 1.1f, 0.92f},
        3.7f,
        {60, 120, 165, 195, 215, 228, 236, 240, 238, 232, 222, 208, 190, 165, 130, 80, 0},
        1150.0f,
        0.00035f,
        0.6f,
        1.2f,
        0.6f,
        1,
        1.0f};
    const Drivetrain hauler{{-3.6f, 0.0f, 3.9f, 2.2f, 1.45f, 1.0f},
                            3.9f,
                            {90, 190, 265, 310, 330, 335, 328, 310, 285, 250, 205, 150, 0},
                            1900.0f,
                            0.0005f,
                            0.9f,
                            1.0f,
                            0.5f,
                            2,
                            1.4f};
    struct Car {
        const char16_t* name;
        const Drivetrain* drivetrain;
        float engineNote;
        float noseZ;  // where the headlight beam starts, in metres
        float lampHeight;
    };
    for (const Car& car : {Car{u"Runner", &runner, 48.0f, -2.16f, 0.56f},
                           Car{u"Hauler", &hauler, 36.0f, -2.46f, 0.73f}}) {
        const std::string mesh =
            FormatString(u"Vehicles/%ls/Chassis1.QZM", car.name).NewNarrow().get();
        std::vector<uint8_t> chassis = MakeDemoCarChassis(car.name).ToBytes();
        const std::vector<uint8_t> beam = HeadlightBeamRecords(car.noseZ, car.lampHeight);
        chassis.insert(chassis.end(), beam.begin(), beam.end());
        if (chassis.size() == beam.size() || !WriteFileBytes(mesh, chassis)) {
            failed = mesh;
            return false;
        }
        if (!WriteCacheFile(car.name, *car.drivetrain)) {
            failed = FormatString(u"Vehicles\\%ls.QZC", car.name).NewNarrow().get();
            return false;
        }
        const qzSharedString engine = FormatString(u"Vehicles\\%ls\\Engine.WAV", car.name);
        std::string path = engine.NewNarrow().get();
        for (char& c : path) {
            c = c == '\\' ? '/' : c;
        }
        if (!WriteFileBytes(path, EncodeWav(EngineNote(car.engineNote, 22050, 1.0f), 22050, 1))) {
            failed = path;
            return false;
        }
    }
    // The lamps' glows, which every lamp point of the chassis brings.
    const struct {
        const char16_t* path;
        float radius;  // metres
        uint32_t colour;
    } glows[] = {{u"Models\\HeadLight.QZM", 0.24f, 0xFFFFF1CCu},
                 {u"Models\\BrakeLight.QZM", 0.16f, 0xFFFF2414u},
                 {u"Models\\RealBrakeLight.QZM", 0.26f, 0xFFFF3A22u},
                 {u"Models\\RearLight.QZM", 0.12f, 0xFFF2F4FFu}};
    for (const auto& glow : glows) {
        if (!MakeLampGlow(glow.path, glow.radius, glow.colour).WriteFile(glow.path)) {
            failed = qzSharedString(glow.path).NewNarrow().get();
            return false;
        }
    }
    // The demo track's tram: its three car models and the engine's hum.
    const struct {
        const char16_t* path;
        int kind;
    } trams[] = {{u"Models\\Tram_Rear.QZM", 0},
                 {u"Models\\Tram_Center.QZM", 1},
                 {u"Models\\Tram_Front.QZM", 2}};
    for (const auto& tram : trams) {
        if (!MakeTramCar(tram.path, tram.kind).WriteFile(tram.path)) {
            failed = qzSharedString(tram.path).NewNarrow().get();
            return false;
        }
    }
    if (!WriteFileBytes("Audio/TramEngine.WAV",
                        EncodeWav(EngineNote(55.0f, 22050, 2.0f), 22050, 1))) {
        failed = "Audio/TramEngine.WAV";
        return false;
    }
    // Horns: the default a lower two-tone, the coupe's own a brighter one.
    const std::vector<int16_t> low = MakeTones({{370.0f, 0.45f}}, 22050, 1, 0.35f);
    const std::vector<int16_t> high =
        MakeTones({{523.0f, 0.18f}, {0, 0.06f}, {523.0f, 0.3f}}, 22050, 1, 0.35f);
    if (!WriteFileBytes("Vehicles/Horn.WAV", EncodeWav(low, 22050, 1))) {
        failed = "Vehicles/Horn.WAV";
        return false;
    }
    if (!WriteFileBytes("Vehicles/Runner/Horn.WAV", EncodeWav(high, 22050, 1))) {
        failed = "Vehicles/Runner/Horn.WAV";
        return false;
    }
    if (!WriteFileBytes("Textures/CarShadow.QZT", TextureFileFromImage(CarShadowImage(64)))) {
        failed = "Textures/CarShadow.QZT";
        return false;
    }
    return true;
}
