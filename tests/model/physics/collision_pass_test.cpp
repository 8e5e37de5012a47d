#include "model/physics/collision_pass.h"
#include "model/physics/tri_mesh.h"
#include "physics_fixture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

using CollisionTest = PhysicsTest;

void ExpectNear(const qzVector3& a, const qzVector3& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Two overlapping unit spheres, each on its own body.
struct SpherePair {
    explicit SpherePair(qzPhysicsWorld* world) : bodyA(world), bodyB(world), a(0.5f), b(0.5f) {
        bodyA.SetGeometry(&a);
        bodyB.SetGeometry(&b);
        bodyB.SetPosition({0.8f, 0.0f, 0.0f});
        bodyA.DisableGravity();
        bodyB.DisableGravity();
        a.owner = &ownerA;
        b.owner = &ownerB;
        a.AddToWorld(world);
        b.AddToWorld(world);
    }
    qzBody bodyA, bodyB;
    qzSphereGeometry a, b;
    qzTestOwner ownerA, ownerB;
};

TEST_F(CollisionTest, FilterOnFlagsAndBodies) {
    constexpr uint32_t Y = qzGeometry::Yielding, A = qzGeometry::Active,
                       C = qzGeometry::AlwaysCollide;
    struct Case {
        uint32_t flagsA, flagsB;
        bool enabledA, enabledB;
        bool collides;
    };
    const Case cases[] = {
        {0, 0, true, false, true},    // one enabled body is enough
        {0, 0, false, false, false},  // both asleep
        {A, 0, false, false, true},   // active meets sleeping bodies
        {0, A, false, false, true},
        {A, Y, false, false, true},  // the yielding side's body counts for an active one
        {A, A | Y, false, false, true},
        {Y, Y, true, true, false},  // two yielding never meet
        {Y | C, Y, false, false, true},
        {0, C, false, false, true},
        {Y, 0, true, false, true},  // the body test decides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.flagsA << " " << c.flagsB << " " << c.enabledA << c.enabledB);
        SpherePair pair(world.get());
        pair.a.flags |= c.flagsA;
        pair.b.flags |= c.flagsB;
        c.enabledA ? pair.bodyA.Enable() : pair.bodyA.Disable();
        c.enabledB ? pair.bodyB.Enable() : pair.bodyB.Disable();
        EXPECT_EQ(ShouldCollide(&pair.a, &pair.b), c.collides);
        EXPECT_EQ(ShouldCollide(&pair.b, &pair.a), c.collides);
        world->Collide();
        EXPECT_EQ(!pair.ownerA.culls.empty(), c.collides);
        EXPECT_EQ(world->GetJointsInUse() > 0, c.collides && !((c.flagsA & Y) && (c.flagsB & Y)));
        world->Step(0.01f);
    }
}

TEST_F(CollisionTest, MessagesCarryBothGeometriesAndContactSides) {
    SpherePair pair(world.get());
    pair.bodyA.Enable();
    world->Collide();
    ASSERT_EQ(pair.ownerA.culls.size(), 1u);
    ASSERT_EQ(pair.ownerB.culls.size(), 1u);
    EXPECT_EQ(pair.ownerA.collisions.size(), 1u);
    EXPECT_EQ(pair.ownerB.collisions.size(), 1u);
    EXPECT_EQ(pair.ownerA.collisions[0].geometry, &pair.a);
    EXPECT_EQ(pair.ownerA.collisions[0].otherGeometry, &pair.b);
    ASSERT_EQ(pair.ownerA.contacts.size(), 1u);
    ASSERT_EQ(pair.ownerB.contacts.size(), 1u);
    const qzContactInfo& seenByA = pair.ownerA.contacts[0];
    const qzContactInfo& seenByB = pair.ownerB.contacts[0];
    EXPECT_EQ(seenByA.geometry, &pair.a);
    EXPECT_EQ(seenByA.body, &pair.bodyA);
    EXPECT_EQ(seenByA.otherBody, &pair.bodyB);
    EXPECT_EQ(seenByA.handler, &pair.ownerA);
    EXPECT_EQ(seenByA.otherHandler, &pair.ownerB);
    EXPECT_NEAR(seenByA.depth, 0.2f, 1e-5f);
    EXPECT_EQ(seenByA.mu, 100.0f);
    // Each side's normal moves its own geometry out of the other.
    ExpectNear(seenByA.normal, {-1.0f, 0.0f, 0.0f});
    ExpectNear(seenByB.normal, {1.0f, 0.0f, 0.0f});
    EXPECT_EQ(world->GetJointsInUse(), 1);
    // The joint names the pair in the order the space offered it.
    const qzContactJoint& joint = world->GetContactJoint(0);
    bool aFirst = joint.GetGeometry1() == &pair.a;
    EXPECT_EQ(joint.GetBody1(), aFirst ? &pair.bodyA : &pair.bodyB);
    EXPECT_EQ(joint.GetBody2(), aFirst ? &pair.bodyB : &pair.bodyA);
    EXPECT_EQ(joint.GetGeometry2(), aFirst ? &pair.b : &pair.a);
    world->Step(0.01f);
    // The contact joint pushed the spheres apart.
    EXPECT_LT(pair.bodyA.GetLinearVel().x, 0.0f);
    EXPECT_GT(pair.bodyB.GetLinearVel().x, 0.0f);
    EXPECT_EQ(world->GetJointsInUse(), 0);
}

TEST_F(CollisionTest, OwnersVetoPairs) {
    enum Veto { CullByA, CullByB, CollisionByA, CollisionByB };
    for (Veto veto : {CullByA, CullByB, CollisionByA, CollisionByB}) {
        SCOPED_TRACE(veto);
        SpherePair pair(world.get());
        pair.bodyA.Enable();
        pair.bodyB.Enable();
        pair.ownerA.vetoCull = veto == CullByA;
        pair.ownerB.vetoCull = veto == CullByB;
        pair.ownerA.vetoCollision = veto == CollisionByA;
        pair.ownerB.vetoCollision = veto == CollisionByB;
        world->Collide();
        EXPECT_EQ(world->GetJointsInUse(), 0);
        EXPECT_TRUE(pair.ownerA.contacts.empty());
        EXPECT_TRUE(pair.ownerB.contacts.empty());
        if (veto == CollisionByA) {
            EXPECT_EQ(pair.ownerA.collisions.size(), 1u);
        } else if (veto == CollisionByB) {
            EXPECT_EQ(pair.ownerB.collisions.size(), 1u);
        } else {
            EXPECT_TRUE(pair.ownerA.collisions.empty());
            EXPECT_TRUE(pair.ownerB.collisions.empty());
        }
        world->Step(0.01f);
        // Vetoed pairs do not collide: the spheres stay put.
        EXPECT_EQ(pair.bodyA.GetLinearVel(), kZeroVector3);
    }
}

// A box resting on a plane gives four contacts; handlers drop one, or the rest of the pair.
TEST_F(CollisionTest, ContactHandlersDropContactsOrThePair) {
    struct Case {
        int dropAt;
        bool stopPair;
        int joints;
    };
    const Case cases[] = {{-1, false, 4}, {0, false, 3}, {2, false, 3}, {1, true, 1}, {0, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dropAt << " " << c.stopPair);
        qzPlaneGeometry ground(0.0f, 1.0f, 0.0f, 0.0f);
        ground.AddToWorld(world.get());
        qzBody body(world.get());
        qzBoxGeometry box({0.5f, 0.5f, 0.5f});
        qzTestOwner owner;
        box.owner = &owner;
        body.SetGeometry(&box);
        body.SetPosition({0.0f, 0.49f, 0.0f});
        body.Enable();
        box.AddToWorld(world.get());
        int seen = 0;
        owner.onContact = [&](qzContactInfo& info) {
            if (seen++ == c.dropAt) {
                info.keep = 0;
                info.continuePair = c.stopPair ? 0 : 1;
            }
        };
        world->Collide();
        EXPECT_EQ(world->GetJointsInUse(), c.joints);
        world->Step(0.01f);
    }
}

TEST_F(CollisionTest, ResponseRulesChooseTheBodiesOfTheJoint) {
    enum Rule { IgnoreBoth, IgnoreA, SoleA, YieldingA, SameBody };
    for (Rule rule : {IgnoreBoth, IgnoreA, SoleA, YieldingA, SameBody}) {
        SCOPED_TRACE(rule);
        SpherePair pair(world.get());
        pair.bodyA.Enable();
        if (rule == YieldingA) {
            pair.a.flags |= qzGeometry::Yielding;
        }
        pair.ownerA.onContact = [&](qzContactInfo& info) {
            info.ignoreResponse = rule == IgnoreBoth || rule == IgnoreA;
            info.soleResponse = rule == SoleA;
            if (rule == SameBody) {
                info.body = info.otherBody;
            }
        };
        pair.ownerB.onContact = [&](qzContactInfo& info) {
            info.ignoreResponse = rule == IgnoreBoth;
        };
        world->Collide();
        switch (rule) {
            case IgnoreBoth: {  // cancels out: both bodies answer
                ASSERT_EQ(world->GetJointsInUse(), 1);
                const qzContactJoint& joint = world->GetContactJoint(0);
                EXPECT_NE(joint.GetBody1(), nullptr);
                EXPECT_NE(joint.GetBody2(), nullptr);
                EXPECT_NE(joint.GetBody1(), joint.GetBody2());
                break;
            }
            case IgnoreA:
                ASSERT_EQ(world->GetJointsInUse(), 1);
                EXPECT_EQ(world->GetContactJoint(0).GetBody1(), &pair.bodyB);
                EXPECT_EQ(world->GetContactJoint(0).GetBody2(), nullptr);
                EXPECT_EQ(world->GetContactJoint(0).GetGeometry1(), &pair.b);
                EXPECT_TRUE(pair.bodyB.IsEnabled());
                break;
            case SoleA:
            case YieldingA:
                ASSERT_EQ(world->GetJointsInUse(), 1);
                EXPECT_EQ(world->GetContactJoint(0).GetBody1(), &pair.bodyA);
                EXPECT_EQ(world->GetContactJoint(0).GetBody2(), nullptr);
                EXPECT_TRUE(pair.bodyA.IsEnabled());
                break;
            case SameBody:
                EXPECT_EQ(world->GetJointsInUse(), 0);
                break;
        }
        world->Step(0.01f);
        if (rule == SoleA || rule == YieldingA) {
            EXPECT_EQ(pair.bodyB.GetLinearVel(), kZeroVector3);
            EXPECT_LT(pair.bodyA.GetLinearVel().x, 0.0f);
        }
    }
}

TEST_F(CollisionTest, SurfacesCombineBothSides) {
    qzContactInfo a, b;
    a.mu = 0.5f;
    b.mu = 0.4f;
    b.frictionDirection = {0.0f, 0.0f, 1.0f};
    a.slip1 = 0.1f;
    a.bounce = 0.2f;
    b.bounce = 0.3f;
    a.bounceVelocity = 2.0f;
    b.bounceVelocity = 3.0f;
    b.softCfm = 0.01f;
    SpherePair pair(world.get());
    pair.bodyA.Enable();
    pair.ownerA.onContact = [&](qzContactInfo& info) {
        info.mu = a.mu, info.slip1 = a.slip1, info.bounce = a.bounce,
        info.bounceVelocity = a.bounceVelocity;
    };
    pair.ownerB.onContact = [&](qzContactInfo& info) {
        info.mu = b.mu, info.frictionDirection = b.frictionDirection, info.bounce = b.bounce,
        info.bounceVelocity = b.bounceVelocity, info.softCfm = b.softCfm;
    };
    pair.bodyA.SetLinearVel({3.0f, 0.0f, 0.0f});
    world->Collide();
    world->Step(0.01f);
    // Half the combined restitution shows in the separating speed.
    EXPECT_LT(pair.bodyA.GetLinearVel().x, 0.0f);
}

TEST_F(CollisionTest, ContactForcesReachListenersAfterTheStep) {
    qzPlaneGeometry ground(0.0f, 1.0f, 0.0f, 0.0f);
    ground.AddToWorld(world.get());
    qzBody body(world.get());
    body.SetMass(2.0f);
    qzSphereGeometry ball(0.5f);
    qzTestOwner listener;
    ball.owner = &listener;
    body.SetGeometry(&ball);
    body.SetPosition({0.0f, 0.49f, 0.0f});
    body.Enable();
    ball.AddToWorld(world.get());
    qzTestContactOwner deaf;
    ground.owner = &deaf;

    world->Collide();
    EXPECT_TRUE(listener.forces.empty());
    ASSERT_EQ(world->GetJointsInUse(), 1);
    EXPECT_EQ(world->GetContactJoint(0).listeners.size(), 1u);  // the plane's owner does not listen
    world->Step(0.01f);
    ASSERT_EQ(listener.forces.size(), 1u);
    const qzPhysicsForceInfo& force = listener.forces[0];
    EXPECT_EQ(force.joint, &world->GetContactJoint(0));
    EXPECT_EQ(force.stepLength, 0.01f);
    EXPECT_GT(force.force1.y, 2.0f * 9.81f * 0.5f);  // at least carries the weight
    EXPECT_EQ(force.force2, kZeroVector3);           // the plane has no body
    // Nothing is reported for a joint whose body went before the step.
    listener.forces.clear();
    qzBody* doomed = new qzBody(world.get());
    qzSphereGeometry other(0.5f);
    doomed->SetGeometry(&other);
    doomed->SetPosition({5.0f, 0.45f, 0.0f});
    doomed->Enable();
    other.owner = &listener;
    other.AddToWorld(world.get());
    body.SetPosition({0.0f, 0.45f, 0.0f});  // the last step pushed it out of the plane
    world->Collide();
    EXPECT_EQ(world->GetJointsInUse(), 2);
    delete doomed;
    world->Step(0.01f);
    ASSERT_EQ(listener.forces.size(), 1u);
    EXPECT_EQ(listener.forces[0].joint->GetBody1(), &body);
}

TEST_F(CollisionTest, SphereRollsDownASlopeOnItsNormal) {
    const float angle = 0.5f;
    qzVector3 normal{0.0f, std::cos(angle), std::sin(angle)};
    qzPlaneGeometry slope(normal.x, normal.y, normal.z, 0.0f);
    slope.AddToWorld(world.get());
    qzBody body(world.get());
    qzSphereGeometry ball(0.5f);
    qzTestOwner owner;
    ball.owner = &owner;
    body.SetGeometry(&ball);
    body.SetSphereInertia(0.5f);
    body.SetPosition(Vector3Scale(normal, 0.49f));
    body.Enable();
    ball.AddToWorld(world.get());
    Tick(60);
    ASSERT_FALSE(owner.contacts.empty());
    for (const qzContactInfo& contact : owner.contacts) {
        ExpectNear(contact.normal, normal, 1e-3f);
    }
    // Downhill is +Z for this slope; it rolls, keeping to the surface.
    qzVector3 velocity = body.GetLinearVel();
    EXPECT_GT(velocity.z, 1.0f);
    EXPECT_NEAR(Vector3Dot(velocity, normal), 0.0f, 0.2f);
    EXPECT_GT(Vector3Length(body.GetAngularVel()), 1.0f);
}

// A square of two triangles; the sphere sits on their shared edge.
struct EdgeFixture {
    EdgeFixture() : mesh(nullptr), ball(0.5f) {
        mesh.GetVertices() = {{-2, 0, -2}, {2, 0, -2}, {2, 0, 2}, {-2, 0, 2}};
        mesh.GetIndices() = {{0, 2, 1}, {0, 3, 2}};
        mesh.Build();
        mesh.owner = &meshOwner;
        ball.owner = &ballOwner;
        ball.SetPosition({0.0f, 0.4f, 0.0f});  // on the diagonal from corner 0 to corner 2
    }
    qzTriMeshGeometry mesh;
    qzSphereGeometry ball;
    qzTestOwner meshOwner, ballOwner;
};

TEST_F(CollisionTest, FlaggedSphereGetsOneContactOnASharedEdge) {
    for (bool flagged : {false, true}) {
        for (bool sphereFirst : {false, true}) {
            SCOPED_TRACE(testing::Message() << flagged << sphereFirst);
            EdgeFixture f;
            if (flagged) {
                f.ball.SetSphereTriMeshContactFlag();
            }
            sphereFirst ? f.ball.CollideWith(&f.mesh) : f.mesh.CollideWith(&f.ball);
            ASSERT_EQ(f.ballOwner.contacts.size(), flagged ? 1u : 2u);
            for (const qzContactInfo& c : f.ballOwner.contacts) {
                ExpectNear(c.normal, {0.0f, 1.0f, 0.0f}, 1e-4f);
                // Merged: the depth keeps the summed push of both contacts, 0.1 * sqrt(2).
                EXPECT_NEAR(c.depth, flagged ? 0.1f * std::sqrt(2.0f) : 0.1f, 1e-4f);
                ExpectNear(c.position, {0.0f, 0.0f, 0.0f}, 0.5f);
            }
            EXPECT_EQ(f.meshOwner.contacts.size(), f.ballOwner.contacts.size());
            ExpectNear(f.meshOwner.contacts[0].normal, {0.0f, -1.0f, 0.0f}, 1e-4f);
        }
    }
}

TEST_F(CollisionTest, FlaggedSphereMergesInTheWorldToo) {
    EdgeFixture f;
    f.ball.SetSphereTriMeshContactFlag();
    qzBody body(world.get());
    body.SetGeometry(&f.ball);
    body.SetPosition({0.0f, 0.4f, 0.0f});
    body.Enable();
    f.ball.AddToWorld(world.get());
    f.mesh.AddToWorld(world.get());
    world->Collide();
    EXPECT_EQ(world->GetJointsInUse(), 1);
    EXPECT_EQ(f.ballOwner.contacts.size(), 1u);
    world->Step(0.01f);
}

TEST_F(CollisionTest, TriangleOwnersLeaveTrianglesOut) {
    EdgeFixture f;
    f.ball.SetPosition({-1.0f, 0.4f, 1.0f});  // over triangle 1 only
    f.meshOwner.onTriangle = [](qzTriangleContactInfo& info) {
        if (info.triangle == 1) {
            info.keep = 0;
        }
    };
    EXPECT_FALSE(f.ball.CollideWith(&f.mesh));
    EXPECT_TRUE(f.ballOwner.contacts.empty());
    // Both owners were asked, each about its own side.
    ASSERT_FALSE(f.ballOwner.triangles.empty());
    ASSERT_FALSE(f.meshOwner.triangles.empty());
    EXPECT_EQ(f.meshOwner.triangles[0].geometry, &f.mesh);
    EXPECT_EQ(f.meshOwner.triangles[0].otherGeometry, &f.ball);
    EXPECT_EQ(f.ballOwner.triangles[0].geometry, &f.ball);
    EXPECT_EQ(f.ballOwner.triangles[0].handler, &f.ballOwner);
    EXPECT_EQ(f.ballOwner.triangles[0].otherHandler, &f.meshOwner);
    f.meshOwner.onTriangle = nullptr;
    EXPECT_TRUE(f.ball.CollideWith(&f.mesh));
}

// A mesh whose two triangles have owners of their own, as the level's geometry has.
class qzTwoOwnerMesh : public qzTriMeshGeometry {
public:
    qzTwoOwnerMesh() : qzTriMeshGeometry(nullptr) {}
    qzEntity* GetOwner(int32_t triangle) override {
        return triangle == 0 || triangle == 1 ? owners[triangle] : owner;
    }
    qzEntity* owners[2] = {nullptr, nullptr};
};

// Hears no physics message.
class qzTestSilentOwner : public qzEntity {
    QZ_CLASS(qzTestSilentOwner, qzEntity)
};

TEST_F(CollisionTest, OwnersThatDoNotListenLeaveTheirContactsToTheLibrary) {
    // A ball on the diagonal touches both triangles: one contact each.
    struct Case {
        int listening;  // the triangle whose owner listens; the other's owner hears nothing
        bool drop;      // the listener drops its contact
    };
    for (const Case& test : {Case{0, false}, Case{1, false}, Case{0, true}, Case{1, true}}) {
        SCOPED_TRACE(testing::Message() << test.listening << test.drop);
        qzTwoOwnerMesh mesh;
        mesh.GetVertices() = {{-2, 0, -2}, {2, 0, -2}, {2, 0, 2}, {-2, 0, 2}};
        mesh.GetIndices() = {{0, 2, 1}, {0, 3, 2}};
        mesh.Build();
        qzTestOwner listener;
        qzTestSilentOwner silent;
        mesh.owners[test.listening] = &listener;
        mesh.owners[1 - test.listening] = &silent;
        if (test.drop) {
            listener.onContact = [](qzContactInfo& info) { info.keep = 0; };
        }
        mesh.AddToWorld(world.get());
        qzSphereGeometry ball(0.5f);
        qzBody body(world.get());
        body.SetGeometry(&ball);
        body.SetPosition({0.0f, 0.4f, 0.0f});
        body.Enable();
        ball.AddToWorld(world.get());

        world->Collide();
        EXPECT_EQ(world->GetJointsInUse(), test.drop ? 1 : 2);
        ASSERT_EQ(listener.contacts.size(), 1u);
        EXPECT_EQ(listener.contacts[0].handler, &listener);
        EXPECT_EQ(listener.contacts[0].geometry, &mesh);
        ASSERT_FALSE(listener.triangles.empty());
        for (const qzTriangleContactInfo& triangle : listener.triangles) {
            EXPECT_EQ(triangle.triangle, test.listening);
        }
        // Both contacts push the ball straight up, the library's and the listener's alike.
        world->Step(1.0f / 60.0f);
        EXPECT_NEAR(body.GetPosition().x, 0.0f, 1e-5f);
        EXPECT_NEAR(body.GetPosition().z, 0.0f, 1e-5f);
    }
}

// An owner that destroys its own geometry when it collides: the pass goes on without it.
class qzSelfDestroyingOwner : public qzEntity {
    QZ_CLASS(qzSelfDestroyingOwner, qzEntity, QZ_ON(qzMessages::qzCollision, OnCollision),
             QZ_ON(qzMessages::qzContact, OnContact))

    void OnCollision(qzCollisionInfo* info) {
        if (destroyOn == 0) {
            delete info->geometry;
        }
    }
    void OnContact(qzContactInfo* info) {
        ++contacts;
        if (destroyOn == 1) {
            delete info->geometry;
        }
    }
    int destroyOn = 0;
    int contacts = 0;
};

TEST_F(CollisionTest, GeometryDestroyedByItsOwnerMidPass) {
    for (int when : {0, 1}) {
        SCOPED_TRACE(when);
        qzPlaneGeometry ground(0.0f, 1.0f, 0.0f, 0.0f);
        qzTestOwner groundOwner;
        ground.owner = &groundOwner;
        ground.AddToWorld(world.get());
        qzBody body(world.get());
        qzSelfDestroyingOwner owner;
        owner.destroyOn = when;
        auto* box = new qzBoxGeometry({0.5f, 0.5f, 0.5f});
        box->owner = &owner;
        body.SetGeometry(box);
        body.SetPosition({0.0f, 0.45f, 0.0f});
        body.Enable();
        box->AddToWorld(world.get());
        world->Collide();
        EXPECT_EQ(world->GetJointsInUse(), 0);
        EXPECT_LE(owner.contacts, 1);
        EXPECT_TRUE(groundOwner.contacts.empty());
        EXPECT_EQ(body.GetGeometry(), nullptr);
        world->Step(0.01f);
        world->Collide();
    }
    // Without a world the destruction is immediate; the messages stop there.
    qzSelfDestroyingOwner owner;
    owner.destroyOn = 1;
    auto* box = new qzBoxGeometry({0.5f, 0.5f, 0.5f});
    box->owner = &owner;
    box->SetPosition({0.0f, 0.45f, 0.0f});
    qzPlaneGeometry ground(0.0f, 1.0f, 0.0f, 0.0f);
    qzTestOwner groundOwner;
    ground.owner = &groundOwner;
    EXPECT_TRUE(box->CollideWith(&ground));
    EXPECT_EQ(owner.contacts, 1);
    EXPECT_TRUE(groundOwner.contacts.empty());
}

TEST_F(CollisionTest, EditedContactWithUnusableNumbersIsDropped) {
    SpherePair pair(world.get());
    pair.bodyA.Enable();
    pair.ownerA.onContact = [](qzContactInfo& info) { info.normal = kZeroVector3; };
    world->Collide();
    EXPECT_EQ(world->GetJointsInUse(), 0);
    world->Step(0.01f);
    pair.ownerA.onContact = [](qzContactInfo& info) { info.mu = std::nanf(""); };
    world->Collide();
    EXPECT_EQ(world->GetJointsInUse(), 0);
    world->Step(0.01f);
    // A bounce without a usable speed; the next contact made in its place is whole again.
    pair.ownerA.onContact = [](qzContactInfo& info) {
        info.bounce = 1.0f;
        info.bounceVelocity = std::numeric_limits<float>::infinity();
    };
    world->Collide();
    EXPECT_EQ(world->GetJointsInUse(), 0);
    world->Step(0.01f);
    pair.ownerA.onContact = nullptr;
    world->Collide();
    EXPECT_EQ(world->GetJointsInUse(), 1);
    world->Step(0.01f);
}

}  // namespace

