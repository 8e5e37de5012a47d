// Force fields: their descriptions, the force on each touching body (falloff, direction, point
// of application), real physics passes that push bodies but never the owner's, the damage
// message to bodiless objects, impulse fields, their lifetime, the debug drawing, and the side
// ram's fields of the demo data around a rammer and the cars beside it.
#include "effects/actions/force_field.h"

#include "effects/system/effect_elements.h"
#include "effects/system/effect_system.h"
#include "foundation/math/matrix.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "model/physics/body.h"
#include "model/physics/physics_library.h"
#include "model/physics/physics_world.h"
#include "scene/level.h"
#include "tests/stub_video.h"
#include "tests/temp_folder.h"
#include "world/objects/damage_messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

class FieldManager final : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

// A body that keeps every force added to it.
class RecordingBody : public qzBody {
public:
    struct Push {
        qzVector3 force;
        qzVector3 at;
    };
    explicit RecordingBody(qzPhysicsWorld* world) : qzBody(world) {}
    void AddForceAtPos(const qzVector3& force, const qzVector3& at) override {
        pushes.push_back({force, at});
        qzBody::AddForceAtPos(force, at);
    }
    std::vector<Push> pushes;
};

// The owner of touching geometries: it keeps the damage it is sent.
class Toucher : public qzEntity {
    QZ_CLASS_NAMED(Toucher, qzEntity, "qzTestFieldToucher",
                   QZ_ON(qzMessages::qzDamageMessage, OnDamage))
public:
    void OnDamage(qzDamageMessageInfo* damage) { hits.push_back(*damage); }
    std::vector<qzDamageMessageInfo> hits;
};

void ExpectNear(const qzVector3& a, const qzVector3& b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

void Read(qzDescriptionHandler& field, const std::string& xml) {
    qzDescriptionStack stack;
    stack.Push(&field);
    ASSERT_TRUE(ReadDescription(stack, xml.data(), xml.size())) << xml;
}

class ForceFields : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPhysics();
        world = std::make_unique<qzPhysicsWorld>();
        world->CreateSpace();
        world->SetGravity({0.0f, 0.0f, 0.0f});
        level.physicsWorld = world.get();
        level.entityManager = manager;
        owner = new Toucher;
        manager->AddEntity(owner);
    }
    void TearDown() override {
        manager->Release();
        bodies.clear();
        statics.clear();
        world.reset();
        ShutdownPhysics();
        g_Variables.Set(u"ShowForceField", u"");
    }

    template <class Field>
    Field* MakeField(const std::string& xml, const qzMatrix& placement = kIdentityMatrix) {
        auto* field = new Field;
        field->SetLevel(&level);
        Read(*field, xml);
        qzUpdateOrientationMsg where{placement, {}, {}};
        SendMessageTo(field, qzMessages::qzUpdateOrientation, &where);
        manager->AddEntity(field);
        return field;
    }

    // A body with a box shape of category 4 (what the fields meet), owned by `by`.
    RecordingBody* AddBody(const qzVector3& position, const qzVector3& half, qzEntity* by) {
        auto body = std::make_unique<RecordingBody>(world.get());
        auto shape = std::make_unique<qzBoxGeometry>(half);
        shape->owner = by;
        shape->SetCategoryBits(4);
        shape->SetCollideBits(0);
        body->SetGeometry(shape.get());
        body->SetMass(10.0f);
        body->SetPosition(position);
        shape->AddToWorld(world.get());
        body->Disable();  // at rest: the fields meet it all the same
        RecordingBody* made = body.get();
        bodies.push_back(std::move(body));
        statics.push_back(std::move(shape));
        return made;
    }
    // A shape on no body (a wall, a crate of the world's mesh).
    qzBoxGeometry* AddStatic(const qzVector3& position, const qzVector3& half, qzEntity* by,
                             uint32_t category) {
        auto shape = std::make_unique<qzBoxGeometry>(half);
        shape->owner = by;
        shape->SetCategoryBits(category);
        shape->SetCollideBits(0);
        shape->SetPosition(position);
        shape->AddToWorld(world.get());
        qzBoxGeometry* made = shape.get();
        statics.push_back(std::move(shape));
        return made;
    }
    Toucher* NewToucher() {
        auto* toucher = new Toucher;
        manager->AddEntity(toucher);
        return toucher;
    }
    void Update(float seconds) {
        manager->BroadcastMessage(qzMessages::qzUpdate.Id(), &seconds, sizeof(seconds), 0);
    }
    // A reported contact with a body's geometry at a point.
    static void Touch(qzForceFieldBase* field, RecordingBody* body, const qzVector3& point) {
        qzContactInfo contact;
        contact.geometry = &field->Geometry();
        contact.otherGeometry = body->GetGeometry();
        contact.handler = field;
        contact.position = point;
        SendMessageTo(field, qzMessages::qzContact, &contact);
        EXPECT_EQ(contact.keep, 0);
        EXPECT_EQ(contact.continuePair, 0);
    }

    std::unique_ptr<qzPhysicsWorld> world;
    qzLevelMLP level;
    FieldManager* manager = new FieldManager;  // Release deletes it
    Toucher* owner = nullptr;
    std::vector<std::unique_ptr<RecordingBody>> bodies;
    std::vector<std::unique_ptr<qzGeometry>> statics;
};

