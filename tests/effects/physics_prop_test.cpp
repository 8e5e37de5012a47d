// Physics props on a real entity manager and physics world over a temporary data folder: the
// emitters' defaults and description, the shape fitted to the mesh per kind, the launch (pose,
// velocities, spin axis and its weights, lifetime), air friction, the end of a prop's life,
// contacts that end a prop early and spawn its hit effect, contacts that it passes through or
// bounces off, the spaced contact effect, the owner id, visibility and a game reset.
#include "effects/props/physics_prop.h"
#include "effects/emitters/entity_emitter.h"
#include "effects/emitters/mesh_container.h"
#include "effects/emitters/mesh_emitter.h"

#include "effects/system/effect_elements.h"
#include "effects/system/effect_system.h"
#include "foundation/math/matrix.h"
#include "model/physics/physics_library.h"
#include "model/physics/physics_world.h"
#include "platform/text/random.h"
#include "tests/log_capture.h"
#include "tests/model/mesh/mesh_file_writer.h"
#include "tests/temp_folder.h"
#include "video/camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

class PropManager : public qzEntityManager {
public:
    // Ids come from the manager's own counter, which SetUp starts at 1. The tests need real ids
    // because owners are matched by id and a finished prop is looked up by it.
    int32_t NewId() override { return TakeNextId(); }
};

// What a prop touches: a car, the owner or the road, by its geometry's owner.
class Touched : public qzEntity {
    QZ_CLASS_NAMED(Touched, qzEntity, "qzTestPropTouched")
};