namespace {

// The library refuses to move, attach or reshape anything of the space during a pass: such
// calls from handlers wait for its end, and a body destroyed meanwhile goes then too.
class qzMovingOwner : public qzEntity {
    QZ_CLASS(qzMovingOwner, qzEntity, QZ_ON(qzMessages::qzCollision, OnCollision))

    void OnCollision(qzCollisionInfo* info) {
        if (body != nullptr) {
            body->SetPosition({0.0f, 10.0f, 0.0f});
            body->SetQuaternion(QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 1.0f));
            positionDuringPass = body->GetPosition();
        }
        static_cast<qzSphereGeometry*>(info->geometry)->SetRadius(0.25f);
        info->geometry->SetCategoryBits(0x3);
        delete doomed;
        doomed = nullptr;
    }
    qzBody* body = nullptr;
    qzBody* doomed = nullptr;
    qzVector3 positionDuringPass;
};

TEST_F(CollisionTest, HandlersMovingThingsDuringThePassTakeEffectAfterIt) {
    SpherePair pair(world.get());
    pair.bodyA.Enable();
    qzMovingOwner mover;
    mover.body = &pair.bodyA;
    mover.doomed = &pair.bodyB;
    pair.a.owner = &mover;
    qzBody* extra = new qzBody(world.get());
    qzSphereGeometry extraShape(0.5f);
    extra->SetGeometry(&extraShape);
    extraShape.AddToWorld(world.get());
    pair.b.SetBody(nullptr);
    pair.b.SetBody(extra);
    mover.doomed = extra;
    world->Collide();
    EXPECT_EQ(mover.positionDuringPass.y, 0.0f);
    EXPECT_NEAR(pair.bodyA.GetPosition().y, 10.0f, 1e-6f);
    EXPECT_EQ(pair.a.GetRadius(), 0.25f);
    EXPECT_EQ(pair.a.GetCategoryBits(), 0x3u);
    EXPECT_EQ(pair.b.GetBody(), nullptr);
    EXPECT_EQ(extraShape.GetBody(), nullptr);
    world->Step(0.01f);
}