TEST_F(ForceFields, ReadTheirElementsAndSetUpTheirGeometry) {
    auto* box = MakeField<qzForceField_Box>(
        "<forcefield_box ttl='2.5' MinRadius='2' maxradius='6' WorldCollision='1' Impulse='3'"
        " WorldSpaceBlend='0.25'><AbsForce x='1' y='2' z='3'/><relforce x='4' z='6'/>"
        "<PosOffset x='7' y='8' z='9'/><Size x='4'/></forcefield_box>");
    EXPECT_FLOAT_EQ(box->ttl, 2.5f);
    EXPECT_FLOAT_EQ(box->minRadius, 2.0f);
    EXPECT_FLOAT_EQ(box->maxRadius, 6.0f);
    EXPECT_FLOAT_EQ(box->worldSpaceBlend, 0.25f);
    EXPECT_EQ(box->worldCollision, 1);
    EXPECT_EQ(box->impulse, 1);
    ExpectNear(box->absoluteForce, {1.0f, 2.0f, 3.0f});
    ExpectNear(box->relativeForce, {4.0f, 0.0f, 6.0f});
    ExpectNear(box->positionOffset, {7.0f, 8.0f, 9.0f});
    // "Size" gives half extents; the components it leaves out are 0.
    ExpectNear(box->box.GetHalfExtents(), {4.0f, 0.0f, 0.0f});
    EXPECT_EQ(box->box.GetCategoryBits(), 0x40u);
    EXPECT_EQ(box->box.GetCollideBits(), 0x205u);
    EXPECT_NE(box->box.flags & qzGeometry::Active, 0u);
    EXPECT_EQ(box->box.owner, box);
    EXPECT_TRUE(world->IsInSpace(&box->box));
    Read(*box, "<ForceField_Box WorldCollision='0'/>");
    EXPECT_EQ(box->box.GetCollideBits(), 0x204u);

    // The sphere: defaults, radius 1 until it enters the scene with its maximum radius.
    auto* sphere = new qzForceField;
    sphere->SetLevel(&level);
    EXPECT_FLOAT_EQ(sphere->ttl, 1e9f);
    EXPECT_EQ(sphere->impulse, 0);
    EXPECT_EQ(sphere->sphere.GetCollideBits(), 0x204u);
    Read(*sphere, "<ForceField MaxRadius='6'/>");
    EXPECT_FLOAT_EQ(sphere->sphere.GetRadius(), 1.0f);
    manager->AddEntity(sphere);
    EXPECT_FLOAT_EQ(sphere->sphere.GetRadius(), 6.0f);

    // Each answers its own type only; leaving the scene takes the geometry out of the world.
    EXPECT_TRUE(box->IsKindOf(qzForceField_Box::kTypeId));
    EXPECT_FALSE(box->IsKindOf(qzForceField::kTypeId));
    EXPECT_FALSE(sphere->IsKindOf(qzForceField_Box::kTypeId));
    qzEntity* taken = manager->RemoveEntityById(sphere->GetEntityId(), 1);
    EXPECT_FALSE(world->IsInSpace(&sphere->sphere));
    delete taken;
}