// Compares component by component with an absolute tolerance, so a large expected value is held as
// tightly as a small one.
void ExpectNear(const qzVector3& a, const qzVector3& b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Nothing runs by itself here: a test throws props with Kind or Throw, updates them with Step, and
// moves bodies by calling the physics world directly. Contacts are either built by hand in Touch
// or found by the world's Collide.
class PhysicsProps : public TempFolderTest {
protected:
    void SetUp() override {
        // The base goes first, because the mesh and effect files below are written to relative
        // paths that have to land in the temporary folder.
        TempFolderTest::SetUp();
        RegisterPhysics();
        world = std::make_unique<qzPhysicsWorld>();
        world->CreateSpace();
        // Without gravity a body keeps the velocity it was launched with, so the tests can compare
        // velocities directly. The falling test sets its own gravity.
        world->SetGravity({0.0f, 0.0f, 0.0f});
        RegisterEntityEmitters();
        RegisterMeshEmitters();
        RegisterPhysicsProps();
        manager.SetNextId(1);
        // A fixed seed makes the random spin axes and lifetimes the same on every run.
        qz::platform::SeedRand(1);
        // A slab whose bounds have half extents (1, 2, 3) round (0, 5, 0).
        MeshFileWriter w = MeshFileWriter::Quad("E.QZS", 0xFFFFFFFFu);
        // The centre comes first, then the half extents. Three different extents make a swapped
        // axis show up, and a centre away from the origin shows whether a shape's offset from its
        // body is applied.
        w.parts[0].box = {0.0f, 5.0f, 0.0f, 1.0f, 2.0f, 3.0f};
        WriteFile("Models/Slab.QZM", w.Bytes());
        std::filesystem::create_directories("FX");
        // Hit1 and Hit2 both match the pattern FX\Hit*.xml, which the description test expects to
        // become two entries.
        for (const char* name : {"FX/Hit1.xml", "FX/Hit2.xml", "FX/Dust.xml"}) {
            std::ofstream(name) << "<E><Null TTL=\"5\"/></E>";
        }
        auto* container = new qzMeshContainer;
        const std::string xml = "<MeshContainer Name=\"Slabs\" FileName=\"Models\\Slab.QZM\"/>";
        qzDescriptionStack stack;
        stack.Push(container);
        EXPECT_TRUE(ReadDescription(stack, xml.data(), xml.size()));
        manager.AddEntity(container);
    }
    // The order matters: the manager and its props, the emitters with their bare world pointer and
    // the ground shape all go before the world they refer to. The manager reference dangles after
    // Release, so nothing further down may use it. The registries are global and are emptied so
    // that the next test can fill them afresh.
    void TearDown() override {
        manager.Release();
        emitters.clear();
        ground.reset();
        world.reset();
        ShutdownPhysics();
        ClearEmitterKinds();
        ClearEffectElements();
        MeshContainerRegistry().clear();
        TempFolderTest::TearDown();
    }

    static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // Binary mode keeps the mesh bytes as they are; text mode on Windows would write a 0x0A
        // byte as 0x0D 0x0A.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // The kind an emitter element makes, read as an effect reads it, throwing into `world`.
    qzPhysicsPropEmitter* Kind(const std::string& xml) {
        auto emitter = std::make_unique<qzEntityEmitter>();
        qzDescriptionStack stack;
        stack.Push(emitter.get());
        EXPECT_TRUE(ReadDescription(stack, xml.data(), xml.size())) << xml;
        // The element's name decides which kind the emitter makes, so the cast gives null if the
        // element made no physics prop kind. That is recorded as a failure and null goes back to
        // the caller.
        auto* kind = dynamic_cast<qzPhysicsPropEmitter*>(emitter->kind());
        EXPECT_NE(kind, nullptr) << xml;
        if (kind != nullptr) {
            kind->world = world.get();
        }
        // The fixture keeps the emitter alive because callers go on using the bare pointer to its
        // kind. Growth of the vector moves the owning pointers, not the emitters.
        emitters.push_back(std::move(emitter));
        return kind;
    }

    template <typename Geometry = qzBoxGeometry>
    std::vector<qzPhysicsMesh<Geometry>*> Props() const {
        std::vector<qzEntity*> found;
        // The type id differs per shape, so sphere, box and capsule props are listed apart. This
        // filter is also what justifies the static_cast below.
        manager.GetEntitiesOfType(found, qzPhysicsMesh<Geometry>::kTypeId);
        std::vector<qzPhysicsMesh<Geometry>*> props;
        for (qzEntity* entity : found) {
            props.push_back(static_cast<qzPhysicsMesh<Geometry>*>(entity));
        }
        return props;
    }
    // Counts the effects that props have spawned into the same manager. The tests send updates to
    // props but not to these effects, so none runs out between two counts.
    size_t Effects() const {
        std::vector<qzEntity*> found;
        manager.GetEntitiesOfType(found, qzEffectSystem::kTypeId);
        return found.size();
    }

    // One box prop at rest at the origin from the description.
    qzBoxPhysicsMesh* Throw(const std::string& xml) {
        Kind(xml)->Emit(manager, {}, {}, {}, {});
        // Exactly one box prop may exist at this point, so a test that throws twice has to see the
        // first prop gone before the second call.
        EXPECT_EQ(Props().size(), 1u);
        return Props().empty() ? nullptr : Props().front();
    }

    static void Step(qzEntity* entity, float dt) {
        // Reaches this one entity and does not advance the physics world; a test that wants the
        // body to move calls world->Step as well.
        SendMessageTo(entity, qzMessages::qzUpdate, &dt);
    }

    // A contact of the prop with a geometry of the given category owned by `by` (or nobody).
    uint8_t Touch(qzBoxPhysicsMesh* prop, uint32_t category, qzEntity* by) {
        // The other shape lives on the stack and is not put in the world: the contact is handed
        // straight to the prop, with no collision search. The result is the keep flag after the
        // prop has handled it, 1 for a contact that counts and 0 for one that is dropped.
        qzBoxGeometry other({1.0f, 1.0f, 1.0f});
        other.SetCategoryBits(category);
        other.owner = by;
        qzContactInfo contact;
        contact.geometry = prop->geometry.get();
        contact.otherGeometry = &other;
        contact.body = &prop->body;
        contact.handler = prop;
        contact.otherHandler = by;
        SendMessageTo(prop, qzMessages::qzContact, &contact);
        return contact.keep;
    }

    PropManager& manager = *new PropManager;  // Release deletes it
    std::unique_ptr<qzPhysicsWorld> world;
    std::unique_ptr<qzBoxGeometry> ground;
    std::vector<std::unique_ptr<qzEntityEmitter>> emitters;
};

TEST_F(PhysicsProps, AnEmitterReadsItsDescriptionOverItsDefaults) {
    const qzPhysicsPropEmitter* plain = Kind("<BoxMeshEmitter Container=\"Slabs\"/>");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->categoryBits, 0x10u);
    EXPECT_EQ(plain->collideBits, 0x1u);
    EXPECT_EQ(plain->destroyCategories, 0u);
    EXPECT_EQ(plain->destroyDelay, 0.0f);
    EXPECT_EQ(plain->sizeMultiplier, 1.0f);
    EXPECT_EQ(plain->mass, 10.0f);
    EXPECT_EQ(plain->friction0, 0.0f);
    EXPECT_EQ(plain->friction1, 0.0f);
    EXPECT_EQ(plain->rollSpeed[1], 0.0f);
    ExpectNear(plain->rollAxisMin, {1.0f, 1.0f, 1.0f});
    ExpectNear(plain->rollAxisMax, {1.0f, 1.0f, 1.0f});
    EXPECT_EQ(plain->lifetime[0], qzPhysicsPropEmitter::kDefaultPropLifetime);
    EXPECT_TRUE(plain->hitEffects.empty());
    EXPECT_TRUE(plain->contactEffects.empty());

    // Opened after the plain emitter is read, so the line counts below cover the second
    // description and the missing container alone.
    LogCapture log;
    const qzPhysicsPropEmitter* full = Kind(
        "<lssmeshemitter Container=\"slabs\" SizeMultiplier=\"0.5\" Mass=\"3\" Friction0=\"0.25\" "
        "Friction1=\"0.125\" TTL=\"0.1\">"
        "<Roll Start0=\"0.5\" Start1=\"1\" Speed0=\"2\" Speed1=\"4\"/>"
        "<TTL Min=\"1.5\" Max=\"2.5\"/>"
        "<RollX Min=\"-0.5\" Max=\"0.25\"/><RollZ Min=\"0\" Max=\"0.75\"/>"
        "<Type Car=\"ignored\" Bogus=\"1\"/>"
        "<Collision World=\"\" Static=\"\" Real=\"\" Detection=\"\" Car=\"\"/>"
        "<DestroyType Car=\"\" Delay=\"0.5\"/>"
        "<HitEffect FileName=\"FX\\Hit*.xml\"/><HitEffect FileName=\"FX\\None*.xml\"/>"
        "<ContactEffect FileName=\"FX\\Dust.xml\" Delay=\"0.2\"/>"
        "</lssmeshemitter>");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->sizeMultiplier, 0.5f);
    EXPECT_EQ(full->mass, 3.0f);
    EXPECT_EQ(full->friction0, 0.25f);
    EXPECT_EQ(full->friction1, 0.125f);
    EXPECT_EQ(full->rollStart[0], 0.5f);
    EXPECT_EQ(full->rollStart[1], 1.0f);
    EXPECT_EQ(full->rollSpeed[0], 2.0f);
    EXPECT_EQ(full->rollSpeed[1], 4.0f);
    // The range comes from the TTL child element; the TTL attribute of 0.1 on the emitter element
    // does not reach it.
    EXPECT_EQ(full->lifetime[0], 1.5f);
    EXPECT_EQ(full->lifetime[1], 2.5f);
    // RollY is not named in the description, so its weight keeps the default of 1 at both ends
    // while x and z take the given ranges.
    ExpectNear(full->rollAxisMin, {-0.5f, 1.0f, 0.0f});
    ExpectNear(full->rollAxisMax, {0.25f, 1.0f, 0.75f});
    // The attribute's name selects the bit and its value is not looked at: Car="ignored" still
    // gives 0x200. Bogus adds no bit, and the single log line expected below shows that it is
    // passed over silently.
    EXPECT_EQ(full->categoryBits, 0x200u);  // the default 0x10 is cleared
    // Car gives 0x200 and the other four names together give 0x17.
    EXPECT_EQ(full->collideBits, 0x217u);
    EXPECT_EQ(full->destroyCategories, 0x200u);
    EXPECT_EQ(full->destroyDelay, 0.5f);
    ASSERT_EQ(full->hitEffects.size(), 2u);
    // A folder listing has no fixed order, so either file may come first.
    for (const qzSharedString& file : full->hitEffects) {
        EXPECT_TRUE(file.EqualsNoCase(u"FX\\Hit1.xml") || file.EqualsNoCase(u"FX\\Hit2.xml"));
    }
    ASSERT_EQ(full->contactEffects.size(), 1u);
    EXPECT_TRUE(full->contactEffects[0].EqualsNoCase(u"FX\\Dust.xml"));
    // Delay means different things on the two elements: here it is the least time between contact
    // effects, on DestroyType the life left after a touch.
    EXPECT_EQ(full->contactInterval, 0.2f);
    EXPECT_EQ(log.Count(u"FX\\None*.xml not found"), 1u);
    EXPECT_EQ(log.Lines().size(), 1u);

    // A container that is not there is said once, and such an emitter throws nothing.
    qzPhysicsPropEmitter* lost = Kind("<SphereMeshEmitter Container=\"Nope\"/>");
    EXPECT_EQ(log.Count(u"MeshContainer Nope not found"), 1u);
    lost->Emit(manager, {}, {}, {}, {});
    EXPECT_TRUE(Props<qzSphereGeometry>().empty());
}

