// Rockets: `qzNewRocket`, the shot of the two rocket weapons (weapons/rocket_launcher.h), and
// `qzRocketDesc`, the description a weapon fills from its turret's keys and every rocket it
// fires copies.
//
// A weapon lists its description under its own entity id while it is in the scene; a rocket is
// made from the id, so that it flies with what the weapon holds at the moment it fires:
//
//     ListRocketDesc(&desc);                            // the weapon's qzSceneAdd
//     qzNewRocket* rocket = CreateRocket(muzzle, rotation, carrierSpeed, aim, targetId,
//                                        carrierId, desc.lifetime, desc.id, desc.fireType);
//     manager->AddEntity(rocket);
//
// The rocket is a mesh entity (a clone of the description's model) with a box geometry. Each
// update it turns towards its target's predicted position when that lies within the homing cone
// of its flight direction, speeds up towards the maximum velocity, moves by its fire type (0 and
// 1 straight, 2 climbing above the carrier first, 3 wobbling, 4 spiralling, any other value
// hanging in place) and collides its box once with the world. Its first contact with anything
// but its own carrier explodes it: damage (kind 5, base damage x multiplier) to what it touched
// and a `qzNewExplosion` (weapons/explosion.h) at its position. At the end of its lifetime it
// vanishes without either; so does it on `qzGameReset`.
//
// Decisions:
// - The rocket's own speed is in world units per second (no bullet scale): the maximum
//   velocity is its top speed as the description gives it.
// - The damage goes as the bullets' does (`SendBulletDamage`, weapons/bullet.h): the extended
//   record with the contact, or the plain record to a receiver without that handler; its hit
//   position and contact point are the rocket's position.
// - A contact whose other side has no entity (the level's static geometry) is never the
//   carrier's, even for a rocket fired without a carrier (attacker 0).
// - A climbing rocket (fire type 2) whose carrier does not answer its placement keeps its own x
//   and z, rather than jumping to the world's origin.
// - The description is looked up once, at creation; a description id that is listed nowhere
//   gives a rocket with the description's defaults and no model.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/property_list.h"
#include "foundation/shared_string.h"
#include "model/mesh/advanced_mesh.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"

#include <cstdint>

class qzPhysicsWorld;
class qzStaticMesh;

// What a rocket flies with. The weapon fills it from its turret's keys (`ReadRocketDesc`);
// copying shares the strings and copies the model pointer (the weapon owns the model).
struct qzRocketDesc {
    qzStaticMesh* model = nullptr;
    qzSharedString fireSound;  // carried, not played
    qzSharedString loopSound;
    float maxVelocity = 0.0f;
    float velocityLerp = 0.0f;  // per second
    float homingLerp = 0.0f;    // per second
    float homingCone = 0.0f;    // cosine of the limit angle
    float baseDamage = 0.0f;
    float damageMult = 1.0f;
    int32_t id = 0;
    float lifetime = 0.0f;
    qzSharedString explosion{u"Fx\\Explosion.xml"};
    int32_t fireType = 0;
    float rechargeTime = 0.0f;
};

// Fills the description from the turret's keys, with the defaults where a key is absent:
// "WEAPONSOUND" "Rocket_Fire.WAV", "WEAPONLOOP" "Rocket_Loop.WAV", "MAXVELOCITY" 11500,
// "VELOCITYLERP" 0.9, "HOMINGLERP" 2.5, "HOMINGLIMIT" 45 (degrees; kept as its cosine),
// "BASEDAMAGE" 200, "TTL" 10, "EXPLOSION" "Fx\Explosion.xml", "ROCKETFIRETYPE" 0 and
// "RECHARGETIME" with the weapon's own default. Null properties give every default.
void ReadRocketDesc(qzRocketDesc& desc, const qzPropertyList* properties, float rechargeDefault);

// The global description list. Listing appends (a description already listed stays once);
// unlisting removes the first equal pointer.
void ListRocketDesc(qzRocketDesc* desc);
void UnlistRocketDesc(qzRocketDesc* desc);
bool IsRocketDescListed(const qzRocketDesc* desc);
// The first listed description with the id, or null.
qzRocketDesc* FindRocketDesc(int32_t id);

// Geometry categories of the rocket's box.
inline constexpr uint32_t kRocketCategory = 0x20;
inline constexpr uint32_t kRocketCollide = 0x5;

class qzNewRocket : public qzAdvancedMesh {
    QZ_CLASS(qzNewRocket, qzAdvancedMesh, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd), QZ_ON(qzMessages::qzSceneDel, OnSceneDel),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzVisTest, OnVisTest),
             QZ_ON(qzMessages::qzRender, OnRender), QZ_ON(qzMessages::qzContact, OnContact))
public:
    // The spiral's radius and the delay before it starts.
    static constexpr float kSpiralRadius = 0.5f;
    static constexpr float kSpiralDelay = 0.2f;
    // Below this speed a rocket does not home.
    static constexpr float kHomingMinSpeed = 10.0f;
    // How far a climbing rocket rises above its launch point, and how fast.
    static constexpr float kClimbHeight = 15.0f;
    static constexpr float kClimbRate = 100.0f;

    qzNewRocket();
    ~qzNewRocket() override;

    void OnSceneAdd(uint8_t* payload) override;
    void OnSceneDel(uint8_t* flag) override;
    virtual void OnGameReset(int32_t* payload);
    virtual void OnUpdate(float* dt);
    virtual void OnVisTest(qzVisTest* test);
    void OnRender(qzRender* message) override;
    virtual void OnContact(qzContactInfo* contact);

    // Damage to the struck entity (when its id resolves), the explosion, and the rocket's end.
    void Explode(int32_t struckId);

    int32_t attacker = 0;
    int32_t alphaFader = 0;
    qzBoxGeometry box{qzVector3{1.0f, 1.0f, 1.0f}};
    float speed = 0.0f;
    float lifetime = 0.0f;
    int32_t target = 0;
    qzVector3 homing{0.0f, 0.0f, 1.0f};
    qzRocketDesc desc;
    int32_t fireType = 0;
    uint8_t climbed = 0;
    qzVector3 launchPosition{};
    float spiralAngle = 0.0f;
    float spiralRadius = kSpiralRadius;
    float spiralDelay = kSpiralDelay;
    uint8_t lifted = 0;
    uint8_t exploded = 0;

private:
    void Home(const qzVector3& position, float dt);
    qzVector3 Fly(qzVector3 position, const qzVector3& forward, float dt);
    void Straight(qzVector3& position, const qzVector3& forward, float dt);

    // The physics world the box joined, while it is in one.
    qzPhysicsWorld* joined_ = nullptr;
    // While its own update collides the box.
    bool colliding_ = false;
};

// A rocket at the position with the rotation, flying at `speed` (it speeds up from there), its
// homing vector the given one (pointing back from where it steers), with the description listed
// under `descId` copied. A negative fire type becomes 0.
qzNewRocket* CreateRocket(const qzVector3& position, const qzQuaternion& rotation, float speed,
                          const qzVector3& homing, int32_t target, int32_t attacker, float lifetime,
                          int32_t descId, int32_t fireType);

// Enters the messages rockets send and take in the message-name map.
void RegisterRocketMessageNames();