TEST_F(ForceFields, TheForceFadesBetweenTheRadii) {
    // A field without radii (the last two) pushes only at its very centre.
    const struct {
        float minRadius, maxRadius, distance, share;
    } cases[] = {
        {2, 6, 0, 1},     {2, 6, 1, 1}, {2, 6, 2, 1}, {2, 6, 4, 0.5f},
        {2, 6, 5, 0.25f}, {2, 6, 6, 0}, {2, 6, 9, 0}, {3, 3, 2.9f, 1},
        {3, 3, 3.1f, 0},  {0, 0, 0, 1}, {0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.minRadius << ".." << c.maxRadius << " at " << c.distance);
        auto* field = MakeField<qzForceField>(
            "<ForceField MinRadius='" + std::to_string(c.minRadius) + "' MaxRadius='" +
                std::to_string(c.maxRadius) + "'><AbsForce y='100'/></ForceField>",
            MatrixFromTranslation({10.0f, 0.0f, 0.0f}));
        RecordingBody* body = AddBody({40.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, NewToucher());
        // On the x axis of the centre, from either side: only the distance counts.
        Touch(field, body, {10.0f + c.distance, 0.0f, 0.0f});
        Touch(field, body, {10.0f, 0.0f, -c.distance});
        Update(0.01f);
        ASSERT_EQ(body->pushes.size(), 2u);
        for (const RecordingBody::Push& push : body->pushes) {
            ExpectNear(push.force, {0.0f, 100.0f * c.share, 0.0f}, 2e-3f);
        }
        EXPECT_TRUE(field->contacts.empty());
        field->Destroy(1);
    }
}

TEST_F(ForceFields, RelativeForcePushesOutwardsAtAPointBetweenBodyAndCentre) {
    // The placement is turned a quarter about y and moved; the offset is in its own axes.
    const qzMatrix placement =
        MatrixFromAxisAnglePosition(kWorldUp, 1.5707964f, {100.0f, 0.0f, 0.0f});
    const qzVector3 centre = placement.TransformPoint({10.0f, 0.0f, 0.0f});
    const struct {
        float blend;
        float share;  // how far the point of application lies from the body towards the centre
    } cases[] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {3.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blend);
        auto* field = MakeField<qzForceField>(
            "<ForceField MinRadius='100' MaxRadius='200' WorldSpaceBlend='" +
                std::to_string(c.blend) +
                "'><PosOffset x='10'/><RelForce x='50' y='50' z='50'/><AbsForce x='1'/>"
                "</ForceField>",
            placement);
        ExpectNear(field->sphere.GetPosition(), centre);
        const qzVector3 bodyAt = centre + qzVector3{0.0f, 0.0f, 30.0f};
        RecordingBody* body = AddBody(bodyAt, {1.0f, 1.0f, 1.0f}, NewToucher());
        Touch(field, body, centre + qzVector3{3.0f, 4.0f, 0.0f});   // n = (0.6, 0.8, 0)
        Touch(field, body, centre + qzVector3{0.0f, 0.0f, -2.0f});  // n = (0, 0, -1)
        Update(0.01f);
        ASSERT_EQ(body->pushes.size(), 2u);
        ExpectNear(body->pushes[0].force, {31.0f, 40.0f, 0.0f});
        ExpectNear(body->pushes[1].force, {1.0f, 0.0f, -50.0f});
        ExpectNear(body->pushes[0].at, bodyAt + (centre - bodyAt) * c.share);
        field->Destroy(1);
    }
}

