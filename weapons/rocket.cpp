/*
 * Flies rockets and keeps the list of descriptions they are made from. ReadRocketDesc turns turret
 * keys into a description, the list makes it findable by id, and CreateRocket copies it into a new
 * rocket beside the launch values. An update turns the rocket through Home once it is fast enough,
 * moves it through Fly and then collides its box, whose contacts arrive in OnContact and lead to
 * Explode. While that collision runs, Explode leaves the destruction to OnUpdate. The list holds
 * plain pointers, so a description must be unlisted before it goes away.
 */
#include "weapons/rocket.h"

#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "foundation/math/matrix3.h"
#include "foundation/math/scalar.h"
#include "model/animation/quaternion_interpolation.h"
#include "model/mesh/mesh.h"
#include "model/physics/physics_world.h"
#include "race/session/level_runtime.h"
#include "vehicles/car/car_messages.h"
#include "video/camera.h"
#include "video/shader_var.h"
#include "weapons/bullet.h"
#include "weapons/explosion.h"
#include "weapons/shot_world.h"
#include "world/objects/damage_messages.h"
#include "world/objects/world_messages.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;

std::vector<qzRocketDesc*>& DescList() {
    static std::vector<qzRocketDesc*> list;
    return list;
}

float FloatKey(const qzPropertyList* properties, const char16_t* name, float fallback) {
    return properties != nullptr ? properties->Get(name).GetFloat(fallback) : fallback;
}

qzSharedString TextKey(const qzPropertyList* properties, const char16_t* name,
                       const char16_t* fallback) {
    if (properties != nullptr) {
        const qzVariable& variable = properties->Get(name);
        // A defined key wins even when its text is empty; the fallback serves null properties and
        // undefined keys.
        if (variable.IsDefined()) {
            return variable.Text();
        }
    }
    return qzSharedString(fallback);
}

// The entity of the manager that takes physics objects for the game's world, or null.

// The rotation's Z axis (its third column).
qzVector3 AxisZ(const qzQuaternion& rotation) {
    return MatrixAxisZ(QuaternionToMatrix(rotation));
}

// |position|² rounded to the nearest integer, of which the low 32 bits count; a square beyond
// what converts (or not a number) seeds 0 rather than overflow the conversion.
uint32_t SpiralSeed(const qzVector3& position) {
    const float square = Vector3LengthSquared(position);
    if (!std::isfinite(square) || square >= 9.0e18f) {
        return 0u;
    }
    return static_cast<uint32_t>(static_cast<uint64_t>(std::llround(square)) & 0xFFFFFFFFu);
}

}  // namespace

// Leaves the model, the id and the damage multiplier alone, so the caller sets those itself and
// can read the keys again without losing them.
void ReadRocketDesc(qzRocketDesc& desc, const qzPropertyList* keys, float rechargeDefault) {
    desc.fireSound = TextKey(keys, u"WEAPONSOUND", u"Rocket_Fire.WAV");
    desc.loopSound = TextKey(keys, u"WEAPONLOOP", u"Rocket_Loop.WAV");
    desc.maxVelocity = FloatKey(keys, u"MAXVELOCITY", 11500.0f);
    desc.velocityLerp = FloatKey(keys, u"VELOCITYLERP", 0.9f);
    desc.homingLerp = FloatKey(keys, u"HOMINGLERP", 2.5f);
    // Kept as a cosine so that Home can compare it with a dot product directly: 45 degrees becomes
    // about 0.707, and a wider limit gives a smaller number.
    desc.homingCone = std::cos(FloatKey(keys, u"HOMINGLIMIT", 45.0f) * kDegrees);
    desc.baseDamage = FloatKey(keys, u"BASEDAMAGE", 200.0f);
    desc.lifetime = FloatKey(keys, u"TTL", 10.0f);
    desc.explosion = TextKey(keys, u"EXPLOSION", u"Fx\\Explosion.xml");
    desc.fireType = keys != nullptr ? keys->Get(u"ROCKETFIRETYPE").GetInt(0) : 0;
    desc.rechargeTime = FloatKey(keys, u"RECHARGETIME", rechargeDefault);
}