// A probe ray straight down through the origin, as the computer drivers cast theirs: category
// 16, collide bits 1, tested against the world alone.
struct DownwardProbe {
    DownwardProbe() : ray(20.0f) {
        ray.owner = &owner;
        ray.SetCategoryBits(16);
        ray.SetCollideBits(1);
        ray.flags |= qzGeometry::Active;
    }
    void Cast(qzPhysicsWorld* world) {
        ray.Set({0.0f, 10.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
        world->CollideGeometry(&ray);
    }
    qzRayGeometry ray;
    qzTestOwner owner;
};

// A box that hears whether the probe met it.
struct ProbedBox {
    ProbedBox(qzPhysicsWorld* world, uint32_t category, uint32_t collide, const qzVector3& position,
              const qzVector3& halfSides = {1.0f, 1.0f, 1.0f})
        : box(halfSides) {
        box.owner = &owner;
        box.SetCategoryBits(category);
        box.SetCollideBits(collide);
        box.SetPosition(position);
        box.AddToWorld(world);
    }
    bool Met() const { return !owner.culls.empty(); }
    qzBoxGeometry box;
    qzTestOwner owner;
};

TEST_F(CollisionTest, OneGeometryAgainstTheWorldMeetsWhatTheSpaceWould) {
    DownwardProbe probe;
    probe.ray.AddToWorld(world.get());
    struct Case {
        const char* name;
        uint32_t category;
        uint32_t collide;
        qzVector3 position;
        qzVector3 halfSides;
        bool met;
    };
    const Case cases[] = {
        {"in the probe's category", 1, 0, {0, 0, 0}, {1, 1, 1}, true},
        {"taking the probe's category", 2, 16, {0, 2, 0}, {1, 1, 1}, true},
        {"bits that never meet", 2, 0, {0, 4, 0}, {1, 1, 1}, false},
        {"beside the ray", 1, 0, {50, 0, 0}, {1, 1, 1}, false},
        {"without a size", 1, 0, {0, -2, 0}, {1, 0, 1}, false},
    };
    std::vector<std::unique_ptr<ProbedBox>> boxes;
    for (const Case& c : cases) {
        boxes.push_back(std::make_unique<ProbedBox>(world.get(), c.category, c.collide, c.position,
                                                    c.halfSides));
    }
    ProbedBox disabled(world.get(), 1, 0, {0, -4, 0});
    disabled.box.Disable();
    ProbedBox removed(world.get(), 1, 0, {0, -6, 0});
    removed.box.RemoveFromWorld(world.get());

    probe.Cast(world.get());
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i]->Met(), cases[i].met) << cases[i].name;
    }
    EXPECT_FALSE(disabled.Met());
    EXPECT_FALSE(removed.Met());
    // The ray's own contacts: with the two boxes it meets, and nothing else.
    EXPECT_FALSE(probe.owner.contacts.empty());
    for (const qzContactInfo& contact : probe.owner.contacts) {
        EXPECT_TRUE(contact.otherGeometry == &boxes[0]->box ||
                    contact.otherGeometry == &boxes[1]->box);
    }
}

