/*
 * Turns overlaps of a sensor sphere into action messages and spawned effects. Description elements
 * fill the action list and the timings, orientation messages move the sphere, and entering the
 * scene puts it into a physics world whose collision reports drive everything else. A report is
 * filtered by the recently hit bodies and by owner id; what passes runs the action list, shortens
 * the lifetime and informs the owner. Each update counts down the same lifetime and hold-back list
 * that the collision handler writes. A level given by SetLevel has to be set before scene entry to
 * decide which world the sphere joins.
 */
#include "effects/actions/action_trigger.h"

#include "effects/system/effect_elements.h"
#include "effects/system/effect_system.h"
#include "foundation/math/icosphere.h"
#include "foundation/math/matrix.h"
#include "foundation/property_list.h"
#include "model/physics/physics_world.h"
#include "race/session/level_runtime.h"
#include "scene/level.h"
#include "vehicles/car/car_messages.h"
#include "video/video.h"

#include <algorithm>
#include <utility>

namespace {

struct NamedType {
    const char* text;
    int32_t type;
};

// Order has no meaning here, because each entry carries its own value. A further type with a value
// of 0 or more is sent on by OnCollision without any change there; a negative one needs its own
// branch, as kSpawnEffect has.
constexpr NamedType kActionTypes[] = {
    {"360 Spin", qzActionTrigger::kSpin},           {"Delay", qzActionTrigger::kDelay},
    {"ForceSteer", qzActionTrigger::kForceSteer},   {"Hit", qzActionTrigger::kHit},
    {"RandomSteer", qzActionTrigger::kRandomSteer}, {"SpawnEffect", qzActionTrigger::kSpawnEffect},
};

// The unit sphere the trigger is drawn with, made once.
struct UnitSphere {
    std::vector<qzVector3> vertices;
    std::vector<uint32_t> indices;
};

const UnitSphere& DrawnSphere() {
    // Built on the first call and then shared by every trigger, so a run that never draws a
    // trigger never builds the mesh. The indices are copied because BuildIcosphere fills signed
    // ones while the draw call is given unsigned ones.
    static const UnitSphere sphere = [] {
        UnitSphere made;
        std::vector<int32_t> indices;
        BuildIcosphere(made.vertices, indices, 1);
        made.indices.assign(indices.begin(), indices.end());
        return made;
    }();
    return sphere;
}

}  // namespace

// Setting the owner lets whoever meets the sphere get from the geometry back to this entity. The
// sphere is in no world yet; that waits for OnSceneAdd.
qzActionTrigger::qzActionTrigger() {
    sphere.owner = this;
    sphere.flags |= qzGeometry::Active;
    sphere.SetCategoryBits(kCategoryBits);
    sphere.SetCollideBits(kCollideBits);
}

int32_t qzActionTrigger::ActionType(const char* text) {
    for (const NamedType& named : kActionTypes) {
        if (DescriptionNameIs(text, named.text)) {
            return named.type;
        }
    }
    // An unknown text is not rejected: the action is still stored, and OnCollision passes over it
    // because kNothing is negative and is not kSpawnEffect.
    return kNothing;
}

// Resolved on each call, so without a level of its own the trigger follows whatever g_LevelRuntime
// points to at that moment. The result can be null, and callers check for it.
qzLevelMLP* qzActionTrigger::Level() const {
    return level_ != nullptr ? level_ : g_LevelRuntime;
}

bool qzActionTrigger::IsPlayerEntityId(int32_t id) const {
    const qzLevelMLP* level = Level();
    if (level == nullptr) {
        return false;
    }
    // Compared with the player list as it stands at the time of the hit. Without a level nobody
    // counts as a player, so effects are not spawned, while the plain action messages still go
    // out.
    return std::any_of(level->players.begin(), level->players.end(),
                       [id](const qzLevelMLP::Player& player) { return player.entityId == id; });
}

void qzActionTrigger::OnSceneAdd(uint8_t* /*payload*/) {
    const qzLevelMLP* level = Level();
    sphere.AddToWorld(level != nullptr ? level->physicsWorld : nullptr);
}