void ListRocketDesc(qzRocketDesc* desc) {
    if (desc != nullptr && !IsRocketDescListed(desc)) {
        DescList().push_back(desc);
    }
}

void UnlistRocketDesc(qzRocketDesc* desc) {
    std::vector<qzRocketDesc*>& list = DescList();
    auto found = std::find(list.begin(), list.end(), desc);
    if (found != list.end()) {
        list.erase(found);
    }
}

bool IsRocketDescListed(const qzRocketDesc* desc) {
    const std::vector<qzRocketDesc*>& list = DescList();
    return std::find(list.begin(), list.end(), desc) != list.end();
}

// Listing compares pointers, not ids, so two descriptions can share an id; the one listed first
// then hides the other.
qzRocketDesc* FindRocketDesc(int32_t id) {
    for (qzRocketDesc* desc : DescList()) {
        if (desc->id == id) {
            return desc;
        }
    }
    return nullptr;
}

void RegisterRocketMessageNames() {
    RegisterBulletMessageNames();
    RegisterMessageName(qzMessages::qzOrientationQuery);
    RegisterMessageName(qzMessages::qzGameReset);
}

qzNewRocket::qzNewRocket() {
    if (g_LevelRuntime != nullptr && g_LevelRuntime->sceneVariables != nullptr) {
        variables.SetParent(g_LevelRuntime->sceneVariables);
    }
    box.owner = this;
    box.SetCategoryBits(kRocketCategory);
    box.SetCollideBits(kRocketCollide);
    box.Disable();
    box.flags |= qzGeometry::Active;
}

qzNewRocket::~qzNewRocket() {
    if (joined_ != nullptr && box.GetWorld() == joined_) {
        joined_->RemoveGeometry(&box);
    }
}

void qzNewRocket::OnSceneAdd(uint8_t* payload) {
    joined_ = JoinShotWorld(this, &box);
    // The rocket's description holds only a copied pointer to the weapon's model, so that model
    // must still exist when the rocket enters the scene.
    if (desc.model != nullptr) {
        SetClonedMesh(nullptr, desc.model);
    }
    // Drawn where it starts until its first update places it.
    qzQuaternion rotation;
    box.GetQuaternion(rotation);
    const qzMatrix placement = MatrixFromQuaternionPosition(rotation, box.GetPosition());
    SetWorldMatrices(&placement, 1, kZeroVector3, kZeroVector3);
    alphaFader = variables.Declare(u"AlphaFader", kShaderVarFloat, true, false);
    qzAdvancedMesh::OnSceneAdd(payload);
}

void qzNewRocket::OnSceneDel(uint8_t* flag) {
    LeaveShotWorld(this, &box, joined_);
    qzAdvancedMesh::OnSceneDel(flag);
}

void qzNewRocket::OnGameReset(int32_t*) {
    Destroy(1);
}

void qzNewRocket::OnRender(qzRender* message) {
    variables.SetValue(alphaFader, 1.0f);
    Render(*message, nullptr);
}

void qzNewRocket::OnVisTest(qzVisTest* test) {
    // Takes the extents from the mesh, not from the collision box, which CreateRocket stretches.
    // Without a mesh the test shrinks to a single point.
    const qzVector3 half = mesh ? mesh->bounds.halfExtents : kZeroVector3;
    test->visible = test->camera != nullptr &&
                            test->camera->frustum.IntersectsBox(qzBox{box.GetPosition(), half})
                        ? 1
                        : 0;
}

void qzNewRocket::Home(const qzVector3& position, float dt) {
    float rate = desc.homingLerp;
    qzTargetMessageInfo answer;
    // With no target, or one that does not answer, the homing vector keeps its last value and the
    // rocket turns towards that direction at three times the rate, 7.5 instead of 2.5 by default.
    if (target == 0 || SendTargetMessage(GetManager(), target, &answer) == 0) {
        rate *= 3.0f;
    } else {
        // Leads the target by the time the rocket needs to reach it, at most a second.
        const float t = std::min(Vector3LengthFast(answer.position - position) / speed, 1.0f);
        const qzVector3 aim = answer.position + answer.velocity * t;
        // Points from the aim back to the rocket, because the rocket flies along its negative Z
        // axis.
        homing = position - aim;
        Vector3NormalizeFast(homing);
        // The limit is a squared speed, so a target slower than about 31.6 units per second counts
        // as nearly still and is turned to faster.
        if (Vector3LengthSquared(answer.velocity) < 1000.0f) {
            rate *= 3.0f;
        }
    }
    const qzQuaternion desired = QuaternionFromMatrix3(Matrix3FromForward(homing));
    qzQuaternion current;
    box.GetQuaternion(current);
    // Outside the cone the rocket does not turn at all: with the default limit, a target 60
    // degrees off gives a dot product of 0.5, below 0.707, and the rocket flies on as it was.
    if (Vector3Dot(AxisZ(current), AxisZ(desired)) > desc.homingCone) {
        const float step = std::clamp(dt * rate, 0.0f, 1.0f);
        box.SetQuaternion(QuaternionSlerp(current, desired, step));
    }
}

