// A small physics level for the breakable objects: an entity manager with the level's groups,
// a physics world, a collision mesh holding a cube per prop, and a rammer body that hits what it
// touches once, with damage equal to its speed x 10 (kind 2, which cars take in full).
#pragma once

#include "foundation/entity_manager.h"
#include "model/physics/body.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_library.h"
#include "model/physics/physics_world.h"
#include "scene/level.h"
#include "world/objects/damage_messages.h"
#include "world/objects/world_geometry.h"
#include "world/objects/world_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

class BreakableManager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

// Touches with category 0x200 (a car) and hits each owner without a body once.
class Rammer : public qzEntity {
    QZ_CLASS(Rammer, qzEntity, QZ_ON(qzMessages::qzContact, OnContact))
public:
    void OnContact(qzContactInfo* contact) {
        qzEntity* target = contact->otherHandler;
        if (target == nullptr || target == this || contact->otherBody != nullptr ||
            std::find(hit.begin(), hit.end(), target) != hit.end()) {
            return;
        }
        hit.push_back(target);
        qzDamageMessageInfo damage;
        damage.attacker = GetEntityId();
        damage.amount = Vector3Length(body.GetLinearVel()) * 10.0f;
        damage.kind = 2;
        SendMessageTo(target, qzMessages::qzDamageMessage, &damage);
    }

    qzBody body;
    std::unique_ptr<qzBoxGeometry> box;
    std::vector<qzEntity*> hit;
};

class BreakableTest : public ::testing::Test {
protected:
    static constexpr float kStep = 1.0f / 60.0f;

    void SetUp() override {
        RegisterPhysics();
        FillDamageScale();
        manager = new BreakableManager;
        manager->SetNextId(1000);
        for (qzMessageGroup& group : level.groups) {
            manager->AddListener(&group);
        }
        level.entityManager = manager;
        physics = std::make_unique<qzPhysicsWorld>();
        physics->CreateSpace();
        physics->SetGravity({0.0f, -9.81f, 0.0f});
        level.physicsWorld = physics.get();
    }
    void TearDown() override {
        manager->Release();
        physics.reset();
        ShutdownPhysics();
    }

    // The collision mesh: a 2 x 2 x 2 cube (12 triangles) at each centre, then a ground far
    // below; the objects claim their cubes in order.
    void BuildMesh(const std::vector<qzVector3>& centres) {
        geometry = new qzWorldGeometry(nullptr, nullptr);
        auto& vertices = geometry->GetVertices();
        auto& indices = geometry->GetIndices();
        for (const qzVector3& c : centres) {
            const uint32_t base = static_cast<uint32_t>(vertices.size());
            for (int32_t i = 0; i < 8; ++i) {
                vertices.push_back({c.x + ((i & 1) ? 1.0f : -1.0f), c.y + ((i & 2) ? 1.0f : -1.0f),
                                    c.z + ((i & 4) ? 1.0f : -1.0f)});
            }
            const uint32_t faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6},
                                           {0, 1, 4}, {1, 5, 4}, {2, 6, 3}, {3, 6, 7},
                                           {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
            for (const auto& f : faces) {
                indices.push_back({base + f[0], base + f[1], base + f[2]});
            }
        }
        geometry->ResetOwners();
        ASSERT_TRUE(geometry->Build());
        geometry->AddToPhysics(physics.get());
        manager->AddEntity(geometry);
        group.localBox = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
    }

    // Places an object on the cube of index `cube`, as the loader does.
    template <class Object>
    Object* Place(Object* object, int32_t cube, const qzVector3& centre) {
        object->PlaceAtSpawn(centre, qzQuaternion());
        object->meshGroup = &group;
        geometry->ClaimTriangles(object, cube * 12, 12, u"Prop");
        object->UpdateWorldBox();
        object->OnPlaced();
        manager->AddEntity(object);
        return object;
    }

    Rammer* MakeRammer(const qzVector3& at, const qzVector3& velocity) {
        auto* rammer = new Rammer;
        rammer->body.Create(physics.get());
        rammer->box = std::make_unique<qzBoxGeometry>(qzVector3{0.5f, 0.5f, 0.5f});
        rammer->box->owner = rammer;
        rammer->box->SetCategoryBits(0x200);
        rammer->box->SetCollideBits(0xFFFFFFFF);
        rammer->body.SetGeometry(rammer->box.get());
        rammer->box->AddToWorld(physics.get());
        rammer->body.SetMass(100.0f);
        rammer->body.SetPosition(at);
        rammer->body.DisableGravity();
        rammer->body.SetLinearVel(velocity);
        rammer->body.Enable();
        manager->AddEntity(rammer);
        return rammer;
    }

    // One physics tick as the world runs it: updates, then collision and step.
    void Tick() {
        float step = kStep;
        level.groups[qzLevelMLP::kUpdateGroup].SendMessage(qzMessages::qzUpdate.Id(), &step,
                                                           sizeof(step), 0);
        physics->Collide();
        physics->Step(kStep);
        manager->FlushDeletes();
    }
    void Run(float seconds) {
        for (int32_t i = 0; i < static_cast<int32_t>(seconds / kStep + 0.5f); ++i) {
            Tick();
        }
    }

    qzLevelMLP level;
    BreakableManager* manager = nullptr;
    std::unique_ptr<qzPhysicsWorld> physics;
    qzWorldGeometry* geometry = nullptr;
    qzMeshGroup group;
};