// A handler that deletes another geometry while the probe's test runs.
class qzDeletingOwner : public qzEntity {
    QZ_CLASS(qzDeletingOwner, qzEntity, QZ_ON(qzMessages::qzCollisionCull, OnCull))
public:
    void OnCull(qzCollisionInfo*) {
        delete doomed;
        doomed = nullptr;
    }
    qzGeometry* doomed = nullptr;
};

TEST_F(CollisionTest, OneGeometryAgainstTheWorldFollowsChangesBetweenTests) {
    DownwardProbe probe;
    probe.ray.AddToWorld(world.get());
    ProbedBox ground(world.get(), 1, 0, {0, 0, 0});
    ProbedBox changing(world.get(), 2, 0, {0, 3, 0});
    probe.Cast(world.get());
    ASSERT_TRUE(ground.Met());
    EXPECT_FALSE(changing.Met());

    // Bits changed, a geometry added, one wrapped in a transform, one gone.
    changing.box.SetCategoryBits(1);
    ProbedBox late(world.get(), 1, 0, {0, 6, 0});
    ground.box.MakeOffsetGeometry();
    auto* gone = new qzBoxGeometry({1.0f, 1.0f, 1.0f});
    gone->SetCategoryBits(1);
    gone->AddToWorld(world.get());
    probe.Cast(world.get());
    delete gone;
    ground.owner.culls.clear();
    probe.Cast(world.get());
    EXPECT_TRUE(changing.Met());
    EXPECT_TRUE(late.Met());
    EXPECT_TRUE(ground.Met());

    // A handler deleting a geometry the test has still to reach: it is skipped, and the address
    // sanitizer sees nothing freed touched.
    qzDeletingOwner deleter;
    auto* victim = new qzBoxGeometry({1.0f, 1.0f, 1.0f});
    qzTestOwner victimOwner;
    victim->owner = &victimOwner;
    victim->SetCategoryBits(1);
    victim->AddToWorld(world.get());
    auto* first = new qzBoxGeometry({1.0f, 1.0f, 1.0f});
    first->owner = &deleter;
    first->SetCategoryBits(1);
    first->AddToWorld(world.get());  // newest: tested first
    deleter.doomed = victim;
    probe.Cast(world.get());
    EXPECT_EQ(deleter.doomed, nullptr);
    EXPECT_TRUE(victimOwner.culls.empty());
    delete first;
}