TEST_F(ForceFields, APhysicsPassPushesTouchingBodiesButNeverTheOwners) {
    auto* field = MakeField<qzForceField_Box>(
        "<ForceField_Box MinRadius='100' MaxRadius='200'><Size x='10' y='10' z='10'/>"
        "<RelForce x='1000' y='0' z='1000'/></ForceField_Box>");
    qzUpdateEffectVarMsg ownerVariable{u"OWNERID", u"0"};
    const std::u16string ownerText =
        std::u16string(FormatString(u"%d", owner->GetEntityId()).View());
    ownerVariable.value = ownerText.c_str();
    SendMessageTo(field, qzMessages::qzUpdateEffectVar, &ownerVariable);
    EXPECT_EQ(field->ownerId, owner->GetEntityId());

    RecordingBody* other = AddBody({12.0f, 0.0f, 0.0f}, {4.0f, 4.0f, 4.0f}, NewToucher());
    RecordingBody* own = AddBody({-12.0f, 0.0f, 0.0f}, {4.0f, 4.0f, 4.0f}, owner);
    world->Collide();
    EXPECT_EQ(world->GetJointsInUse(), 0);  // the field is not solid
    ASSERT_EQ(field->contacts.size(), 1u);  // one point for the touching geometry
    EXPECT_EQ(field->contacts[0].body, other);
    Update(1.0f / 60.0f);
    world->Step(1.0f / 60.0f);

    ASSERT_EQ(other->pushes.size(), 1u);
    EXPECT_GT(other->pushes[0].force.x, 500.0f);  // outwards, away from the centre
    EXPECT_TRUE(other->IsEnabled());              // woken to take it
    EXPECT_GT(other->GetLinearVel().x, 0.0f);
    EXPECT_TRUE(own->pushes.empty());
    EXPECT_FALSE(own->IsEnabled());
    EXPECT_EQ(own->GetLinearVel().x, 0.0f);
}

TEST_F(ForceFields, WithImpulseABodyIsPushedOnceAndThenPassesThrough) {
    const struct {
        const char* impulse;
        size_t pushes;
    } cases[] = {{"0", 3u}, {"1", 1u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.impulse);
        auto* field = MakeField<qzForceField>(std::string("<ForceField MaxRadius='10' Impulse='") +
                                              c.impulse + "'><AbsForce y='5'/></ForceField>");
        RecordingBody* body = AddBody({0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}, NewToucher());
        for (int step = 0; step < 3; ++step) {
            world->Collide();
            Update(1.0f / 60.0f);
        }
        EXPECT_EQ(body->pushes.size(), c.pushes);
        field->Destroy(1);
    }
}

TEST_F(ForceFields, ABodilessObjectGetsTheDamageMessageOncePerReport) {
    auto* field = MakeField<qzForceField_Box>(
        "<ForceField_Box MaxRadius='50'><Size x='10' y='10' z='10'/><AbsForce y='5'/>"
        "</ForceField_Box>");
    field->ownerId = owner->GetEntityId();
    Toucher* crate = NewToucher();
    AddStatic({12.0f, 0.0f, 0.0f}, {4.0f, 4.0f, 4.0f}, crate, 4);
    AddStatic({0.0f, 12.0f, 0.0f}, {4.0f, 4.0f, 4.0f}, owner, 4);  // the owner's: untouched
    Toucher* road = NewToucher();  // the world's mesh: met only with "WorldCollision"
    AddStatic({0.0f, -12.0f, 0.0f}, {4.0f, 4.0f, 4.0f}, road, 1);

    world->Collide();
    world->Collide();
    ASSERT_EQ(crate->hits.size(), 2u);
    const qzDamageMessageInfo& hit = crate->hits[0];
    EXPECT_EQ(hit.attacker, field->GetEntityId());
    EXPECT_FLOAT_EQ(hit.amount, 1e7f);
    EXPECT_EQ(hit.kind, 1);
    EXPECT_EQ(hit.geometry, nullptr);
    EXPECT_EQ(hit.actionKind, -1);
    EXPECT_TRUE(owner->hits.empty());
    EXPECT_TRUE(road->hits.empty());
    EXPECT_TRUE(field->contacts.empty());
    EXPECT_EQ(world->GetJointsInUse(), 0);

    Read(*field, "<ForceField_Box WorldCollision='1'/>");
    world->Collide();
    EXPECT_EQ(road->hits.size(), 1u);
    EXPECT_EQ(crate->hits.size(), 3u);
}

