/*
 * Drives a character: input becomes an aim and a level walking direction, and each update moves
 * the physics box by the animation's root motion along that direction. Damage lowers the health
 * and charges a ragdoll timer, and while that runs the box is no longer steered. Contacts of the
 * character's bones deal the current attack's damage. Camera and attack data are shared through
 * the character type, not held per character. Spawners reach all this through the maker registered
 * at the end.
 */
#include "pedestrians/character_entity.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "foundation/math/matrix3.h"
#include "foundation/property_list.h"
#include "input/input.h"
#include "menu/player_controls.h"
#include "model/physics/body.h"
#include "video/texture.h"
#include "video/video.h"
#include "weapons/target_ray.h"
#include "world/objects/turret_messages.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qzVector3 kAxisX{1.0f, 0.0f, 0.0f};
// The digit keys 5, 6, 7, 8, 9 and 0 of the main keyboard.
constexpr int32_t kFirstDigitKey = 6;
constexpr int32_t kDigitKeyCount = 6;

float Fraction(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}

bool Active(qzKeyAction action, int32_t index = 0) {
    return PlayerKeyControl(0, action, index).IsActive();
}

}  // namespace

void RegisterCharacterEntityNames() {
    // The static's initialiser runs once, so the constructor can call this for each character at
    // no further cost.
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzHitDamage);
        RegisterMessageName(qzMessages::qzTurretOrientation);
        RegisterDamageMessageNames();
        RegisterTurretMessageNames();
        return true;
    }();
    (void)registered;
}

// Loads the types on first need, and tries again at each call while there are none; the console
// line appears only once. Callers must expect null.
qzCharacterImpl* qzCharacterImpl::Create(qzLevelMLP* level, const qzCharacterSpawnData& data) {
    if (CharacterTypes().empty()) {
        LoadCharacterTypes();
    }
    if (CharacterTypes().empty()) {
        static bool said = false;
        if (!said) {
            said = true;
            ConsolePrintf(&g_Console,
                          "^1No character type in Characters: qzCreateCharacter spawns nothing");
        }
        return nullptr;
    }
    return new qzCharacterImpl(level, data, FindCharacterTypeByName(data, true));
}

qzCharacterImpl::qzCharacterImpl(qzLevelMLP* owningLevel, const qzCharacterSpawnData& data,
                                 qzCharacterType* characterType)
    : qzCharacter(owningLevel) {
    RegisterCharacterEntityNames();
    // A scale read from a damaged mission file would give boxes of no size (which the physics
    // layer refuses) or of a size without end.
    Scale() = std::isfinite(data.scale) && data.scale > 0.0f ? data.scale : 1.0f;
    SetupModel(characterType);
    // Points at this object's own field, so what OnHumanInput writes to `direction` is seen
    // through it without another assignment.
    moveDirection = &direction;
    if (type != nullptr) {
        attacks = &type->attacks;
        for (auto& [name, attack] : type->attackMap) {
            for (std::vector<qzAnimationPlay>* list :
                 {&attack->beginAnimations, &attack->endAnimations}) {
                if (list->empty() || skeleton == nullptr) {
                    continue;
                }
                // Pointers to the type's own records, not copies, are handed over, so the binding
                // concerns the very records the attacks hold. They are shared by the characters of
                // that type.
                std::vector<qzAnimationPlay*> records;
                for (qzAnimationPlay& record : *list) {
                    records.push_back(&record);
                }
                skeleton->BindAnimations(records);
            }
        }
    }
    if (qzVideo* video = EngineVideo()) {
        crosshair = video->LoadTexture(u"Cross.QZT");
    }
    targetRay = new qzTargetRay();
    if (level != nullptr && level->entityManager != nullptr) {
        level->entityManager->AddEntity(targetRay);
    } else {
        // Nowhere to keep it: nothing would ever delete it.
        delete targetRay;
        targetRay = nullptr;
    }
    if (skeleton != nullptr) {
        skeleton->SetRootMotion(data.allowOffsets != 0);
    }
    SetPlacement(data.position, data.rotation);
}

// targetRay is not deleted here, since the constructor handed it to the entity manager.
qzCharacterImpl::~qzCharacterImpl() {
    delete crosshair;
    crosshair = nullptr;
}