TEST_F(PhysicsProps, EachKindFitsItsShapeAndInertiaToTheMeshBounds) {
    const float s = 0.5f;
    // A mass of 12 cancels the 12 in the box inertia formula, so the expected diagonal is simply
    // (1 + 2.25, 0.25 + 2.25, 0.25 + 1) = (3.25, 2.5, 1.25).
    const float mass = 12.0f;
    // Half extents (1, 2, 3) round (0, 5, 0), size multiplier 0.5.
    for (const char* element : {"SphereMeshEmitter", "BoxMeshEmitter", "LSSMeshEmitter"}) {
        SCOPED_TRACE(element);
        Kind(std::string("<") + element +
             " Container=\"Slabs\" SizeMultiplier=\"0.5\" Mass=\"12\"/>")
            ->Emit(manager, {10.0f, 0.0f, 0.0f}, {}, {}, {});
    }
    ASSERT_EQ(Props<qzSphereGeometry>().size(), 1u);
    ASSERT_EQ(Props<qzBoxGeometry>().size(), 1u);
    ASSERT_EQ(Props<qzLSSGeometry>().size(), 1u);
    qzSpherePhysicsMesh* sphere = Props<qzSphereGeometry>().front();
    qzBoxPhysicsMesh* box = Props<qzBoxGeometry>().front();
    qzLSSPhysicsMesh* capsule = Props<qzLSSGeometry>().front();

    // The sphere takes the largest half extent, 3 x 0.5 = 1.5. Its inertia is that of a solid
    // ball, 0.4 x 12 x 1.5 x 1.5 = 10.8 about each axis.
    EXPECT_NEAR(sphere->geometry->GetRadius(), 3.0f * s, 1e-5f);
    ExpectNear(sphere->body.GetInertiaDiagonal(),
               qzVector3{1.0f, 1.0f, 1.0f} * (0.4f * mass * 2.25f));
    ExpectNear(box->geometry->GetHalfExtents(), {0.5f, 1.0f, 1.5f});
    EXPECT_NEAR(capsule->geometry->GetLength(), 1.0f, 1e-5f);
    // The radius is the diagonal of the x and z half extents, sqrt(1 + 9) x 0.5, about 1.58, so
    // the round section reaches the corners of the slab. The length of 1 equals the y half extent,
    // 2 x 0.5.
    EXPECT_NEAR(capsule->geometry->GetRadius(), std::sqrt(10.0f) * s, 1e-5f);
    // Box and capsule: the inertia of a box whose sides are h times s, (0.5, 1, 1.5).
    const qzVector3 boxInertia =
        qzVector3{1.0f + 2.25f, 0.25f + 2.25f, 0.25f + 1.0f} * (mass / 12.0f);
    ExpectNear(box->body.GetInertiaDiagonal(), boxInertia);
    ExpectNear(capsule->body.GetInertiaDiagonal(), boxInertia);
    EXPECT_NEAR(sphere->body.GetMass(), mass, 1e-5f);
    EXPECT_NEAR(box->body.GetMass(), mass, 1e-5f);
    EXPECT_NEAR(capsule->body.GetMass(), mass, 1e-5f);
    // Each shape sits on the centre of the mesh bounds, inside the body at the mesh's origin.
    ExpectNear(box->body.GetPosition(), {10.0f, 0.0f, 0.0f});
    for (qzGeometry* shape : std::vector<qzGeometry*>{sphere->geometry.get(), box->geometry.get(),
                                                      capsule->geometry.get()}) {
        qzBox around;
        shape->GetBoundingBox(around);
        // The centre stays the full 5 above the body although the size multiplier is 0.5: the
        // multiplier shrinks the shape about its centre but does not pull that centre towards the
        // body.
        ExpectNear(around.centre, {10.0f, 5.0f, 0.0f});
    }
    EXPECT_EQ(box->geometry->GetWorld(), world.get());
    EXPECT_EQ(box->geometry->owner, box);
    EXPECT_EQ(box->body.owner, box);
}