TEST_F(ForceFields, EndWithTheirTimeAndForgetBodiesThatLeftTheWorld) {
    auto* field = MakeField<qzForceField>(
        "<ForceField TTL='0.5' MaxRadius='10'><AbsForce y='5'/></ForceField>");
    const int32_t id = field->GetEntityId();
    RecordingBody* kept = AddBody({0.0f, 3.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, NewToucher());
    RecordingBody* gone = AddBody({0.0f, -3.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, NewToucher());
    world->Collide();
    ASSERT_EQ(field->contacts.size(), 2u);
    // Debris whose time ran out, a car taken out of the race: gone before the update.
    for (std::unique_ptr<RecordingBody>& body : bodies) {
        if (body.get() == gone) {
            body.reset();
        }
    }
    Update(0.3f);
    EXPECT_EQ(kept->pushes.size(), 1u);

    // A game reset forgets what the last pass reported.
    world->Collide();
    EXPECT_EQ(field->contacts.size(), 1u);
    int32_t reset = 0;
    SendMessageTo(field, qzMessages::qzGameReset, &reset);
    EXPECT_TRUE(field->contacts.empty());

    Update(0.3f);
    EXPECT_EQ(manager->GetEntity(id), nullptr);
    EXPECT_EQ(kept->pushes.size(), 1u);
}

class FieldVideo : public StubVideo {
public:
    struct Draw {
        std::vector<uint32_t> indices;
        std::vector<qzVector3> vertices;
        qzColour colour;
        int32_t type = 0;
    };
    void DrawIndexedUserPrimitives(const uint32_t* indices, qzRange indexRange,
                                   const qzVector3* positions, qzRange vertexRange,
                                   const qzColour& colour, int32_t type) override {
        draws.push_back({std::vector<uint32_t>(indices, indices + indexRange.count),
                         std::vector<qzVector3>(positions + vertexRange.first,
                                                positions + vertexRange.first + vertexRange.count),
                         colour, type});
    }
    std::vector<Draw> draws;
};

TEST_F(ForceFields, ShowForceFieldDrawsTheSphereAndTheBoxInTheirPass) {
    FieldVideo video;
    SetCurrentVideoDevice(&video);
    auto* sphere = MakeField<qzForceField>("<ForceField MaxRadius='5'/>",
                                           MatrixFromTranslation({1.0f, 2.0f, 3.0f}));
    auto* box = MakeField<qzForceField_Box>(
        "<ForceField_Box><Size x='1' y='2' z='3'/>"
        "</ForceField_Box>");
    const struct {
        const char16_t* show;
        int32_t pass;
        int32_t technique;
        bool drawn;
    } cases[] = {
        {u"1", 26, 0, true}, {u"0", 26, 0, false}, {u"1", 25, 0, false}, {u"1", 26, 1234, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pass << " " << c.technique);
        g_Variables.Set(u"ShowForceField", c.show);
        video.draws.clear();
        qzRender message;
        message.pass = c.pass;
        message.passMask = RenderPassMask(c.pass);
        message.techniqueOverride = c.technique;
        SendMessageTo(sphere, qzMessages::qzRender, &message);
        SendMessageTo(box, qzMessages::qzRender, &message);
        ASSERT_EQ(video.draws.size(), c.drawn ? 2u : 0u);
        if (!c.drawn) {
            continue;
        }
        const FieldVideo::Draw& ball = video.draws[0];
        EXPECT_EQ(ball.type, kPrimitiveTriangles);
        EXPECT_EQ(ball.indices.size(), 240u);  // the icosphere of depth 1: 80 triangles
        EXPECT_EQ(ball.vertices.size(), 42u);
        for (const qzVector3& v : ball.vertices) {
            EXPECT_NEAR(Vector3Length(v - qzVector3{1.0f, 2.0f, 3.0f}), 5.0f, 1e-4f);
        }
        const FieldVideo::Draw& edges = video.draws[1];
        EXPECT_EQ(edges.type, kPrimitiveLines);
        EXPECT_EQ(edges.indices.size(), 24u);
        ASSERT_EQ(edges.vertices.size(), 8u);
        for (const qzVector3& v : edges.vertices) {
            ExpectNear({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}, {1.0f, 2.0f, 3.0f});
        }
        for (const FieldVideo::Draw& draw : video.draws) {
            EXPECT_EQ(draw.colour.r, 1.0f);
            EXPECT_EQ(draw.colour.g, 0.0f);
            EXPECT_EQ(draw.colour.b, 0.0f);
            EXPECT_EQ(draw.colour.a, 1.0f);
        }
    }
    SetCurrentVideoDevice(nullptr);
}

// The demo's side ram: its effect rides on the rammer's model. Its fields shove the cars on both
// sides outwards and leave the rammer (the widest demo car's body) alone.
class SideRamFields : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        std::filesystem::create_directories("FX");
        std::filesystem::copy_file(
            std::filesystem::path(QZ_DATA_DIR) / "FX" / "UniqueSideRamEffect.xml",
            "FX/UniqueSideRamEffect.xml");
        RegisterForceFields();
        RegisterPhysics();
        world = std::make_unique<qzPhysicsWorld>();
        world->CreateSpace();
        world->SetGravity({0.0f, 0.0f, 0.0f});
        level.physicsWorld = world.get();
        level.entityManager = manager;
    }
    void TearDown() override {
        manager->Release();
        bodies.clear();
        shapes.clear();
        world.reset();
        ShutdownPhysics();
        ClearEffectElements();
        TempFolderTest::TearDown();
    }
    // A car's body: the box of its chassis (in the frame of its model, 20 units to the metre).
    RecordingBody* AddCar(const qzVector3& at, const qzVector3& half) {
        auto* owner = new Toucher;  // stands in for the car
        manager->AddEntity(owner);
        bodies.push_back(std::make_unique<RecordingBody>(world.get()));
        shapes.push_back(std::make_unique<qzBoxGeometry>(half));
        qzBoxGeometry& chassis = *shapes.back();
        chassis.owner = owner;
        chassis.SetCategoryBits(0x10204);  // a car's chassis box
        chassis.SetCollideBits(7);
        bodies.back()->SetGeometry(&chassis);
        bodies.back()->SetMass(1150.0f);
        bodies.back()->SetPosition(at);
        chassis.AddToWorld(world.get());
        return bodies.back().get();
    }

    std::unique_ptr<qzPhysicsWorld> world;
    qzLevelMLP level;
    FieldManager* manager = new FieldManager;
    std::vector<std::unique_ptr<RecordingBody>> bodies;
    std::vector<std::unique_ptr<qzBoxGeometry>> shapes;
};