void qzNewRocket::Straight(qzVector3& position, const qzVector3& forward, float dt) {
    // Closes part of the gap to the top speed, then moves at the new speed. From 1500 towards
    // 11500 with a lerp of 0.9 and a dt of 0.1, the step is 0.09, the speed becomes 2400 and the
    // rocket moves 240 units. The clamp keeps a long frame from overshooting.
    speed += (desc.maxVelocity - speed) * std::clamp(desc.velocityLerp * dt, 0.0f, 1.0f);
    position += forward * (speed * dt);
}

qzVector3 qzNewRocket::Fly(qzVector3 position, const qzVector3& forward, float dt) {
    switch (fireType) {
        case 0:
        case 1:
            Straight(position, forward, dt);
            break;
        case 2:
            // The climb takes about 0.15 seconds, 15 units at 100 per second, and leaves the speed
            // unchanged. Once climbed is set the rocket never returns to this branch, even if it
            // later drops below the climb height. The carrier is looked up by id each time, since
            // it may be gone by now.
            if (climbed == 0 && position.y < launchPosition.y + kClimbHeight) {
                qzCarPlacement carrier;
                qzEntity* owner =
                    GetManager() != nullptr ? GetManager()->GetEntity(attacker) : nullptr;
                if (owner != nullptr &&
                    SendMessageTo(owner, qzMessages::qzOrientationQuery, &carrier) != 0) {
                    position.x = carrier.position.x;
                    position.z = carrier.position.z;
                }
                position.y += kClimbRate * dt;
            } else {
                climbed = 1;
                Straight(position, forward, dt);
            }
            break;
        case 3:
            Straight(position, forward, dt);
            // The angle advances per update, not per second: the thirtieth step reaches 360 and
            // the thirty-first passes it and restarts at 0. The sine is added to the stored
            // height, so it accumulates, but over a whole cycle the additions cancel out.
            spiralAngle += 12.0f;
            if (spiralAngle > 360.0f) {
                spiralAngle = 0.0f;
            }
            position.y += 2.0f * std::sin(spiralAngle * kDegrees);
            break;
        case 4: {
            if (lifted == 0) {
                position.y += 5.0f;
                lifted = 1;
            }
            spiralDelay -= dt;
            const bool spiral = spiralDelay <= 0.0f;
            if (spiral) {
                // The step is derived from the position alone, so the same position gives the same
                // step. The unsigned arithmetic wraps at 32 bits and the result is scaled to
                // between 0 and 5 degrees: a position of (3, 0, 4) seeds 25 and turns the angle by
                // about 1.23.
                const uint32_t seed = SpiralSeed(position);
                spiralAngle += static_cast<float>(
                    static_cast<double>(seed * 1664525u + 1013904223u) * 5.0 / 4294967296.0);
                if (spiralAngle > 360.0f) {
                    spiralAngle = 0.0f;
                }
            }
            Straight(position, forward, dt);
            if (spiral) {
                position += qzVector3{spiralRadius * std::cos(spiralAngle * kDegrees),
                                      spiralRadius * std::sin(spiralAngle * kDegrees), 0.0f};
            }
            break;
        }
        default:
            break;  // hangs in place
    }
    return position;
}