TEST_F(PhysicsProps, APropIsLaunchedWithThePlacementVelocitiesSpinAndLifetimeDrawn) {
    // Equal ends for the start angle and the speed leave nothing to chance there, so the axis
    // direction and the lifetime are what varies between the eight throws.
    qzPhysicsPropEmitter* kind = Kind(
        "<BoxMeshEmitter Container=\"Slabs\"><Roll Start0=\"0.7\" Start1=\"0.7\" Speed0=\"2\" "
        "Speed1=\"2\"/><TTL Min=\"3\" Max=\"4\"/><RollX Min=\"0\" Max=\"0\"/>"
        "<Type World=\"\"/><Collision Car=\"\"/></BoxMeshEmitter>");
    qzQuaternion rotation;
    QuaternionRotateLocalAxis(rotation, {0.0f, 1.0f, 0.0f}, 0.4f);
    const qzVector3 position{1.0f, 2.0f, 3.0f};
    const qzVector3 velocity{5.0f, 6.0f, 7.0f};
    const qzVector3 spin{0.5f, 0.0f, 0.0f};
    for (int i = 0; i < 8; ++i) {
        kind->Emit(manager, position, rotation, velocity, spin);
    }
    ASSERT_EQ(Props().size(), 8u);
    for (qzBoxPhysicsMesh* prop : Props()) {
        EXPECT_EQ(prop->geometry->GetCategoryBits(), qzPropCategory::World);
        // An exact match shows that a Collision element replaces the default mask of 0x1 instead
        // of adding to it.
        EXPECT_EQ(prop->geometry->GetCollideBits(), qzPropCategory::Car);
        ExpectNear(prop->body.GetPosition(), position);
        ExpectNear(prop->body.GetLinearVel(), velocity);
        // RollX of 0 puts the spin axis in the Y-Z plane; its speed is exactly 2.
        const qzVector3 roll = prop->body.GetAngularVel() - spin;
        EXPECT_NEAR(roll.x, 0.0f, 1e-5f);
        EXPECT_NEAR(Vector3Length(roll), 2.0f, 1e-4f);
        // The body starts turned about that axis by the start angle; the mesh at the placement.
        qzQuaternion expected = rotation;
        // The roll has length 2, so half of it is the unit axis.
        QuaternionRotateLocalAxis(expected, roll * 0.5f, 0.7f);
        qzQuaternion turned;
        prop->body.GetQuaternion(turned);
        // A quaternion and its negative are the same rotation, so the absolute dot product is
        // compared with 1, not the components.
        EXPECT_NEAR(std::fabs(turned.x * expected.x + turned.y * expected.y +
                              turned.z * expected.z + turned.w * expected.w),
                    1.0f, 1e-4f);
        ExpectNear(prop->GetWorldPosition(), position);
        ExpectNear(prop->linearVelocity, velocity);
        EXPECT_GE(prop->lifeLeft, 3.0f);
        EXPECT_LE(prop->lifeLeft, 4.0f);
    }

    // With the weights left at 1 the axis is the random direction itself: any direction.
    qzPhysicsPropEmitter* free = Kind(
        "<BoxMeshEmitter Container=\"Slabs\"><Roll Speed0=\"1\" Speed1=\"1\"/></BoxMeshEmitter>");
    float largestX = 0.0f;
    for (int i = 0; i < 16; ++i) {
        free->Emit(manager, {}, {}, {}, {});
        // The eight props from above are still in the manager, so the last in the list is taken as
        // the one just thrown.
        const qzVector3 axis = Props().back()->body.GetAngularVel();
        EXPECT_NEAR(Vector3Length(axis), 1.0f, 1e-4f);
        largestX = std::max(largestX, std::fabs(axis.x));
    }
    // If directions are spread evenly over the sphere, |x| is even over 0 to 1, and sixteen draws
    // all at or below 0.3 have a chance of about 4 in a billion.
    EXPECT_GT(largestX, 0.3f);
}