TEST_F(CollisionTest, AQueryGeometryIsMetOnlyWhenItAsks) {
    DownwardProbe probe;
    probe.ray.AddToWorld(world.get());
    world->AddQueryGeometry(&probe.ray);  // leaves the space it was in
    EXPECT_FALSE(world->IsInSpace(&probe.ray));
    EXPECT_EQ(probe.ray.GetWorld(), world.get());
    ProbedBox ground(world.get(), 1, 0, {0, 0, 0});

    // The space's pass never meets it, though an active ray in the space would be tested.
    probe.ray.Set({0.0f, 10.0f, 0.0f}, {0.0f, -1.0f, 0.0f});
    world->Collide();
    EXPECT_FALSE(ground.Met());

    // Its own test meets the box, and follows the ray wherever it is moved between tests.
    probe.Cast(world.get());
    EXPECT_TRUE(ground.Met());
    EXPECT_FALSE(probe.owner.contacts.empty());
    const struct {
        qzVector3 origin;
        bool met;
    } casts[] = {{{50.0f, 10.0f, 0.0f}, false}, {{0.5f, 10.0f, 0.5f}, true}, {{0, 40, 0}, false}};
    for (const auto& cast : casts) {
        ground.owner.culls.clear();
        probe.ray.Set(cast.origin, {0.0f, -1.0f, 0.0f});
        world->CollideGeometry(&probe.ray);
        EXPECT_EQ(ground.Met(), cast.met) << cast.origin.x << " " << cast.origin.y;
    }
}