void qzNewRocket::OnUpdate(float* dt) {
    lifetime -= *dt;
    if (lifetime < 0.0f) {
        Destroy(1);
        return;
    }
    qzVector3 position = box.GetPosition();
    if (speed > kHomingMinSpeed) {
        Home(position, *dt);
    }
    qzQuaternion rotation;
    // Read after Home, so that a turn made in this update already steers this update's movement.
    box.GetQuaternion(rotation);
    const qzVector3 forward = AxisZ(rotation) * -1.0f;
    position = Fly(position, forward, *dt);
    box.SetPosition(position);
    // A contact that explodes the rocket leaves its end to here: the collision still walks the
    // box, so the rocket must outlive it even when its manager would delete it at once.
    colliding_ = true;
    box.CollideWithWorld();
    colliding_ = false;
    if (exploded != 0) {
        Destroy(1);
        return;
    }
    const qzMatrix placement = MatrixFromQuaternionPosition(rotation, position);
    SetWorldMatrices(&placement, 1, kZeroVector3, kZeroVector3);
}

void qzNewRocket::OnContact(qzContactInfo* contact) {
    // Answered before the early returns, so contacts with the carrier, or after the explosion, are
    // refused in the same way.
    contact->keep = 0;
    contact->continuePair = 0;
    if (exploded != 0 || GetManager() == nullptr) {
        return;
    }
    qzEntity* other = contact->otherHandler;
    if (other == nullptr && contact->otherGeometry != nullptr) {
        other = contact->otherGeometry->owner;
    }
    // Only an entity can be the carrier: the level's own geometry always stops the rocket.
    if (other != nullptr && other->GetEntityId() == attacker) {
        return;
    }
    Explode(other != nullptr ? other->GetEntityId() : 0);
}

void qzNewRocket::Explode(int32_t struckId) {
    qzEntityManager* manager = GetManager();
    const qzVector3 position = box.GetPosition();
    // The id may be 0 or belong to an entity that has gone; then no damage is sent, but the effect
    // below still appears.
    qzEntity* struck = manager != nullptr && struckId != 0 ? manager->GetEntity(struckId) : nullptr;
    if (struck != nullptr) {
        qzExtDamageMessageInfo damage;
        damage.damage.attacker = attacker;
        damage.damage.geometry = nullptr;
        damage.damage.amount = desc.baseDamage * desc.damageMult;
        damage.damage.kind = kDamageKindExplosion;
        damage.damage.position = position;
        damage.contactPoint = position;
        SendBulletDamage(struck, &damage);
    }
    if (manager != nullptr) {
        manager->AddEntity(new qzNewExplosion(position, struckId, attacker, desc.explosion));
    }
    exploded = 1;
    if (!colliding_) {
        Destroy(1);
    }
}

qzNewRocket* CreateRocket(const qzVector3& position, const qzQuaternion& rotation, float speed,
                          const qzVector3& homing, int32_t target, int32_t attacker, float lifetime,
                          int32_t descId, int32_t fireType) {
    auto* rocket = new qzNewRocket;
    // Copied by value, so later changes to the weapon's description do not reach rockets already
    // made.
    if (const qzRocketDesc* desc = FindRocketDesc(descId)) {
        rocket->desc = *desc;
    }
    qzVector3 half{1.0f, 1.0f, 1.0f};
    if (const qzStaticMesh* model = rocket->desc.model) {
        half = model->bounds.halfExtents;
        for (const qzSubmesh& node : model->submeshes) {
            // The search does not stop at the first match, so the last submesh whose name starts
            // with "rocket" sets the size.
            if (node.name.StartsWithNoCase(qzSharedString(u"rocket"))) {
                half = node.box.halfExtents;
            }
        }
    }
    // Makes the collision box four times as long along the flight axis: a half length of 2 becomes
    // 8, reaching further both ahead and behind.
    half.z *= 4.0f;
    rocket->box.SetHalfExtents(half);
    rocket->box.SetPosition(position);
    rocket->box.SetQuaternion(rotation);
    rocket->speed = speed;
    rocket->homing = homing;
    rocket->lifetime = lifetime;
    rocket->target = target;
    rocket->attacker = attacker;
    rocket->launchPosition = position;
    // A type of -1 would otherwise fall to the default case in Fly and leave the rocket hanging;
    // as 0 it flies straight.
    rocket->fireType = std::max(fireType, 0);
    return rocket;
}