// A heading with the height taken out: forward (0.6, 0.8, 0) becomes (1, 0, 0). Looking exactly up
// or down leaves no level part, and a fixed heading along -Z avoids normalising a zero vector.
qzMatrix3 qzCharacterImpl::FlatHeading(const qzVector3& forward) {
    qzVector3 flat{forward.x, 0.0f, forward.z};
    if (Vector3LengthSquared(flat) > 0.0f) {
        Vector3Normalize(flat);
    } else {
        flat = {0.0f, 0.0f, -1.0f};
    }
    return Matrix3FromForward(flat);
}

// ---- input

void qzCharacterImpl::PlayDigitLists() {
    qzInput* input = EngineInput();
    if (input == nullptr) {
        return;
    }
    // Entry i belongs to key kFirstDigitKey + i, so the order must follow the keys. The first
    // pressed key in this order wins and the rest are passed over for this call.
    static constexpr List kLists[kDigitKeyCount] = {StandList, List6, List7, List8, List9, List0};
    for (int32_t i = 0; i < kDigitKeyCount; ++i) {
        if (!input->WasPressed(kFirstDigitKey + i)) {
            continue;
        }
        if (i == 0) {
            ConsolePrintf(&g_Console, "PlayAnimation(Stand, 0.0f, -1, 0.0f);");
        }
        PlayList(kLists[i], 0.0f, -1, 1.0f);
        return;
    }
}

// The steps depend on their order. Walking uses the aimForward left by the previous call, since
// the mouse changes the aim only afterwards; Fire comes last and so runs with the new aim.
void qzCharacterImpl::OnHumanInput(qzHumanInputInfo*) {
    // 1. The digit keys' lists.
    PlayDigitLists();

    // 2. Steering; released, the last direction holds.
    qzVector3 s;
    if (Active(qzKeyAction::Character, 0)) {
        s.z += 1.0f;
    }
    if (Active(qzKeyAction::Character, 1)) {
        s.z -= 1.0f;
    }
    if (Active(qzKeyAction::Character, 2)) {
        s.x -= 1.0f;
    }
    if (Active(qzKeyAction::Character, 3)) {
        s.x += 1.0f;
    }
    // Normalising keeps diagonals no faster: (1, 0, 1) becomes about (0.71, 0, 0.71). Opposite
    // keys cancel to zero and count as released.
    if (Vector3LengthSquared(s) > 0.0f) {
        Vector3Normalize(s);
        lastSteering = s;
        steering = true;
    } else {
        s = lastSteering;
        steering = false;
    }

    // 3. Along the aim, level.
    direction = Vector3Rotate(s, FlatHeading(aimForward));

    // 4.
    walkKey = Active(qzKeyAction::Walk);
    jumpKey = PlayerKeyControl(0, qzKeyAction::Jump).WasPressed();

    // 5. The mouse turns the aim; near straight up or down it turns no further that way.
    if (qzInput* input = EngineInput()) {
        const qzVector3 mouse = input->GetMouseDelta(0);
        float x = mouse.x;
        float y = mouse.y;
        const qzVector3 forward = MatrixAxisZ(QuaternionToMatrix(aimOrientation));
        // 0.9 is about 64 degrees above level. Only the movement that would go further is dropped,
        // so the aim can still come back.
        if (forward.y > 0.9f && y < 0.0f) {
            y = 0.0f;
        } else if (forward.y < -0.9f && y > 0.0f) {
            y = 0.0f;
        }
        // Turning sideways about the world's up axis and tilting about the aim's own X axis keeps
        // roll from building up. Normalising afterwards removes the rounding drift of many small
        // turns.
        QuaternionRotateWorldAxis(aimOrientation, kWorldUp, x * kMouseTurn);
        QuaternionRotateLocalAxis(aimOrientation, kAxisX, y * kMouseTurn);
        QuaternionNormalize(aimOrientation);
    }
    aimForward = MatrixAxisZ(QuaternionToMatrix(aimOrientation));

    // 6, 7.
    Fire();
}

void qzCharacterImpl::Fire() {
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return;
    }
    if (Active(qzKeyAction::Fire, 0)) {
        // Walks a copy, so a message handler that changes `weapons` cannot break the loop. Ids are
        // looked up each time, and a weapon that no longer exists is skipped.
        for (int32_t id : std::vector<int32_t>(weapons)) {
            if (qzEntity* weapon = manager->GetEntity(id)) {
                qzTurretFireInfo fire;
                fire.mask = 1;
                SendMessageTo(weapon, qzMessages::qzTurretFire, &fire);
            }
        }
    }
    if (Active(qzKeyAction::Fire, 1)) {
        // One record passes through all the weapons found, and the shot then goes only to the id
        // left in bestId, not to each weapon as with the first fire control.
        qzTurretFindInfo find;
        find.mask = 4;
        for (int32_t id : std::vector<int32_t>(weapons)) {
            if (qzEntity* weapon = manager->GetEntity(id)) {
                SendTurretFind(weapon, &find, GetEntityId());
            }
        }
        qzTurretFireInfo fire;
        fire.mask = 4;
        SendTurretFireTo(manager, find.bestId, &fire, 0);
    }
}