// A handler that, at its first cull, adds a geometry (so the probes' candidates are listed
// anew) and runs a second probe with the same bits while the first still walks the old list.
class qzNestedProbeOwner : public qzEntity {
    QZ_CLASS(qzNestedProbeOwner, qzEntity, QZ_ON(qzMessages::qzCollisionCull, OnCull))
public:
    void OnCull(qzCollisionInfo*) {
        ++culls;
        if (world == nullptr) {
            return;
        }
        qzPhysicsWorld* running = std::exchange(world, nullptr);
        late = std::make_unique<ProbedBox>(running, 1, 0, qzVector3{0.0f, 6.0f, 0.0f});
        inner.Cast(running);
    }
    qzPhysicsWorld* world = nullptr;
    DownwardProbe inner;
    std::unique_ptr<ProbedBox> late;
    int culls = 0;
};

TEST_F(CollisionTest, AQueryRunFromAHandlerLeavesTheOuterQuerysListWhole) {
    DownwardProbe outer;
    outer.ray.AddToWorld(world.get());
    ProbedBox below(world.get(), 1, 0, {0, -3, 0});
    qzNestedProbeOwner nesting;
    nesting.world = world.get();
    nesting.inner.ray.AddToWorld(world.get());
    qzBoxGeometry first({1.0f, 1.0f, 1.0f});
    first.owner = &nesting;
    first.SetCategoryBits(1);
    first.AddToWorld(world.get());  // newest: tested first
    outer.Cast(world.get());
    // The outer query went on over its own list (the address sanitizer sees nothing freed
    // touched); the inner one met the box below and the first box again.
    EXPECT_TRUE(below.Met());
    EXPECT_EQ(nesting.culls, 2);
    ASSERT_NE(nesting.late, nullptr);
    // Added during the pass: in the space only once it ended, so neither query met it.
    EXPECT_FALSE(nesting.late->Met());
    EXPECT_TRUE(world->IsInSpace(&nesting.late->box));
    outer.Cast(world.get());
    EXPECT_TRUE(nesting.late->Met());
}

}  // namespace

namespace {

// A ray that asks for its first contact meets a mesh as the nearest of the contacts a plain ray
// gets: the same point, depth and each side's normal, in either order of the pair and on a
// mesh moved and turned away from the origin; a triangle its owner leaves out passes the ray on
// to the next one.
TEST_F(CollisionTest, AFirstContactRayMeetsTheNearestTriangleAsAPlainRayWould) {
    // A floor, a step over part of it and a slope, placed off the origin and turned.
    qzTriMeshGeometry mesh(nullptr);
    mesh.GetVertices() = {{-4, 0, -4}, {4, 0, -4}, {4, 0, 4}, {-4, 0, 4},  // floor
                          {-1, 2, -1}, {1, 2, -1}, {0, 2, 1},              // step
                          {2, 0, -2},  {3, 3, -2}, {3, 0, 2}};             // slope
    mesh.GetIndices() = {{0, 2, 1}, {0, 3, 2}, {4, 6, 5}, {7, 8, 9}};
    ASSERT_TRUE(mesh.Build());
    qzTestOwner meshOwner;
    mesh.owner = &meshOwner;
    mesh.AddToWorld(world.get());
    mesh.SetPosition({10.0f, 1.0f, -5.0f});
    mesh.SetQuaternion(QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 0.5f));
    qzQuaternion turn;
    mesh.GetQuaternion(turn);
    qzMatrix place = QuaternionToMatrix(turn);
    const qzVector3 at = mesh.GetPosition();
    place.m[3] = at.x, place.m[7] = at.y, place.m[11] = at.z;

