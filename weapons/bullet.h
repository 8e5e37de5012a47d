// The chain gun's bullets: `qzNewBullet`, a small mesh entity that flies along a straight line,
// slows down, tests its path with a ray once a frame and stops at the first thing it meets.
//
// A chain gun (weapons/chain_gun.h) makes one for every round it fires and hands it to its own
// entity manager, which gives it an id and sends it `qzSceneAdd`:
//
//     qzBulletParams params;                       // the gun's configuration, strings shared
//     qzNewBullet* bullet = CreateBullet(muzzle, direction, speed, carrierId, params);
//     manager->AddEntity(bullet);
//
// Each update the bullet casts its ray over the distance it is about to fly (speed x time step
// x 5.75, the world's scale), moves, loses `deceleration` per second and goes when it is slower
// than the die velocity (two seconds with the defaults). The first contact of the ray that is
// not with the attacker ends it: a decal in the "Bullet" decal pool (when a level registers
// one), an impact effect at the contact (the damage impact effect on "Real" geometry, category
// 4), and damage to what it hit, (base + r x additional) x multiplier, scaled by the share of
// its muzzle speed it still has. r comes from the contact point, so a hit at one spot always
// does the same damage on every machine. The next update removes it; so does `qzGameReset`.
//
// The bullet takes no part in the physics world's own collision pass: its ray is disabled and
// it collides it itself. When it enters the scene it probes two seconds of its path against the
// world's static geometry; a bullet whose whole range is clear of it tests only the other
// categories from then on.
//
// Decisions:
// - The damage goes first as `qzExtDamageMessage` with the record `qzExtDamageMessageInfo`
//   (world/objects/damage_messages.h: the damage record, the contact point and normal, a zero); a
//   receiver that does not handle that message is sent the leading damage record as
//   `qzDamageMessage`. `SendBulletDamage` is the one place that builds and sends them.
// - The damage share's seed is |contact point|² truncated to an integer, of which the low 32
//   bits count; a square beyond the range of the conversion (or not a number) seeds 0.
// - The impact effect stands with the contact normal as its up axis, facing +z; a normal along
//   z, across which +z gives no axis, faces it along +x instead of collapsing its turn.
// - The ray joins the physics world through the entity manager's game object (`qzGeometryAdd`,
//   `qzGeometryDel`); a manager without one (the race session has none yet) has the bullet hand
//   the ray to the running level's physics world itself, so that bullets hit in the game too.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "model/mesh/advanced_mesh.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "world/objects/damage_messages.h"

#include <cstdint>

class qzPhysicsWorld;

// What a chain gun hands every bullet it fires. Copying shares the strings.
struct qzBulletParams {
    float velocity = 1500.0f;
    float deceleration = 50.0f;  // per second
    float dieVelocity = 1400.0f;
    float baseDamage = 2.0f;
    float additionalDamage = 2.5f;
    float damageMult = 1.0f;
    int32_t damageKind = 3;
    qzSharedString meshFile{u"Bullet.QZM"};
    qzSharedString impactEffect{u"FX\\BulletImpact.xml"};
    qzSharedString damageImpactEffect{u"FX\\BulletImpact.xml"};
};

// Geometry categories the bullet's ray is set up with.
inline constexpr uint32_t kBulletCategory = 0xA0;
inline constexpr uint32_t kBulletCollide = 0x405;
inline constexpr uint32_t kBulletCollideClear = 0x404;  // after a probe that met no world
inline constexpr uint32_t kBulletProbeCategory = 0x10;
inline constexpr uint32_t kBulletProbeCollide = 0x1;
// The world's scale: units moved per unit of speed and second.
inline constexpr float kBulletWorldScale = 5.75f;

class qzNewBullet : public qzAdvancedMesh {
    QZ_CLASS(qzNewBullet, qzAdvancedMesh, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd), QZ_ON(qzMessages::qzSceneDel, OnSceneDel),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzVisTest, OnVisTest),
             QZ_ON(qzMessages::qzRender, OnRender), QZ_ON(qzMessages::qzContact, OnContact))
public:
    // Loads the mesh (cached by the gun) and sets the ray up: disabled, category 0xA0, collide
    // 0x405, owned by the bullet.
    explicit qzNewBullet(const qzSharedString& meshFile);
    ~qzNewBullet() override;

    void OnSceneAdd(uint8_t* payload) override;
    void OnSceneDel(uint8_t* flag) override;
    virtual void OnGameReset(int32_t* payload);
    virtual void OnUpdate(float* dt);
    virtual void OnVisTest(qzVisTest* test);
    void OnRender(qzRender* message) override;
    virtual void OnContact(qzContactInfo* contact);

    // The damage a hit at this point does at the bullet's current speed.
    float DamageAt(const qzVector3& point) const;

    int32_t attacker = 0;
    uint8_t hit = 0;
    uint8_t probeHit = 0;
    qzRayGeometry ray{1.0f};
    qzBulletParams params;
    float speed = 0.0f;

private:
    // The physics world the ray joined, while it is in one.
    qzPhysicsWorld* joined_ = nullptr;
};

// A bullet at the muzzle flying along the unit direction at the parameters' velocity. The muzzle
// speed is accepted and not used: bullets do not inherit their carrier's motion.
qzNewBullet* CreateBullet(const qzVector3& position, const qzVector3& direction, float muzzleSpeed,
                          int32_t attacker, const qzBulletParams& params);

// Sends the target the bullet's damage: `qzExtDamageMessage` with the whole record, or the
// leading damage record as `qzDamageMessage` when the target does not handle that. Null sends
// nothing.
void SendBulletDamage(qzEntity* target, qzExtDamageMessageInfo* record);

// Enters the messages bullets send in the message-name map.
void RegisterBulletMessageNames();