// ---- the frame

void qzCharacterImpl::OnUpdate(float* elapsed) {
    const float dt = *elapsed;
    qzCharacter::OnUpdate(elapsed);
    // `limp` was set at the end of the previous update, so a ragdoll started by damage takes over
    // one update later.
    if (limp) {
        // The ragdoll carries the figure: what the animation moved is dropped.
        if (skeleton != nullptr) {
            skeleton->GetRootMotion();
        }
    } else if (boxBody.GetBodyId() != nullptr) {
        // The box is set upright and its spin stopped before the move, then given `orientation`
        // again, so collisions cannot tip the character over.
        boxBody.SetQuaternion(qzQuaternion());
        boxBody.SetAngularVel(kZeroVector3);
        const qzVector3 motion =
            skeleton != nullptr ? skeleton->GetRootMotion() * Scale() : kZeroVector3;
        // Moves part of the way to the new motion: at 0.016 s the factor is 0.16, and from 0.1 s
        // upward it is 1 and takes the new value whole.
        smoothedRootMotion = Vector3LerpClamped(smoothedRootMotion, motion, Fraction(10.0f * dt));
        const qzVector3 step = Vector3Rotate(smoothedRootMotion, FlatHeading(direction));
        boxBody.SetPosition(boxBody.GetPosition() + step);
        position = boxBody.GetPosition();
        boxBody.SetQuaternion(orientation);
    }
    // Tested before the subtraction, so the last partial step still counts as limp: with 0.02 left
    // and steps of 0.016, two updates set limp and the third clears it.
    if (ragdollTimer > 0.0f) {
        limp = true;
        ragdollTimer -= dt;
    } else {
        limp = false;
    }
}

// ---- damage

void qzCharacterImpl::OnDamageMessage(qzDamageMessageInfo* damage) {
    // Exactly zero means dead. The comparison holds because both damage handlers set the health to
    // 0 when it falls to or below it.
    if (health == 0.0f) {
        return;
    }
    health -= ScaleDamage(damage->amount, damage->kind, kDamageTargetCharacter);
    ConsolePrintf(&g_Console, "Damage");
    if (health > 0.0f) {
        return;
    }
    ConsolePrintf(&g_Console, "Killed");
    health = 0.0f;
    ragdollTimer = kDeadRagdollTime;
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return;
    }
    // Health is already zero here, so a listener that answers with more damage meets the early
    // return and cannot cause a second round of messages.
    qzEntityKilledInfo kill{damage->attacker, GetEntityId()};
    for (int32_t id : std::vector<int32_t>(listeners)) {
        if (qzEntity* listener = manager->GetEntity(id)) {
            SendMessageTo(listener, qzMessages::qzEntityKilled, &kill);
        }
    }
}

void qzCharacterImpl::OnHitDamage(qzHitDamageInfo* hit) {
    if (health == 0.0f) {
        return;
    }
    health -= ScaleDamage(hit->amount, hit->type, kDamageTargetCharacter);
    // Hits add up: two of 1.5 s within one frame give 3 s. A deadly hit replaces the sum with the
    // fixed time.
    ragdollTimer += hit->ragdollTime;
    if (health <= 0.0f) {
        health = 0.0f;
        ragdollTimer = kDeadRagdollTime;
    }
}

