// The playable character on foot: `qzCharacterImpl`, the entity a mission's character spawner
// (`qzCreateCharacter`, mission/objects/spawning_actions.h) puts into the level. It is the body
// of characters/character.h with what makes it a player's figure: the keys and the mouse, damage
// and ragdoll time, the entity camera's answers and the aim.
//
//     qzCharacterImpl* figure = qzCharacterImpl::Create(level, spawnData);  // null: no type
//     level->entityManager->AddEntity(figure);
//     qzHumanDriver* driver = ...; driver->carId = figure->GetEntityId();  // the player's now
//
// Each frame the player's driver sends `qzHumanInput`; the figure then reads the keys itself:
// `CharacterKeys` [0][0..3] steer forward, back, left and right relative to where the mouse
// aims, the digit keys 5 to 0 play the type's prepared lists ("5.QZA" stands, "6.QZA"..."0.QZA"),
// `FireKeys` [0][0] fires every weapon of mask 1 and [0][1] the longest-idle turret of mask 4.
// The figure moves only by the root motion of what it plays (the spawn record's `AllowOffsets`
// turns root motion on), carried along the steering direction; with no key held it keeps the
// last direction, turned by the current aim. The mouse turns the aim about the world's up and
// its own x axis; while the aim's forward axis points more than 0.9 up, movement that would turn
// it further is dropped (and the same downward).
//
// Damage (`qzDamageMessage`) takes health by `ScaleDamage` for characters; at 0 the figure dies
// once: it goes limp for good and tells its listeners `qzEntityKilled` {attacker, own id}. A
// melee hit (`qzHitDamage`) takes health too and adds its ragdoll time: the figure is limp from
// the next frame until the time has run out, then its bones snap back to the animation. The
// entity camera gets the type's ten camera records, the aim as both camera orientations, and
// mode 9 for every mode but 13 once the figure is dead.
//
// Decisions taken here:
//   - A spawner that finds no character type at all builds nothing and says so once
//     ("No character type in Characters: qzCreateCharacter spawns nothing").
//   - A spawn record's scale that is not a positive number (a damaged mission file) is taken
//     as 1, so that no box is built without size.
//   - Camera requests for an index outside the type's ten records get no answer: the payload
//     stays as the camera sent it, and `qzCamEdit` hands back no record (as the aircraft do).
//   - Death by `qzDamageMessage` makes the figure limp for good, as a fatal hit does, so that a
//     figure blown up by a bomb falls instead of walking on dead.
//   - `qzHumanRender` draws nothing; the crosshair texture is only loaded. The stored AI target
//     is kept for the computer controllers to come and read by nothing yet.
//   - No attack is made current (the type's attacks are bound to the skeleton for it), so the
//     hit list stays empty and melee hits come only from other senders.
//
// Main thread only; the figure belongs to its entity manager and goes with a game reset. Its
// aiming ray stays in the manager until the game resets.
#pragma once

#include "characters/character.h"
#include "foundation/math/matrix3.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "mission/objects/spawning_actions.h"
#include "scene/render_messages.h"
#include "vehicles/car/car_messages.h"
#include "vehicles/types/camera_messages.h"
#include "world/objects/damage_messages.h"

#include <cstdint>
#include <vector>

class qzBody;
class qzTargetRay;
class qzTexture;

// In-process only (it carries a body pointer): a melee strike of a character's bone.
struct qzHitDamageInfo {
    float amount = 0.0f;  // the attack's damage
    int32_t type = 1;
    float force = 0.0f;
    qzVector3 direction;  // zero as sent
    float ragdollTime = 0.0f;
    qzBody* body = nullptr;  // the struck entity's body from the contact
};

namespace qzMessages {
inline constexpr qzMessageKind<qzHitDamageInfo> qzHitDamage{"qzHitDamage"};
}  // namespace qzMessages

class qzCharacterImpl : public qzCharacter {
    QZ_CLASS(qzCharacterImpl, qzCharacter, QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzRender, OnRender), QZ_ON(qzMessages::qzContact, OnContact),
             QZ_ON(qzMessages::qzDamageMessage, OnDamageMessage),
             QZ_ON(qzMessages::qzHitDamage, OnHitDamage),
             QZ_ON(qzMessages::qzHumanInput, OnHumanInput),
             QZ_ON(qzMessages::qzHumanRender, OnHumanRender),
             QZ_ON(qzMessages::qzCamOrientation, OnCamOrientation),
             QZ_ON(qzMessages::qzCamModeOverride, OnCamModeOverride),
             QZ_ON(qzMessages::qzCamMode, OnCamMode), QZ_ON(qzMessages::qzCamEdit, OnCamEdit),
             QZ_ON(qzMessages::qzCamSave, OnCamSave), QZ_ON(qzMessages::qzAITarget, OnAITarget),
             QZ_ON(qzMessages::qzComputeShadow, OnComputeShadow))
public:
    static constexpr float kDeadRagdollTime = 1e9f;
    static constexpr float kMouseTurn = 0.005f;  // radians a mouse unit

    // The character of the record's type (a random loaded type when the name matches none), or
    // null with one console line a process when no character type exists.
    static qzCharacterImpl* Create(qzLevelMLP* level, const qzCharacterSpawnData& data);
    qzCharacterImpl(qzLevelMLP* level, const qzCharacterSpawnData& data,
                    qzCharacterType* characterType);
    ~qzCharacterImpl() override;

    void OnUpdate(float* elapsed);
    void OnRender(qzRender* request) { qzCharacter::OnRender(request); }
    void OnContact(qzContactInfo* contact);
    void OnDamageMessage(qzDamageMessageInfo* damage);
    void OnHitDamage(qzHitDamageInfo* hit);
    void OnHumanInput(qzHumanInputInfo*);
    void OnHumanRender() {}
    void OnCamOrientation(qzCamOrientationRequest* answer);
    void OnCamModeOverride(qzCamModeOverrideRequest* request);
    void OnCamMode(qzCamMode* record);
    void OnCamEdit(qzCamEditRequest* request);
    void OnCamSave(uint8_t*);
    void OnAITarget(qzAITargetInfo* target);
    void OnComputeShadow(qzComputeShadow* pass);

    // The rotation whose forward axis is `forward` with its y dropped (none left: (0, 0, -1)),
    // with the world's up as up.
    static qzMatrix3 FlatHeading(const qzVector3& forward);

    const qzCharacterAttack* currentAttack = nullptr;
    const std::vector<qzCharacterAttack*>* attacks = nullptr;
    std::vector<int32_t> hitList;
    qzVector3 smoothedRootMotion;
    qzVector3 direction;  // the steering direction in the world; the body moves along it
    qzVector3 lastSteering;
    float ragdollTimer = 0.0f;
    bool steering = false;
    bool walkKey = false;
    bool jumpKey = false;
    qzQuaternion aimOrientation;
    qzTargetRay* targetRay = nullptr;  // the manager's
    qzTexture* crosshair = nullptr;
    int32_t aiTarget[2] = {0, 0};

private:
    void PlayDigitLists();
    void Fire();
};

// Enters the character's messages in the message-name map, once.
void RegisterCharacterEntityNames();
// The names, and the maker through which the missions' character spawners build characters
// (start-up, from `RegisterPedestrians`).
void RegisterCharacterEntity();