TEST_F(PhysicsProps, AManagerThatHoldsAddsBackStartsTheBodyWhereTheEmissionPutIt) {
    qzPhysicsPropEmitter* kind = Kind("<BoxMeshEmitter Container=\"Slabs\"/>");
    // While adds are frozen the prop waits in the manager and joins the scene at the flush, after
    // Emit has returned. Its pose and velocity have to survive that wait.
    manager.SetAddsFrozen(true);
    kind->Emit(manager, {4.0f, 5.0f, 6.0f}, {}, {1.0f, 0.0f, 0.0f}, {});
    manager.SetAddsFrozen(false);
    manager.FlushPendingAdds();
    ASSERT_EQ(Props().size(), 1u);
    ExpectNear(Props().front()->body.GetPosition(), {4.0f, 5.0f, 6.0f});
    ExpectNear(Props().front()->body.GetLinearVel(), {1.0f, 0.0f, 0.0f});
}

TEST_F(PhysicsProps, AirFrictionSlowsThePropAndTheMeshFollowsItsBody) {
    struct Case {
        qzVector3 velocity;
        float friction0, friction1;
        qzVector3 force;
    };
    // The force is -(friction0 + friction1 x speed) x velocity. In the first case the speed is 5,
    // so the factor is 2 + 0.5 x 5 = 4.5 and (3, 4, 0) gives (-13.5, -18, 0). In the last two the
    // squared speed is 0.000009, so just the friction0 part is left.
    const Case cases[] = {
        {{3.0f, 4.0f, 0.0f}, 2.0f, 0.5f, {-13.5f, -18.0f, 0.0f}},
        {{3.0f, 4.0f, 0.0f}, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f}},
        // A squared speed not above 1e-5 counts as no speed for the quadratic part.
        {{0.003f, 0.0f, 0.0f}, 0.0f, 100.0f, {0.0f, 0.0f, 0.0f}},
        {{0.003f, 0.0f, 0.0f}, 1.0f, 100.0f, {-0.003f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        ExpectNear(PropAirFriction(c.velocity, c.friction0, c.friction1), c.force, 1e-3f);
    }

    qzBoxPhysicsMesh* prop =
        Throw("<BoxMeshEmitter Container=\"Slabs\" Friction0=\"10\" Friction1=\"0.01\"/>");
    prop->body.SetLinearVel({100.0f, 0.0f, 0.0f});
    // The update puts the friction force on the body and the world step turns it into a change of
    // velocity, so the update has to come first.
    Step(prop, 0.05f);
    world->Step(0.05f);
    // dv = -(10 x 100 + 0.01 x 100 x 100) / 10 x 0.05
    EXPECT_NEAR(prop->body.GetLinearVel().x, 100.0f - 5.5f, 1e-2f);
    // The world step moved the body after the last update, so another update is needed before the
    // mesh's pose and velocity match it.
    Step(prop, 0.05f);
    ExpectNear(prop->GetWorldPosition(), prop->body.GetPosition());
    ExpectNear(prop->linearVelocity, prop->body.GetLinearVel());
}

TEST_F(PhysicsProps, APropGoesWhenItsLifeRunsOutOrTheGameResets) {
    qzBoxPhysicsMesh* prop =
        Throw("<BoxMeshEmitter Container=\"Slabs\"><TTL Min=\"1\" Max=\"1\"/></BoxMeshEmitter>");
    // The id is kept because the prop is gone after its last update; asking the manager by id does
    // not touch the old pointer.
    const int32_t id = prop->GetEntityId();
    Step(prop, 0.6f);
    EXPECT_EQ(manager.GetEntity(id), prop);
    // 1 - 0.6 - 0.4 leaves nothing, in float a hair below zero, and the prop goes in that same
    // update.
    Step(prop, 0.4f);
    EXPECT_EQ(manager.GetEntity(id), nullptr);

    prop = Throw("<BoxMeshEmitter Container=\"Slabs\"/>");
    // Out of the scene its shape leaves the world.
    manager.RemoveEntity(prop, 0);
    EXPECT_EQ(prop->geometry->flags & qzGeometry::InWorld, 0u);
    manager.AddEntity(prop);
    EXPECT_NE(prop->geometry->flags & qzGeometry::InWorld, 0u);
    int32_t reset = 0;
    SendMessageTo(prop, qzMessages::qzGameReset, &reset);
    // The reset ends the prop at once, with no update in between and whatever life it had left.
    EXPECT_TRUE(Props().empty());
}

TEST_F(PhysicsProps, TouchingADestroyKindEndsThePropSoonWithOneHitEffect) {
    auto* car = new Touched;
    auto* owner = new Touched;
    manager.AddEntity(car);
    manager.AddEntity(owner);
    qzPhysicsPropEmitter* kind = Kind(
        "<BoxMeshEmitter Container=\"Slabs\"><TTL Min=\"3\" Max=\"3\"/>"
        "<DestroyType Car=\"\" Delay=\"0.5\"/><HitEffect FileName=\"FX\\Hit1.xml\"/>"
        "</BoxMeshEmitter>");
    // The owner is set on the emitter before Emit, and each prop takes it over when thrown.
    kind->ownerId = owner->GetEntityId();
    kind->Emit(manager, {}, {}, {}, {});
    qzBoxPhysicsMesh* prop = Props().front();
    EXPECT_EQ(prop->ownerId, owner->GetEntityId());

    // The owner and something nobody handles are passed through; the life stays.
    EXPECT_EQ(Touch(prop, qzPropCategory::Car, owner), 0);
    EXPECT_EQ(Touch(prop, qzPropCategory::Car, nullptr), 0);
    // Other kinds are ordinary contacts.
    EXPECT_EQ(Touch(prop, qzPropCategory::World, car), 1);
    EXPECT_EQ(prop->lifeLeft, 3.0f);
    EXPECT_EQ(Effects(), 0u);

    // One bit in common with the destroy kinds is enough, even though the other shape is World as
    // well. The life drops from 3 to the delay of 0.5, and the hit effect appears at the touch,
    // not when the prop goes.
    EXPECT_EQ(Touch(prop, qzPropCategory::Car | qzPropCategory::World, car), 1);
    EXPECT_EQ(prop->lifeLeft, 0.5f);
    EXPECT_EQ(Effects(), 1u);
    EXPECT_EQ(Touch(prop, qzPropCategory::Car, car), 1);
    EXPECT_EQ(Effects(), 1u);  // once per prop
    const int32_t id = prop->GetEntityId();
    // 0.5 - 0.5 is exactly 0, so a life of zero already counts as over.
    Step(prop, 0.5f);
    EXPECT_EQ(manager.GetEntity(id), nullptr);

    // Without a delay the life ends at the touch: that contact and every later one is dropped.
    prop = Throw("<BoxMeshEmitter Container=\"Slabs\"><DestroyType Car=\"\"/></BoxMeshEmitter>");
    EXPECT_EQ(Touch(prop, qzPropCategory::Car, car), 0);
    EXPECT_EQ(prop->lifeLeft, 0.0f);
    EXPECT_EQ(Touch(prop, qzPropCategory::World, car), 0);
}

TEST_F(PhysicsProps, TheContactEffectIsSpacedByItsInterval) {
    auto* road = new Touched;
    manager.AddEntity(road);
    qzBoxPhysicsMesh* prop = Throw(
        "<BoxMeshEmitter Container=\"Slabs\"><TTL Min=\"9\" Max=\"9\"/>"
        "<ContactEffect FileName=\"FX\\Dust.xml\" Delay=\"0.2\"/></BoxMeshEmitter>");
    Touch(prop, qzPropCategory::World, road);
    EXPECT_EQ(Effects(), 0u);  // not before the first update
    Step(prop, 0.01f);
    Touch(prop, qzPropCategory::World, road);
    // This second touch comes with no time passed, so it adds no effect.
    Touch(prop, qzPropCategory::World, nullptr);
    EXPECT_EQ(Effects(), 1u);
    Step(prop, 0.1f);
    Touch(prop, qzPropCategory::World, road);
    EXPECT_EQ(Effects(), 1u);
    // 0.1 + 0.11 = 0.21 since the last effect, just past the interval of 0.2; at 0.1 it was still
    // too early.
    Step(prop, 0.11f);
    Touch(prop, qzPropCategory::World, road);
    EXPECT_EQ(Effects(), 2u);
}

TEST_F(PhysicsProps, APropFallsOntoTheRoadAndStaysOnItUnlessTheRoadEndsIt) {
    // Strong gravity keeps the fall short. Thrown at y = 20, the slab's underside starts at 20 + 5
    // - 2 = 23 above the road and lands after about 0.48 seconds, or 29 steps, well within the 120
    // steps that the loop allows.
    world->SetGravity({0.0f, -196.2f, 0.0f});
    auto* road = new Touched;
    manager.AddEntity(road);
    ground = std::make_unique<qzBoxGeometry>(qzVector3{100.0f, 1.0f, 100.0f});
    ground->owner = road;
    ground->SetCategoryBits(qzPropCategory::World);
    // The road asks for no collisions itself; the pair is found because the prop's own mask takes
    // in World.
    ground->SetCollideBits(0);
    ground->SetPosition({0.0f, -1.0f, 0.0f});
    ground->AddToWorld(world.get());

    const auto fall = [&](qzBoxPhysicsMesh* prop) {
        const int32_t id = prop->GetEntityId();
        // A prop may delete itself during its update, so the manager is asked by id before every
        // use of the pointer. 120 steps are 2 seconds, far less than the lifetime of 9, so a prop
        // that vanishes in here was ended by a contact.
        for (int i = 0; i < 120 && manager.GetEntity(id) != nullptr; ++i) {
            Step(prop, 1.0f / 60.0f);
            if (manager.GetEntity(id) != nullptr) {
                world->Collide();
                world->Step(1.0f / 60.0f);
            }
        }
        return manager.GetEntity(id) != nullptr;
    };
    qzPhysicsPropEmitter* kind =
        Kind("<BoxMeshEmitter Container=\"Slabs\"><TTL Min=\"9\" Max=\"9\"/></BoxMeshEmitter>");
    kind->Emit(manager, {0.0f, 20.0f, 0.0f}, {}, {}, {});
    qzBoxPhysicsMesh* resting = Props().front();
    ASSERT_TRUE(fall(resting));
    // The box (half height 2, centred 5 above the origin) lies on the road's top at y = 0.
    qzBox around;
    resting->geometry->GetBoundingBox(around);
    EXPECT_NEAR(around.centre.y, 2.0f, 0.3f);
    // The shape's centre rests at y = 2 and sits 5 above the body, so the body ends at 2 - 5 = -3,
    // below the road.
    EXPECT_NEAR(resting->body.GetPosition().y, -3.0f, 0.3f);
    // The resting prop has to go so that Props().front() below is the second one.
    resting->Destroy(1);

    Kind(
        "<BoxMeshEmitter Container=\"Slabs\"><TTL Min=\"9\" Max=\"9\"/>"
        "<DestroyType World=\"\" Delay=\"0.1\"/><HitEffect FileName=\"FX\\Hit2.xml\"/>"
        "</BoxMeshEmitter>")
        ->Emit(manager, {0.0f, 20.0f, 0.0f}, {}, {}, {});
    // The first touch leaves 0.1 seconds, about six more updates. The prop may go on touching the
    // road in that time, yet one hit effect is expected.
    EXPECT_FALSE(fall(Props().front()));
    EXPECT_EQ(Effects(), 1u);
}

TEST_F(PhysicsProps, APropIsSeenWhereItsShapeIsAndPassesEffectVariablesOn) {
    qzBoxPhysicsMesh* prop = Throw("<BoxMeshEmitter Container=\"Slabs\"/>");
    qzCamera view;
    view.SetViewport(0, 0, 64, 64);
    view.Update();
    // The test does not assume which way along z a fresh camera looks; it asks the frustum and
    // uses the other side as the hidden case.
    const float ahead = view.frustum.ContainsPoint({0.0f, 0.0f, 50.0f}) ? 50.0f : -50.0f;
    for (const float z : {ahead, -ahead}) {
        // At y = -5 the body puts the centre of its shape at y = 0, in the middle of the view. No
        // update is sent, so the mesh's own position is not refreshed and the answer has to come
        // from the shape.
        prop->body.SetPosition({0.0f, -5.0f, z});
        qzVisTest test;
        test.camera = &view;
        SendMessageTo(prop, qzMessages::qzVisTest, &test);
        EXPECT_EQ(test.visible, z == ahead ? 1 : 0) << z;
    }

    // Effect variables arrive as text, so the prop turns "42" into the number. A variable of
    // another name leaves the owner id alone.
    qzUpdateEffectVarMsg owner{u"ownerid", u"42"};
    SendMessageTo(prop, qzMessages::qzUpdateEffectVar, &owner);
    EXPECT_EQ(prop->ownerId, 42);
    qzUpdateEffectVarMsg other{u"TireSmoke", u"7"};
    SendMessageTo(prop, qzMessages::qzUpdateEffectVar, &other);
    EXPECT_EQ(prop->ownerId, 42);
}

}  // namespace