// Filters the contact first and deals damage second. Contacts between the character's own parts
// are dropped when a bone is involved; a bone touching anything else keeps its contact but is
// marked ignoreResponse. Only those bone contacts go on to the strike below, and a limp character
// strikes nobody.
void qzCharacterImpl::OnContact(qzContactInfo* contact) {
    qzCharacter::OnContact(contact);
    const uint32_t other =
        contact->otherGeometry != nullptr ? contact->otherGeometry->GetCategoryBits() : 0u;
    if ((other & 0x80u) != 0) {
        ConsolePrintf(&g_Console, "BulletHit");
    }
    if (limp || contact->geometry == nullptr) {
        return;
    }
    const uint32_t mine = contact->geometry->GetCategoryBits();
    if ((mine & kBoneCategory) != 0) {
        // The other side may be known by its handler or only by its geometry's owner, so both are
        // checked.
        const bool otherIsMe =
            contact->otherHandler == this ||
            (contact->otherGeometry != nullptr && contact->otherGeometry->owner == this);
        if (otherIsMe) {
            contact->keep = 0;
            return;
        }
        contact->ignoreResponse = 1;
    } else {
        if ((mine & 0x400u) != 0 && currentAttack != nullptr && (other & 0x400u) != 0) {
            contact->keep = 0;
        }
        return;
    }
    // A bone of the current attack strikes what it touches, once an attack.
    qzEntity* struck = contact->otherHandler;
    if (currentAttack == nullptr || struck == nullptr) {
        return;
    }
    const int32_t id = struck->GetEntityId();
    if (std::find(hitList.begin(), hitList.end(), id) != hitList.end()) {
        return;
    }
    qzHitDamageInfo hit;
    hit.amount = currentAttack->damage;
    hit.type = 1;
    hit.force = currentAttack->force;
    hit.ragdollTime = currentAttack->ragdollTime;
    hit.body = contact->otherBody;
    // Entered before the message goes out, so a contact raised while it is handled cannot strike
    // the same entity again.
    hitList.push_back(id);
    SendMessageTo(struck, qzMessages::qzHitDamage, &hit);
}

// ---- cameras

void qzCharacterImpl::OnCamOrientation(qzCamOrientationRequest* answer) {
    answer->position = position;
    // Both cameras get the aim, not the body's orientation, so they turn with the mouse even when
    // the body does not.
    answer->attached = aimOrientation;
    answer->detached = aimOrientation;
}

void qzCharacterImpl::OnCamModeOverride(qzCamModeOverrideRequest* request) {
    // A dead character forces mode 9, unless mode 13 was asked for.
    if (health == 0.0f && request->mode != 13) {
        request->mode = 9;
    }
}

void qzCharacterImpl::OnCamMode(qzCamMode* record) {
    // An index outside the type's cameras leaves the caller's record as it came. A valid one is
    // overwritten with a copy, so changing it does not touch the type.
    if (type != nullptr && record->Mode >= 0 && record->Mode < kFixedCameraCount) {
        *record = type->cameras[record->Mode];
    }
}

void qzCharacterImpl::OnCamEdit(qzCamEditRequest* request) {
    if (type != nullptr && request->mode >= 0 && request->mode < kFixedCameraCount) {
        // Unlike OnCamMode, this gives out the type's own record: an edit affects the characters
        // sharing the type at once, and OnCamSave stores it.
        request->record = &type->cameras[request->mode];
    }
}

void qzCharacterImpl::OnCamSave(uint8_t*) {
    if (type != nullptr) {
        type->SaveCameras();
    }
}

// ---- other answers

void qzCharacterImpl::OnAITarget(qzAITargetInfo* target) {
    aiTarget[0] = target->target;
    aiTarget[1] = target->shoot;
}

void qzCharacterImpl::OnComputeShadow(qzComputeShadow* pass) {
    // Read at the first call only; later changes of the variable have no effect in this run. A
    // missing variable gives -1, which turns the pass off.
    static const int32_t quality = g_Variables.Contains(u"LocalShadowQuality")
                                       ? g_Variables.Get(u"LocalShadowQuality").GetInt(0)
                                       : -1;
    pass->goOn = quality == 1 || quality == 3 ? 1 : 0;
    // The posed root bone is preferred, because the figure can be away from `position`, for
    // instance as a ragdoll. Without a skeleton or root bone `position` serves.
    qzVector3 root = position;
    if (skeleton != nullptr && skeleton->RootBone() != nullptr) {
        qzVector3 point = skeleton->RootBone()->head;
        skeleton->TransformPointByBone(*skeleton->RootBone(), point);
        root = WorldMatrix().TransformPoint(point);
    }
    pass->position = root;
}

// ---- the spawners' maker

namespace {

class qzCharacterMaker final : public qzSpawnedEntityMaker {
public:
    // The manager goes unused: the character reaches its entity manager through the level.
    qzEntity* MakeCharacter(const qzCharacterSpawnData& data, qzLevelMLP* owner,
                            qzEntityManager*) override {
        return qzCharacterImpl::Create(owner, data);
    }
};

}  // namespace

void RegisterCharacterEntity() {
    RegisterCharacterEntityNames();
    // Static because its address is handed over and must stay valid after this function returns.
    static qzCharacterMaker maker;
    SetSpawnedEntityMaker(qzSpawnKind::kCharacter, &maker);
}
