/*
 * Puts the physics world through short scenes: a box landing and falling asleep, bodies holding
 * unusable numbers, space changes asked for in the middle of a collision pass, and teardown in
 * several orders. The fixture tests share the world that PhysicsTest supplies, drive it with Tick,
 * Step or Collide, and then read back poses, body records, the pending count or captured log
 * lines. Sleep and history are recorded for bodies flagged Tracked, so those tests set the flag
 * before the first step. The teardown test builds its own world because it has to destroy it
 * midway.
 */
#include "model/physics/joint.h"
#include "model/physics/tri_mesh.h"
#include "physics_fixture.h"
#include "tests/log_capture.h"

#include <cmath>
#include <limits>

namespace {

using WorldTest = PhysicsTest;

// A dynamic unit box on a body, in the world.
struct DroppedBox {
    // The three box values are half extents: with its centre at height 0.5 the box lies flat on a
    // plane at 0, which is the height the landing test expects.
    DroppedBox(qzPhysicsWorld* world, const qzVector3& position) : body(world) {
        box = new qzBoxGeometry({0.5f, 0.5f, 0.5f});
        body.SetGeometry(box);
        body.SetMass(1.0f);
        qzVector3 lengths;
        body.SetBoxInertia(lengths, {0.5f, 0.5f, 0.5f});
        body.SetPosition(position);
        body.flags |= qzBody::Tracked;
        body.Enable();
        box->AddToWorld(world);
    }
    // This runs before the members are destroyed, so the geometry goes while its body still
    // exists.
    ~DroppedBox() { delete box; }
    qzBody body;
    qzBoxGeometry* box;
};

TEST_F(WorldTest, BoxDroppedOnPlaneComesToRestAndSleeps) {
    qzPlaneGeometry ground(0.0f, 1.0f, 0.0f, 0.0f);
    ground.AddToWorld(world.get());
    DroppedBox dropped(world.get(), {0.0f, 3.0f, 0.0f});

    Tick(60);
    EXPECT_TRUE(dropped.body.IsEnabled());  // still falling or settling after one second
    Tick(300);
    qzVector3 position = dropped.body.GetPosition();
    EXPECT_NEAR(position.y, 0.5f, 0.01f);
    // Three solver iterations per step let a flat landing shuffle the box a little.
    EXPECT_NEAR(position.x, 0.0f, 0.2f);
    EXPECT_NEAR(position.z, 0.0f, 0.2f);
    EXPECT_FALSE(dropped.body.IsEnabled());
    // Asleep: the box stays where it lies.
    Tick(60);
    // Compared with the height just read and not with 0.5, because the landing is only good to
    // 0.01 while a sleeping box must not move at all.
    EXPECT_NEAR(dropped.body.GetPosition().y, position.y, 1e-6f);
}

TEST(PhysicsWorldStatic, IsBadPhysicsFloat) {
    struct Case {
        double value;
        bool bad;
    };
    // The limit itself still counts as good: 1,000,000 passes and 1,000,001 does not, on either
    // side of zero. Both are below 2^24 (16,777,216) and so exact as floats, which lets one table
    // serve the double and the float call.
    const Case cases[] = {{0.0, false},
                          {1000000.0, false},
                          {-1000000.0, false},
                          {1000001.0, true},
                          {-1000001.0, true},
                          {std::numeric_limits<double>::quiet_NaN(), true},
                          {std::numeric_limits<double>::infinity(), true},
                          {-std::numeric_limits<double>::infinity(), true}};
    for (const Case& c : cases) {
        EXPECT_EQ(qzPhysicsWorld::IsBadPhysicsFloat(c.value), c.bad) << c.value;
        EXPECT_EQ(qzPhysicsWorld::IsBadPhysicsFloat(static_cast<float>(c.value)), c.bad) << c.value;
    }
}

TEST_F(WorldTest, TrackedBodyAtRestSleepsOnceRestTimePassesOneSecond) {
    qzBody body(world.get());
    body.flags |= qzBody::Tracked;
    body.DisableGravity();
    body.Enable();
    // Quarter-second steps are exact in binary, so four of them add up to 1.0 with no rounding
    // that could tip the rest time over the limit. The fifth step makes 1.25.
    for (int i = 0; i < 4; ++i) {
        world->Step(0.25f);
    }
    EXPECT_TRUE(body.IsEnabled());  // exactly 1 s is not past 1 s
    world->Step(0.25f);
    EXPECT_FALSE(body.IsEnabled());
    // Falling asleep clears the rest time, so a body enabled again starts a new rest period from
    // zero.
    EXPECT_EQ(world->GetBodyRecords()[0].restTime, 0.0f);
    // A moving body never accumulates rest.
    body.Enable();
    body.SetLinearVel({2.0f, 0.0f, 0.0f});
    world->Step(0.25f);
    EXPECT_EQ(world->GetBodyRecords()[0].restTime, 0.0f);
}

TEST_F(WorldTest, HistoryWrapsAfterFiftyStates) {
    qzBody body(world.get());
    body.flags |= qzBody::Tracked;
    body.DisableGravity();
    body.Enable();
    body.SetLinearVel({1.5f, 0.0f, 0.0f});  // too fast to sleep
    // With one state recorded per step, 53 steps fill the 50 slots once and overwrite slots 0 to
    // 2, which leaves slot 53 - 50 = 3 as the next to write.
    for (int i = 0; i < 53; ++i) {
        world->Step(0.01f);
    }
    const qzBodyRecord& record = world->GetBodyRecords()[0];
    EXPECT_EQ(record.history.size(), qzBodyRecord::kHistoryLength);
    EXPECT_EQ(record.ringIndex, 3);
}

// Bad values, however they arrive, never reach the integrator: tracked bodies go back to their
// last recorded state at rest.
TEST_F(WorldTest, TrackedBodyWithBadStateIsPutBackAtRest) {
    struct Case {
        const char* name;
        std::function<void(qzBody&)> spoil;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"NaN position",
         [&](qzBody& b) {
             b.SetPosition({nan, 0.0f, 0.0f});
         }},
        {"NaN force",
         [&](qzBody& b) {
             b.AddForce({0.0f, nan, 0.0f});
         }},
        {"infinite torque",
         [&](qzBody& b) {
             b.AddTorque({std::numeric_limits<float>::infinity(), 0.0f, 0.0f});
         }},
        {"huge force",
         [&](qzBody& b) {
             b.AddForce({1e12f, 0.0f, 0.0f});
         }},
        {"huge velocity",
         [&](qzBody& b) {
             b.SetLinearVel({0.0f, 0.0f, 5e6f});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qzBody body(world.get());
        body.flags |= qzBody::Tracked;
        body.DisableGravity();
        body.SetPosition({1.0f, 2.0f, 3.0f});
        body.Enable();
        body.SetLinearVel({1.0f, 1.0f, 0.0f});
        // A good step comes first so that there is a state to go back to: x = 1.0 + 1.0 * 0.1 =
        // 1.1.
        world->Step(0.1f);
        qzVector3 recorded = body.GetPosition();
        ASSERT_NEAR(recorded.x, 1.1f, 1e-5f);

        c.spoil(body);
        world->Step(0.1f);
        qzVector3 position = body.GetPosition();
        EXPECT_NEAR(position.x, recorded.x, 1e-5f);
        EXPECT_NEAR(position.y, recorded.y, 1e-5f);
        EXPECT_NEAR(position.z, recorded.z, 1e-5f);
        // The body was moving at (1, 1, 0) before it was spoiled; the put-back restores its place
        // but not that motion.
        EXPECT_EQ(body.GetLinearVel(), kZeroVector3);
        EXPECT_EQ(body.GetAngularVel(), kZeroVector3);
    }
}

// Untracked bodies have no history; a NaN joined to another body would stop the process inside
// the library, so it is put back to its last good pose with a console line.
TEST_F(WorldTest, UntrackedBodyWithNaNIsRepairedBeforeItSpreads) {
    qzBody first(world.get());
    qzBody second(world.get());
    first.SetPosition({0.0f, 5.0f, 0.0f});
    second.SetPosition({1.0f, 5.0f, 0.0f});
    first.Enable();
    second.Enable();
    qzHingeJoint hinge(world.get());
    hinge.Attach(&first, &second);
    hinge.AttachBodies();
    hinge.SetAnchor({0.5f, 5.0f, 0.0f});
    hinge.SetAxis(0.0f, 0.0f, 1.0f);
    world->Step(0.01f);

    LogCapture log;
    // Two routes for bad numbers: a NaN waiting in the force of one body, and an infinity already
    // in the spin of the other. The message must come once for each body.
    first.AddForce({std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f});
    second.SetAngularVel({0.0f, std::numeric_limits<float>::infinity(), 0.0f});
    world->Step(0.01f);
    EXPECT_EQ(
        log.Count(u"qzPhysicsWorld: a body held values the step cannot take; put back at rest"),
        2u);
    for (qzBody* body : {&first, &second}) {
        qzVector3 p = body->GetPosition();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_NEAR(p.y, 5.0f, 0.01f);
    }
}

TEST_F(WorldTest, StepLengthThatIsNotPositiveIsRefused) {
    qzBody body(world.get());
    body.Enable();
    LogCapture log;
    world->Step(0.0f);
    world->Step(-1.0f);
    // NaN fails every ordered comparison, so a guard that only asked whether the length is at most
    // zero would let it through.
    world->Step(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(body.GetPosition(), kZeroVector3);
}

// Geometry changes made by handlers during a pass wait for its end.
class qzMembershipOwner : public qzEntity {
    QZ_CLASS(qzMembershipOwner, qzEntity, QZ_ON(qzMessages::qzCollisionCull, OnCull))

    void OnCull(qzCollisionInfo*) {
        // Each request is followed at once by a question to the world, so the flags hold the state
        // of the space during the pass and not after it.
        if (toAdd != nullptr) {
            toAdd->AddToWorld(world);
            addedDuringPass = world->IsInSpace(toAdd);
        }
        if (toRemove != nullptr) {
            toRemove->RemoveFromWorld(world);
            removedDuringPass = !world->IsInSpace(toRemove);
        }
        if (toDelete != nullptr) {
            delete toDelete;
            // One pass can send several culls, and a second delete of the same geometry would be
            // undefined behaviour.
            toDelete = nullptr;
        }
        pendingDuringPass = world->GetPendingCount();
        // Later culls in the same pass find null pointers, make no second request and just read
        // the pending count again.
        toAdd = toRemove = nullptr;
    }

    qzPhysicsWorld* world = nullptr;
    qzGeometry* toAdd = nullptr;
    qzGeometry* toRemove = nullptr;
    qzGeometry* toDelete = nullptr;
    // Both flags start with the answer the test does not want, so a handler that was never called
    // makes it fail.
    bool addedDuringPass = true;
    bool removedDuringPass = true;
    size_t pendingDuringPass = 0;
};

TEST_F(WorldTest, HandlersChangeTheSpaceOnlyAfterThePass) {
    qzMembershipOwner owner;
    owner.world = world.get();
    qzBody body(world.get());
    body.Enable();
    qzSphereGeometry sphere(1.0f);
    sphere.owner = &owner;
    body.SetGeometry(&sphere);
    sphere.AddToWorld(world.get());
    // The floor's top lies at -0.5 and the sphere reaches down to -1, so the two overlap and the
    // owner gets its cull. The leaving sphere stands 20 units away, where no contact confuses its
    // removal.
    qzBoxGeometry floor({5.0f, 0.5f, 5.0f});
    floor.SetPosition({0.0f, -1.0f, 0.0f});
    floor.AddToWorld(world.get());
    qzSphereGeometry leaving(0.5f);
    leaving.SetPosition({20.0f, 0.0f, 0.0f});
    leaving.AddToWorld(world.get());

    qzSphereGeometry* late = new qzSphereGeometry(0.5f);
    qzSphereGeometry* doomed = new qzSphereGeometry(0.5f);
    doomed->SetPosition({0.0f, 0.5f, 0.0f});
    doomed->AddToWorld(world.get());
    owner.toAdd = late;
    owner.toRemove = &leaving;
    owner.toDelete = doomed;

    world->Collide();
    EXPECT_FALSE(owner.addedDuringPass);
    EXPECT_FALSE(owner.removedDuringPass);
    EXPECT_EQ(owner.pendingDuringPass, 3u);  // the add, the removal and the destruction wait
    EXPECT_EQ(world->GetPendingCount(), 0u);
    EXPECT_TRUE(world->IsInSpace(late));
    EXPECT_FALSE(world->IsInSpace(&leaving));
    EXPECT_TRUE(late->flags & qzGeometry::InWorld);
    EXPECT_FALSE(leaving.flags & qzGeometry::InWorld);

    // The late sphere collides from now on: a single test against the world finds the floor.
    qzTestOwner lateOwner;
    late->owner = &lateOwner;
    // Radius 0.5 at height -0.2 reaches down to -0.7, past the floor's top at -0.5.
    late->SetPosition({0.0f, -0.2f, 0.0f});
    late->CollideWithWorld();
    EXPECT_FALSE(lateOwner.culls.empty());
    world->Step(0.01f);
    delete late;
}

// Teardown in any order leaves nothing behind and touches nothing freed (checked by the
// address sanitizer that the tests run under).
TEST(PhysicsTeardown, AnyOrder) {
    enum Order { WorldFirst, GeometryFirst, BodyFirst };
    for (Order order : {WorldFirst, GeometryFirst, BodyFirst}) {
        SCOPED_TRACE(order);
        RegisterPhysics();
        auto world = std::make_unique<qzPhysicsWorld>();
        world->CreateSpace();
        world->SetGravity({0.0f, -9.81f, 0.0f});
        auto body = std::make_unique<qzBody>(world.get());
        auto other = std::make_unique<qzBody>(world.get());
        auto box = std::make_unique<qzBoxGeometry>(qzVector3{0.5f, 0.5f, 0.5f});
        auto sphere = std::make_unique<qzSphereGeometry>(0.5f);
        auto ground = std::make_unique<qzTriMeshGeometry>(nullptr);
        // The two triangles share the diagonal from corner 0 to corner 2 and face up: for the
        // first, (20, 0, 20) x (20, 0, 0) = (0, 400, 0).
        ground->GetVertices() = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
        ground->GetIndices() = {{0, 2, 1}, {0, 3, 2}};
        ASSERT_TRUE(ground->Build());
        auto hinge = std::make_unique<qzHingeJoint>(world.get());
        body->SetGeometry(box.get());
        // Half extents of 0.5 at height 0.4 sink the box 0.1 into the ground, so the pass has a
        // contact to make joints for.
        body->SetPosition({0.0f, 0.4f, 0.0f});
        body->Enable();
        sphere->SetBody(other.get());
        sphere->SetOffset({0.0f, 0.2f, 0.0f});
        other->SetPosition({1.5f, 0.3f, 0.0f});
        other->Enable();
        hinge->Attach(body.get(), other.get());
        hinge->AttachBodies();
        box->AddToWorld(world.get());
        sphere->AddToWorld(world.get());
        ground->AddToWorld(world.get());
        world->Collide();
        EXPECT_GT(world->GetJointsInUse(), 0);
        world->Step(0.01f);
        world->Collide();  // contact joints left for a step that never comes

        switch (order) {
            case WorldFirst:
                // The world goes while bodies, geometries and the hinge still point to it. It has
                // to clear their links, or their own destructors would reach into freed memory.
                world.reset();
                EXPECT_EQ(box->GetWorld(), nullptr);
                EXPECT_EQ(body->GetBodyId(), nullptr);
                hinge.reset();
                ground.reset();
                body.reset();
                box.reset();
                break;
            case GeometryFirst:
                box.reset();
                ground.reset();
                sphere.reset();
                EXPECT_EQ(body->GetGeometry(), nullptr);
                hinge.reset();
                body.reset();
                world.reset();
                break;
            case BodyFirst:
                body.reset();
                other.reset();
                EXPECT_EQ(box->GetBody(), nullptr);
                // The hinge and the waiting contact joints were made for bodies that no longer
                // exist, and the step has to run in spite of that.
                world->Step(0.01f);
                world.reset();
                break;
        }
        // Whatever a case did not reset is destroyed after this call, at the end of the loop body
        // and in reverse order of declaration. The world is already gone by then in all three
        // cases.
        ShutdownPhysics();
    }
}

TEST_F(WorldTest, GeometryCanBeAddedBeforeTheSpaceExists) {
    qzPhysicsWorld early;
    qzSphereGeometry sphere(1.0f);
    sphere.AddToWorld(&early);
    qzSphereGeometry other(1.0f);
    other.AddToWorld(&early);
    early.CreateSpace();
    qzTestOwner owner;
    sphere.owner = &owner;
    sphere.flags |= qzGeometry::AlwaysCollide;
    early.Collide();
    // Both spheres have radius 1 and were never moved apart, so a single cull shows that both
    // additions made before CreateSpace reached the space.
    EXPECT_EQ(owner.culls.size(), 1u);
}

}  // namespace