void qzActionTrigger::OnSceneDel(uint8_t* /*quiet*/) {
    // The world the sphere joined, as long as that world still exists (it forgets its
    // geometries when it goes).
    sphere.RemoveFromWorld(sphere.GetWorld());
}

void qzActionTrigger::Update(float* elapsed) {
    const float seconds = elapsed != nullptr ? *elapsed : 0.0f;
    lifetime -= seconds;
    // Entries go only once they fall below zero. With TriggerDelay 1 and updates of 0.4 s an entry
    // runs 0.6, 0.2, -0.2 and is dropped at the third update, after which the body can trigger
    // again.
    for (RecentHit& hit : recentHits) {
        hit.secondsLeft -= seconds;
    }
    std::erase_if(recentHits, [](const RecentHit& hit) { return hit.secondsLeft < 0.0f; });
    // Stays the last step, since no member may be touched after Destroy. Zero counts as expired,
    // so AutoDestroy="0" ends the trigger at the first update after a hit.
    if (lifetime <= 0.0f) {
        Destroy(0);  // may delete this object at once when no manager owns it
    }
}

void qzActionTrigger::Render(qzRender* request) {
    qzVideo* video = EngineVideo();
    if (video == nullptr || request == nullptr || request->pass != kRenderPass ||
        request->techniqueOverride != 0 || g_Variables.Get(u"ShowActionTrigger").GetInt(0) == 0) {
        return;
    }
    const UnitSphere& unit = DrawnSphere();
    const float radius = sphere.GetRadius();
    const qzVector3 centre = sphere.GetPosition();
    std::vector<qzVector3> placed(unit.vertices.size());
    for (size_t i = 0; i < placed.size(); ++i) {
        // Scaled first, then moved: with radius 28 and centre (100, 0, 50) the unit point (1, 0,
        // 0) lands at (128, 0, 50). Rotation is left out because it does not change a sphere's
        // outline.
        placed[i] = unit.vertices[i] * radius + centre;
    }
    video->DrawIndexedUserPrimitives(
        unit.indices.data(), {0, static_cast<int32_t>(unit.indices.size())}, placed.data(),
        {0, static_cast<int32_t>(placed.size())}, {0.0f, 0.0f, 1.0f, 1.0f}, kPrimitiveTriangles);
}

void qzActionTrigger::OnUpdateOrientation(qzUpdateOrientationMsg* payload) {
    if (payload == nullptr) {
        return;
    }
    // Works on a copy, so the sender's placement stays as it was, and the offset is applied afresh
    // to each placement instead of adding up.
    qzMatrix transform = payload->placement;
    MatrixTranslateLocal(transform, positionOffset);
    sphere.SetTransform(transform);
}

void qzActionTrigger::OnEffectVar(qzUpdateEffectVarMsg* payload) {
    if (payload == nullptr || payload->name == nullptr || payload->value == nullptr ||
        !qzSharedString(payload->name).EqualsNoCase(u"OwnerID")) {
        return;
    }
    // The text is kept beside the number: SpawnEffect hands it on unchanged, while OnCollision
    // compares the number.
    ownerIdText = payload->value;
    ownerId = ParseInt(payload->value);
}