TEST_F(SideRamFields, ShoveTheCarsBesideTheRammerButNotTheRammer) {
    // The rammer at the world's origin; its chassis box reaches a metre out to each side (the
    // hauler, the wider demo car, with room for its corner spheres) and from the axles' height
    // to its roof. Cars beside it as the lunge meets them, their near sides 1.8 m and 1.9 m
    // from the rammer's middle.
    RecordingBody* rammer = AddCar({0.0f, 14.0f, 0.0f}, {20.0f, 7.5f, 50.0f});
    RecordingBody* right = AddCar({36.0f + 17.0f, 14.0f, 10.0f}, {17.0f, 7.0f, 44.0f});
    RecordingBody* left = AddCar({-38.0f - 17.0f, 14.0f, -5.0f}, {17.0f, 7.0f, 44.0f});

    auto* effect = new qzEffectSystem(u"FX\\UniqueSideRamEffect.xml", 1);
    int32_t fields = 0;
    for (const qzEffectComponent& component : effect->components) {
        if (auto* field = dynamic_cast<qzForceFieldBase*>(component.entity)) {
            field->SetLevel(&level);
            ++fields;
        }
    }
    ASSERT_EQ(fields, 2);
    qzUpdateOrientationMsg where{kIdentityMatrix, {}, {}};
    SendMessageTo(effect, qzMessages::qzUpdateOrientation, &where);
    manager->AddEntity(effect);

    for (int step = 0; step < 12; ++step) {
        world->Collide();
        float dt = 1.0f / 60.0f;
        manager->BroadcastMessage(qzMessages::qzUpdate.Id(), &dt, sizeof(dt), 0);
        world->Step(dt);
    }
    EXPECT_TRUE(rammer->pushes.empty());
    EXPECT_EQ(rammer->GetLinearVel().x, 0.0f);
    ASSERT_FALSE(right->pushes.empty());
    ASSERT_FALSE(left->pushes.empty());
    EXPECT_GT(right->GetLinearVel().x, 20.0f);  // units a second, away from the rammer
    EXPECT_LT(left->GetLinearVel().x, -20.0f);
}

}  // namespace
