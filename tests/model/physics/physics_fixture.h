// Shared pieces of the physics tests: a world with a space and gravity, and an owner that
// records the messages it hears and answers them as a test tells it to.
#pragma once

#include "foundation/engine_class.h"
#include "model/physics/body.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_library.h"
#include "model/physics/physics_messages.h"
#include "model/physics/physics_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

class PhysicsTest : public ::testing::Test {
protected:
    PhysicsTest() {
        RegisterPhysics();
        world = std::make_unique<qzPhysicsWorld>();
        world->CreateSpace();
        world->SetGravity({0.0f, -9.81f, 0.0f});
    }
    ~PhysicsTest() override {
        world.reset();
        ShutdownPhysics();
    }

    // One fixed step: the collision pass, then the step.
    void Tick(int steps = 1, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < steps; ++i) {
            world->Collide();
            world->Step(dt);
        }
    }

    std::unique_ptr<qzPhysicsWorld> world;
};

// Hears every physics message; the test's functions may edit each record.
class qzTestOwner : public qzEntity {
    QZ_CLASS(qzTestOwner, qzEntity, QZ_ON(qzMessages::qzCollisionCull, OnCull),
             QZ_ON(qzMessages::qzCollision, OnCollision), QZ_ON(qzMessages::qzContact, OnContact),
             QZ_ON(qzMessages::qzTriangleContact, OnTriangle),
             QZ_ON(qzMessages::qzPhysicsForce, OnForce))

    void OnCull(qzCollisionInfo* info) {
        culls.push_back(*info);
        if (vetoCull) {
            info->keep = 0;
        }
    }
    void OnCollision(qzCollisionInfo* info) {
        collisions.push_back(*info);
        if (vetoCollision) {
            info->keep = 0;
        }
    }
    void OnContact(qzContactInfo* info) {
        contacts.push_back(*info);
        if (onContact) {
            onContact(*info);
        }
    }
    void OnTriangle(qzTriangleContactInfo* info) {
        triangles.push_back(*info);
        if (onTriangle) {
            onTriangle(*info);
        }
    }
    void OnForce(qzPhysicsForceInfo* info) { forces.push_back(*info); }

    bool vetoCull = false;
    bool vetoCollision = false;
    std::function<void(qzContactInfo&)> onContact;
    std::function<void(qzTriangleContactInfo&)> onTriangle;
    std::vector<qzCollisionInfo> culls;
    std::vector<qzCollisionInfo> collisions;
    std::vector<qzContactInfo> contacts;
    std::vector<qzTriangleContactInfo> triangles;
    std::vector<qzPhysicsForceInfo> forces;
};

// Hears contacts only: it never asks for force reports.
class qzTestContactOwner : public qzEntity {
    QZ_CLASS(qzTestContactOwner, qzEntity, QZ_ON(qzMessages::qzContact, OnContact))

    void OnContact(qzContactInfo* info) { contacts.push_back(*info); }
    std::vector<qzContactInfo> contacts;
};
