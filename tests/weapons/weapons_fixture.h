// The fixture of the chain gun's tests: a manager with a game object that hands physics objects
// to a physics world of the test's own, the chain gun registered, the data folder as the current
// folder (the bullet mesh and the impact effects), and targets that record the damage they take.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/property_list.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_library.h"
#include "model/physics/physics_world.h"
#include "scene/frame_messages.h"
#include "vehicles/car/car_messages.h"
#include "weapons/bullet.h"
#include "weapons/chain_gun.h"
#include "weapons/weapon_kinds.h"
#include "world/objects/world_messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace weapons_test {

class Manager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

// The game object: what `qzGeometryAdd` and `qzGeometryDel` reach.
class GameObject : public qzEntity {
    QZ_CLASS(GameObject, qzEntity, QZ_ON(qzMessages::qzGeometryAdd, OnAdd),
             QZ_ON(qzMessages::qzGeometryDel, OnDel))
public:
    explicit GameObject(qzPhysicsWorld* world) : world(world) {}
    void OnAdd(qzGeometry** geometry) {
        world->AddGeometry(*geometry);
        ++added;
    }
    void OnDel(qzGeometry** geometry) {
        world->RemoveGeometry(*geometry);
        ++removed;
    }
    qzPhysicsWorld* world;
    int added = 0;
    int removed = 0;
};

// A box in the world that records the damage sent to it. `Ext` handles qzExtDamageMessage;
// the plain kind only qzDamageMessage.
struct TakenDamage {
    bool ext = false;
    qzDamageMessageInfo damage;
    qzVector3 point;
    qzVector3 normal;
    int frame = 0;
};

inline int g_Frame = 0;

class PlainTarget : public qzEntity {
    QZ_CLASS(PlainTarget, qzEntity, QZ_ON(qzMessages::qzDamageMessage, OnDamage))
public:
    PlainTarget(qzPhysicsWorld* world, const qzVector3& at, float half, uint32_t category)
        : box(qzVector3{half, half, half}) {
        box.owner = this;
        box.SetPosition(at);
        box.SetCategoryBits(category);
        box.SetCollideBits(0);
        world->AddGeometry(&box);
    }
    void OnDamage(qzDamageMessageInfo* damage) {
        TakenDamage record;
        record.damage = *damage;
        record.frame = g_Frame;
        taken.push_back(record);
    }
    qzBoxGeometry box;
    std::vector<TakenDamage> taken;
};

class ExtTarget : public PlainTarget {
    QZ_CLASS(ExtTarget, PlainTarget, QZ_ON(qzMessages::qzExtDamageMessage, OnExt))
public:
    using PlainTarget::PlainTarget;
    void OnExt(void* payload) {
        const auto* record = static_cast<qzExtDamageMessageInfo*>(payload);
        TakenDamage taken;
        taken.ext = true;
        taken.damage = record->damage;
        taken.point = record->contactPoint;
        taken.normal = record->contactNormal;
        taken.frame = g_Frame;
        this->taken.push_back(taken);
    }
};

// Stands for the vehicle that carries the turret.
class Carrier : public qzEntity {
    QZ_CLASS(Carrier, qzEntity)
};

class WeaponsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(QZ_DATA_DIR);
        RegisterPhysics();
        RegisterChainGun();
        physics = std::make_unique<qzPhysicsWorld>();
        physics->CreateSpace();
        manager = new Manager;
        manager->SetNextId(0x20000);
        game = new GameObject(physics.get());
        manager->AddEntity(game);
        carrier = new Carrier;
        manager->AddEntity(carrier);
        g_Frame = 0;
    }
    void TearDown() override {
        manager->Release();
        physics.reset();
        ShutdownPhysics();
        ClearWeaponKinds();
        std::filesystem::current_path(previous_);
    }

    // A chain gun made as the turret makes it, with the keys given, in the manager.
    qzChainGun* MakeGun(std::initializer_list<std::pair<const char16_t*, const char16_t*>> keys) {
        qzPropertyList properties;
        for (const auto& [name, value] : keys) {
            properties.Set(name, value);
        }
        qzWeaponSetup setup{carrier, nullptr, &properties};
        auto* gun = static_cast<qzChainGun*>(CreateWeapon(u"qzChaingun", setup));
        if (gun != nullptr) {
            manager->AddEntity(gun);
        }
        return gun;
    }

    // One frame: the fire request (when `fire`), then the update.
    uint8_t Frame(qzChainGun* gun, float dt, bool fire, const qzQuaternion& rotation = {}) {
        uint8_t fired = 0;
        if (fire) {
            qzTurretFireInfo request;
            request.rotation = rotation;
            SendMessageTo(gun, qzMessages::qzTurretFire, &request);
            fired = request.fired;
        }
        Update(dt);
        return fired;
    }
    void Update(float dt) {
        ++g_Frame;
        manager->BroadcastMessage(qzMessages::qzUpdate.Id(), &dt, sizeof(dt), 0);
    }

    std::vector<qzNewBullet*> Bullets() const {
        std::vector<qzEntity*> found;
        manager->GetEntitiesOfType(found, qzNewBullet::kTypeId);
        std::vector<qzNewBullet*> bullets;
        for (qzEntity* entity : found) {
            bullets.push_back(static_cast<qzNewBullet*>(entity));
        }
        return bullets;
    }

    std::unique_ptr<qzPhysicsWorld> physics;
    Manager* manager = nullptr;
    GameObject* game = nullptr;
    Carrier* carrier = nullptr;

private:
    std::filesystem::path previous_;
};

}  // namespace weapons_test