void qzActionTrigger::OnCollision(qzCollisionInfo* payload) {
    if (payload == nullptr) {
        return;
    }
    // Done before any early return, so that held-back bodies, ownerless geometries and the owner
    // itself pass through the sphere too.
    payload->keep = 0;  // a trigger never makes a contact
    qzGeometry* other = payload->otherGeometry;
    if (other == nullptr) {
        return;
    }
    if (triggerDelay != 0.0f) {
        if (const qzBody* body = other->GetBody()) {
            const bool held =
                std::any_of(recentHits.begin(), recentHits.end(),
                            [body](const RecentHit& hit) { return hit.body == body; });
            if (held) {
                return;
            }
            // Noted before the target is examined, so a body is held back even if its geometry has
            // no owner or belongs to the trigger's owner.
            recentHits.push_back({body, triggerDelay});
        }
    }
    qzEntity* target = other->owner;
    if (target == nullptr) {
        return;
    }
    const int32_t hitId = target->GetEntityId();
    if (hitId == ownerId) {
        return;
    }
    const bool hitPlayer = IsPlayerEntityId(hitId);
    for (const Action& action : actions) {
        // Types from 0 up are messages for the touched object, which decides what they mean;
        // negative types are dealt with here and never sent.
        if (action.type >= 0) {
            qzActionMessageInfo message;
            message.kind = action.type;
            message.source = ownerId;
            SendMessageTo(target, qzMessages::qzActionMessage, &message);
        } else if (action.type == kSpawnEffect && hitPlayer) {
            SpawnEffect(action, hitId);
        }
    }
    // The minimum can only shorten the life. With TTL 0.8 and AutoDestroy 0.3, a hit after 0.2 s
    // cuts the remaining 0.6 to 0.3; another hit with 0.1 left changes nothing. This happens even
    // when no action did anything.
    lifetime = std::min(lifetime, autoDestroyTime);
    if (qzEntityManager* manager = GetManager()) {
        // Looked up by id at every hit rather than kept as a pointer, so an owner that has left
        // the manager is simply not told.
        if (qzEntity* owner = manager->GetEntity(ownerId)) {
            int32_t hit = hitId;
            SendMessageTo(owner, qzMessages::qzActionHitMessage, &hit);
        }
    }
}

void qzActionTrigger::SpawnEffect(const Action& action, int32_t hitId) {
    // Checked before the effect is created, so none is allocated that could not be handed over.
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return;
    }
    auto* effect = new qzEffectSystem(action.fileName, 1);
    // Placement and both variables are sent before AddEntity, so the effect knows where it is and
    // whom it concerns by the time it joins the manager. The transform is the sphere's and so
    // already includes PosOffset.
    qzUpdateOrientationMsg placement;
    sphere.GetTransform(placement.placement);
    SendMessageTo(effect, qzMessages::qzUpdateOrientation, &placement);
    qzUpdateEffectVarMsg owner{u"OwnerID", ownerIdText.CStr()};
    SendMessageTo(effect, qzMessages::qzUpdateEffectVar, &owner);
    // Held in a named variable because the message carries only a pointer to the text, which must
    // stay valid until the send returns.
    const qzSharedString hitText = FormatString(u"%d", hitId);
    qzUpdateEffectVarMsg hit{u"HitID", hitText.CStr()};
    SendMessageTo(effect, qzMessages::qzUpdateEffectVar, &hit);
    manager->AddEntity(effect);
}

void qzActionTrigger::OnDescriptionElement(qzDescriptionStack& stack, const char* element,
                                           const char** attributes) {
    // Done for every element, known or not, so that the nested PosOffset and Action elements reach
    // this same method.
    stack.Push(this);
    if (DescriptionNameIs(element, "ActionTrigger")) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "TTL")) {
                lifetime = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "Radius")) {
                sphere.SetRadius(DescriptionFloat(value));
            } else if (DescriptionNameIs(key, "Type")) {
                actions.push_back({ActionType(value), {}});
            } else if (DescriptionNameIs(key, "AutoDestroy")) {
                autoDestroyTime = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "TriggerDelay")) {
                triggerDelay = DescriptionFloat(value);
            }
        });
    } else if (DescriptionNameIs(element, "PosOffset")) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "x")) {
                positionOffset.x = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "y")) {
                positionOffset.y = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "z")) {
                positionOffset.z = DescriptionFloat(value);
            }
        });
    } else if (DescriptionNameIs(element, "Action")) {
        // Collected first and appended after all attributes are read, so Type and Filename may
        // come in either order. Without a Type it stays kNothing and has no effect.
        Action action;
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "Type")) {
                action.type = ActionType(value);
            } else if (DescriptionNameIs(key, "Filename")) {
                action.fileName = DescriptionText(value);
            }
        });
        actions.push_back(std::move(action));
    }
}

void RegisterActionTrigger() {
    RegisterEffectElement(u"ActionTrigger", qzEffectElementKind::kComponent,
                          [](qzEffectSystem&, const char*) -> qzEffectElementObject {
                              // The same object is returned twice because it is both the entity
                              // that lives in the scene and the handler that reads its
                              // description.
                              auto* trigger = new qzActionTrigger;
                              return {trigger, trigger};
                          });
}