    struct Ray {
        const char* name;
        qzVector3 from;  // in the mesh's frame
        qzVector3 direction;
        float length;
        int32_t hits;     // triangles along it
        int32_t nearest;  // the nearest of them
    };
    const Ray rays[] = {
        {"down onto the step", {0.2f, 5.0f, -0.3f}, {0.0f, -1.0f, 0.0f}, 10.0f, 2, 2},
        {"up from under the step", {0.2f, -1.0f, -0.3f}, {0.0f, 1.0f, 0.0f}, 10.0f, 2, 0},
        {"down onto the floor", {-3.0f, 5.0f, 3.0f}, {0.0f, -1.0f, 0.0f}, 10.0f, 1, 1},
        {"across into the slope", {-3.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 8.0f, 1, 3},
        {"short of the floor", {-3.0f, 5.0f, 3.0f}, {0.0f, -1.0f, 0.0f}, 4.0f, 0, -1},
        {"beside the mesh", {9.0f, 5.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, 10.0f, 0, -1},
    };
    for (const Ray& r : rays) {
        for (bool rayFirst : {false, true}) {
            for (bool leaveNearestOut : {false, true}) {
                SCOPED_TRACE(testing::Message() << r.name << ", ray first " << rayFirst
                                                << ", nearest left out " << leaveNearestOut);
                const qzVector3 from = place.TransformPoint(r.from);
                const qzVector3 direction = Vector3Rotate(r.direction, place);
                auto cast = [&](bool firstContact, qzTestOwner& owner) {
                    qzRayGeometry ray(r.length);
                    ray.SetParams(false, firstContact);
                    ray.Set(from, direction);
                    ray.owner = &owner;
                    ray.flags |= qzGeometry::Active;
                    ray.AddToWorld(world.get());
                    rayFirst ? ray.CollideWith(&mesh) : mesh.CollideWith(&ray);
                    ray.RemoveFromWorld(world.get());
                };
                meshOwner.onTriangle = nullptr;
                qzTestOwner plain;
                cast(false, plain);
                ASSERT_EQ(static_cast<int32_t>(plain.contacts.size()), r.hits);
                std::vector<qzContactInfo> expected = plain.contacts;
                std::sort(expected.begin(), expected.end(),
                          [](const qzContactInfo& a, const qzContactInfo& b) {
                              return a.depth < b.depth;
                          });
                if (leaveNearestOut && r.nearest >= 0) {
                    meshOwner.onTriangle = [&r](qzTriangleContactInfo& info) {
                        if (info.triangle == r.nearest) {
                            info.keep = 0;
                        }
                    };
                    expected.erase(expected.begin());
                }
                qzTestOwner first;
                cast(true, first);
                if (expected.empty()) {
                    EXPECT_TRUE(first.contacts.empty());
                    continue;
                }
                ASSERT_EQ(first.contacts.size(), 1u);
                const qzContactInfo& a = first.contacts[0];
                const qzContactInfo& b = expected[0];
                ExpectNear(a.position, b.position, 1e-3f);
                ExpectNear(a.normal, b.normal, 1e-4f);
                EXPECT_NEAR(a.depth, b.depth, 1e-3f);
            }
        }
    }
    meshOwner.onTriangle = nullptr;
}

}  // namespace

namespace {

// Rolling ground of 24 x 24 quads from the origin, with a wall 3 high across the middle.
void BuildRollingGroundWithWall(qzTriMeshGeometry& mesh) {
    constexpr int kQuads = 24;
    auto height = [](float x, float z) { return 0.6f * std::sin(0.7f * x) * std::cos(0.5f * z); };
    std::vector<qzVector3>& vertices = mesh.GetVertices();
    std::vector<qzTriMeshData::Triangle>& triangles = mesh.GetIndices();
    for (int k = 0; k <= kQuads; ++k) {
        for (int i = 0; i <= kQuads; ++i) {
            const float x = static_cast<float>(i), z = static_cast<float>(k);
            vertices.push_back({x, height(x, z), z});
        }
    }
    for (uint32_t k = 0; k < kQuads; ++k) {
        for (uint32_t i = 0; i < kQuads; ++i) {
            const uint32_t a = k * (kQuads + 1) + i;
            triangles.push_back({a, a + kQuads + 1, a + 1});
            triangles.push_back({a + 1, a + kQuads + 1, a + kQuads + 2});
        }
    }
    // A wall 3 high across the middle, slanting a little.
    const uint32_t w = static_cast<uint32_t>(vertices.size());
    vertices.insert(vertices.end(), {{4, -1, 11}, {20, -1, 13}, {20, 3, 13}, {4, 3, 11}});
    triangles.push_back({w, w + 1, w + 2});
    triangles.push_back({w, w + 2, w + 3});
}

// On a mesh of many grid cells (rolling ground with a wall across it), rays of every kind, down,
// level at every height, slanting, short and long, meet the same nearest triangle whether they
// ask for their first contact (the mesh's grid, which passes over cells whose triangles lie
// above or below the ray) or for every contact (the library's tree).
// A repeatable stream of floats in [low, high), for the tests that cast many rays.
class RandomFloats {
public:
    explicit RandomFloats(uint32_t seed) : seed_(seed) {}
    float operator()(float low, float high) {
        seed_ = seed_ * 1664525u + 1013904223u;
        return low + (high - low) * static_cast<float>(seed_ >> 8) * 0x1p-24f;
    }

private:
    uint32_t seed_;
};

TEST_F(CollisionTest, FirstContactRaysOverRollingGroundMeetWhatPlainRaysMeet) {
    qzTriMeshGeometry mesh(nullptr);
    BuildRollingGroundWithWall(mesh);
    ASSERT_TRUE(mesh.Build());
    qzTestOwner meshOwner;
    mesh.owner = &meshOwner;
    mesh.AddToWorld(world.get());

    RandomFloats next(12345u);
    int hits = 0;
    int misses = 0;
    for (int n = 0; n < 400; ++n) {
        const int kind = n % 4;
        const qzVector3 from{next(-1.0f, 25.0f), next(-1.0f, 3.5f), next(-1.0f, 25.0f)};
        qzVector3 direction{0.0f, -1.0f, 0.0f};  // kind 0: straight down
        if (kind == 1) {                         // level, along an axis or not
            const float angle = n % 8 == 1 ? 0.0f : next(0.0f, 6.2831853f);
            direction = {std::cos(angle), 0.0f, std::sin(angle)};
        } else if (kind >= 2) {  // slanting, down or up
            direction = Vector3Normalized({next(-1.0f, 1.0f),
                                           kind == 2 ? next(-1.0f, 0.0f) : next(0.0f, 0.5f),
                                           next(-1.0f, 1.0f)});
        }
        const float length = kind == 1 && n % 8 == 1 ? 25.0f : next(0.5f, 8.0f);
        SCOPED_TRACE(testing::Message()
                     << "ray " << n << " from " << from.x << ", " << from.y << ", " << from.z
                     << " along " << direction.x << ", " << direction.y << ", " << direction.z
                     << " over " << length);
        auto cast = [&](bool firstContact, qzTestOwner& owner) {
            qzRayGeometry ray(length);
            ray.SetParams(false, firstContact);
            ray.Set(from, direction);
            ray.owner = &owner;
            ray.flags |= qzGeometry::Active;
            ray.AddToWorld(world.get());
            ray.CollideWith(&mesh);
            ray.RemoveFromWorld(world.get());
        };
        qzTestOwner plain;
        cast(false, plain);
        qzTestOwner first;
        cast(true, first);
        if (plain.contacts.empty()) {
            EXPECT_TRUE(first.contacts.empty());
            ++misses;
            continue;
        }
        ++hits;
        const auto nearest = std::min_element(
            plain.contacts.begin(), plain.contacts.end(),
            [](const qzContactInfo& a, const qzContactInfo& b) { return a.depth < b.depth; });
        ASSERT_EQ(first.contacts.size(), 1u);
        EXPECT_NEAR(first.contacts[0].depth, nearest->depth, 1e-3f);
        ExpectNear(first.contacts[0].position, nearest->position, 1e-3f);
    }
    EXPECT_GT(hits, 100);
    EXPECT_GT(misses, 50);
}

}  // namespace

namespace {

// Hears triangles and contacts, but has no cull handler.
class qzProbeListener : public qzEntity {
    QZ_CLASS(qzProbeListener, qzEntity, QZ_ON(qzMessages::qzContact, OnContact),
             QZ_ON(qzMessages::qzTriangleContact, OnTriangle))
public:
    void OnContact(qzContactInfo*) { ++heard; }
    void OnTriangle(qzTriangleContactInfo*) { ++heard; }
    int heard = 0;
};

// The rolling ground with its wall in the world, its owner listening.
struct ListenedGround {
    explicit ListenedGround(qzPhysicsWorld* world) : mesh(nullptr) {
        BuildRollingGroundWithWall(mesh);
        built = mesh.Build();
        mesh.owner = &owner;
        mesh.AddToWorld(world);
    }
    qzTriMeshGeometry mesh;
    qzProbeListener owner;
    bool built = false;
};

// A first-contact probe kept out of the space, as the computer drivers cast theirs.
struct QueryProbe {
    explicit QueryProbe(qzPhysicsWorld* world) : ray(1.0f) {
        ray.SetParams(false, true);
        ray.owner = &owner;
        ray.flags |= qzGeometry::Active;
        world->AddQueryGeometry(&ray);
    }
    // The cast itself; true when anybody heard of it.
    bool Cast(qzPhysicsWorld* world, const qzVector3& from, const qzVector3& direction,
              float length, qzProbeListener& meshOwner) {
        owner.heard = meshOwner.heard = 0;
        ray.SetLength(length);
        ray.Set(from, direction);
        world->CollideGeometry(&ray);
        return owner.heard + meshOwner.heard > 0;
    }
    qzRayGeometry ray;
    qzProbeListener owner;
};

// Whenever the world says a probe would meet nothing, casting it makes no message at all (no
// triangle offered, no contact), over rays of every kind near rolling ground and a wall: down
// from above the ground, level, slanting, grazing.
TEST_F(CollisionTest, AProbeSaidToMeetNothingTellsNobodyWhenCast) {
    ListenedGround ground(world.get());
    ASSERT_TRUE(ground.built);
    qzProbeListener& meshOwner = ground.owner;
    QueryProbe probe(world.get());
    // The grid is made by the first cast that asks it.
    probe.Cast(world.get(), {5.0f, 2.0f, 5.0f}, {0.0f, -1.0f, 0.0f}, 3.0f, meshOwner);

    RandomFloats next(777u);
    int nothing = 0;
    int heard = 0;
    for (int n = 0; n < 600; ++n) {
        const int kind = n % 3;
        const qzVector3 from{next(-2.0f, 26.0f), next(-0.7f, 4.0f), next(-2.0f, 26.0f)};
        qzVector3 direction{0.0f, -1.0f, 0.0f};
        if (kind == 1) {
            const float angle = next(0.0f, 6.2831853f);
            direction = {std::cos(angle), 0.0f, std::sin(angle)};
        } else if (kind == 2) {
            direction =
                Vector3Normalized({next(-1.0f, 1.0f), next(-1.0f, 0.3f), next(-1.0f, 1.0f)});
        }
        const float length = next(0.1f, kind == 0 ? 3.0f : 1.5f);
        SCOPED_TRACE(testing::Message()
                     << "ray " << n << " from " << from.x << ", " << from.y << ", " << from.z
                     << " along " << direction.x << ", " << direction.y << ", " << direction.z
                     << " over " << length);
        const bool saidNothing = world->ProbeFindsNothing(&probe.ray, from, direction, length);
        const bool anybodyHeard = probe.Cast(world.get(), from, direction, length, meshOwner);
        // The world's box around the segment holds the library's box of the cast ray, which
        // picks the geometries the cast tests.
        qzBox box;
        probe.ray.GetBoundingBox(box);
        const qzVector3 end = from + direction * length;
        const qzVector3 low = box.Min();
        const qzVector3 high = box.Max();
        EXPECT_GE(low.x, std::min(from.x, end.x) - 1e-4f);
        EXPECT_GE(low.y, std::min(from.y, end.y) - 1e-4f);
        EXPECT_GE(low.z, std::min(from.z, end.z) - 1e-4f);
        EXPECT_LE(high.x, std::max(from.x, end.x) + 1e-4f);
        EXPECT_LE(high.y, std::max(from.y, end.y) + 1e-4f);
        EXPECT_LE(high.z, std::max(from.z, end.z) + 1e-4f);
        if (saidNothing) {
            EXPECT_FALSE(anybodyHeard);
            ++nothing;
        }
        heard += anybodyHeard ? 1 : 0;
    }
    EXPECT_GT(nothing, 100);
    EXPECT_GT(heard, 40);
}

// The world answers only what it can tell; each of these casts it leaves to the cast.
TEST_F(CollisionTest, AProbeIsSaidToMeetNothingOnlyWhenTheWorldCanTell) {
    ListenedGround ground(world.get());
    ASSERT_TRUE(ground.built);
    qzTriMeshGeometry& mesh = ground.mesh;
    qzProbeListener& meshOwner = ground.owner;
    QueryProbe probe(world.get());
    const qzVector3 down{0.0f, -1.0f, 0.0f};
    const qzVector3 high{5.0f, 3.0f, 5.0f};  // well above the ground, away from the wall
    // Before any cast the mesh has no grid yet.
    EXPECT_FALSE(world->ProbeFindsNothing(&probe.ray, high, down, 1.0f));
    probe.Cast(world.get(), high, down, 1.0f, meshOwner);
    EXPECT_TRUE(world->ProbeFindsNothing(&probe.ray, high, down, 1.0f));
    // Down to the ground, and values the ray would refuse.
    EXPECT_FALSE(world->ProbeFindsNothing(&probe.ray, high, down, 4.0f));
    EXPECT_FALSE(world->ProbeFindsNothing(&probe.ray, high, {0.0f, 0.0f, 0.0f}, 1.0f));
    EXPECT_FALSE(world->ProbeFindsNothing(
        &probe.ray, high, {0.0f, -std::numeric_limits<float>::infinity(), 0.0f}, 1.0f));
    EXPECT_FALSE(world->ProbeFindsNothing(&probe.ray, high, down, -1.0f));

    // Another geometry near the segment: the cast decides.
    ProbedBox box(world.get(), 1, 0, {5.0f, 2.5f, 5.0f});
    EXPECT_FALSE(world->ProbeFindsNothing(&probe.ray, high, down, 1.0f));
    box.box.Disable();
    EXPECT_TRUE(world->ProbeFindsNothing(&probe.ray, high, down, 1.0f));

    // An owner that culls hears the cull of every cast.
    qzTestOwner culling;
    mesh.owner = &culling;
    EXPECT_FALSE(world->ProbeFindsNothing(&probe.ray, high, down, 1.0f));
    mesh.owner = &meshOwner;
    probe.ray.owner = &culling;
    EXPECT_FALSE(world->ProbeFindsNothing(&probe.ray, high, down, 1.0f));
    probe.ray.owner = &probe.owner;

    // A mesh placed away from the origin, and a probe in the space (moving it marks the space).
    mesh.SetPosition({0.0f, 0.5f, 0.0f});
    EXPECT_FALSE(world->ProbeFindsNothing(&probe.ray, high, down, 1.0f));
    mesh.SetPosition({0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(world->ProbeFindsNothing(&probe.ray, high, down, 1.0f));
    probe.ray.AddToWorld(world.get());
    EXPECT_FALSE(world->ProbeFindsNothing(&probe.ray, high, down, 1.0f));
}

}  // namespace
