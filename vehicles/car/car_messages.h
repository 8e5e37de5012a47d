// The messages a car answers and sends, with their payloads, and the one-line senders that
// other objects use to reach cars and meshes.
//
// A car is reached by entity id through its manager; every request is a message with a fixed
// payload record, sent by pointer with its real size:
//
//     qzTargetMessageInfo target;
//     if (SendMessageTo(car, qzMessages::qzTargetMessage, &target) && target.health > 0.0f) {
//         Aim(target.position);
//     }
//
// Two kinds of payload are declared here, and the difference matters to the network:
// - wire records (`qzCarInput`, `qzServerCarInput`, `qzCarData`, `qzRespawnMessageInfo`,
//   `qzSpecialMessageInfo`, the id-only payloads): plain bytes, which a network packet may
//   carry;
// - in-process records that hold native pointers (`qzGetGeometry`, `qzTargetMessage`,
//   `qzDamageMessage`, `qzExtDamageMessage`, declared with the world's damage messages in
//   world/objects/damage_messages.h, and `qzGetHUDData`, `qzActionMessage`). A pointer read
//   off the wire would point anywhere, so these are never delivered from the network:
//   `CarMessageAcceptsWire` says which messages a network receiver may hand to a car, and the
//   receiver drops every other one.
//
// Main thread only.
#pragma once

#include "foundation/entity.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/message_table.h"
#include "model/mesh/mesh_messages.h"
#include "vehicles/types/camera_messages.h"
#include "world/objects/damage_messages.h"
#include "world/objects/turret_messages.h"

#include <cstdint>

class qzEntityManager;
class qzGeometry;
class qzTexture;

// A placement: position, rotation and linear velocity (40 bytes). A car fills it on
// qzOrientation while it is alive; spawners and drivers send it as qzRespawnMessage.
struct qzCarPlacement {
    qzVector3 position;
    qzQuaternion rotation;
    qzVector3 velocity;
};
static_assert(sizeof(qzCarPlacement) == 40);
// qzRespawnMessage carries a qzRespawnRequest (vehicles/types/camera_messages.h): position,
// rotation and the velocity in its three further floats.
using qzRespawnMessageInfo = qzRespawnRequest;
inline qzRespawnRequest MakeRespawnRequest(const qzVector3& position, const qzQuaternion& rotation,
                                           const qzVector3& velocity) {
    qzRespawnRequest request;
    request.position = position;
    request.rotation = rotation;
    request.extra[0] = velocity.x;
    request.extra[1] = velocity.y;
    request.extra[2] = velocity.z;
    return request;
}

// The 8-byte driving input record, in its wire layout (bits numbered from the least
// significant): byte 0 throttle x 15 (bits 0-5), horn pressed (6), horn held (7); byte 1 brake x
// 7 (0-2), handbrake x 7 (3-5), boost key (6), lights key (7); byte 2 steering x 127 + 128;
// byte 3 gear + 1 (0-2), input type (3), respawn key (4), fire keys 0-2 (5-7); bytes 4-7 one
// little-endian word: the locked target id (0-19), the side-ram keys (20 right, 21 left), jump
// (22), unique special (23), fire (24), the rest reserved (0). A fresh record reads throttle 0,
// steering -1.008, gear -1 with the input-type bit set. Each setter changes its own bits only;
// the getters read what the bits say (car_network_records.cpp).
struct qzCarInput {
    uint8_t bytes[8] = {0, 0, 0, 8, 0, 0, 0, 0};

    void SetThrottle(float value);
    float GetThrottle() const;
    void SetBrake(float value);
    float GetBrake() const;
    void SetAuxBrake(float value);
    float GetAuxBrake() const;
    void SetSteering(float value);
    float GetSteering() const;
    void SetGear(int32_t gear);
    int32_t GetGear() const;
    uint32_t Word() const;
    void SetWord(uint32_t word);
    uint32_t TargetId() const { return Word() & 0xFFFFFu; }

    bool HornPressed() const { return (bytes[0] & 0x40) != 0; }
    bool HornHeld() const { return (bytes[0] & 0x80) != 0; }
    bool BoostKey() const { return (bytes[1] & 0x40) != 0; }
    bool LightsKey() const { return (bytes[1] & 0x80) != 0; }
    bool InputType() const { return (bytes[3] & 0x08) != 0; }
    bool RespawnKey() const { return (bytes[3] & 0x10) != 0; }
    // Clears the three fire keys.
    void ClearFireKeys() { bytes[3] &= 0x1F; }
};
static_assert(sizeof(qzCarInput) == 8);
// True when all eight bytes are equal.
bool InputEquals(const qzCarInput& a, const qzCarInput& b);

// The input record with the host's replay time.
struct qzServerCarInput {
    qzCarInput input;
    float time = 0.0f;
};

// The 40-byte quantised network state of one car: the position as floats, the rotation as four
// bytes (x 127), each velocity as a direction of three bytes (x 127) and a half-float length,
// the engine speed, health (0 dead, else 1 .. 255), boost fill (x 255) and ammunition.
struct qzCarData {
    float position[3] = {};
    int8_t rotation[4] = {};
    int8_t linearDir[3] = {};
    uint8_t padding19 = 0;
    uint16_t linearSpeed = 0;
    int8_t angularDir[3] = {};
    uint8_t padding25 = 0;
    uint16_t angularSpeed = 0;
    uint16_t engineRpm = 0;
    uint8_t health = 0;
    uint8_t boost = 0;
    uint16_t ammo[3] = {};
    uint8_t padding38[2] = {};

    qzVector3 GetPosition() const;
    // Normalised; four zero bytes (which no sender makes) read as the identity.
    qzQuaternion GetRotation() const;
    qzVector3 GetLinearVelocity() const;
    qzVector3 GetAngularVelocity() const;
};
static_assert(sizeof(qzCarData) == 40);
void PackQuaternionBytes(qzCarData& data, const qzQuaternion& q);
void PackLinearVelocity(qzCarData& data, const qzVector3& v);
void PackAngularVelocity(qzCarData& data, const qzVector3& v);

// The special's switch: 1 on, 0 off.
struct qzSpecialMessageInfo {
    uint8_t on = 0;
};

// In-process only: the HUD marker (48 bytes on the original layout).
struct qzHUDDataInfo {
    qzTexture* image = nullptr;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    qzVector3 position;
    qzQuaternion rotation;
};

// In-process only: an action object acting on a car.
struct qzActionMessageInfo {
    int32_t kind = 0;
    int32_t source = 0;
    void* object = nullptr;
};

// An entity was damaged: who did it, who took it, how much (12 bytes).
struct qzEntityDamagedInfo {
    int32_t attacker = 0;
    int32_t victim = 0;
    float amount = 0.0f;
};

// A score, death, kill or end-of-game event about an entity (12 bytes, also on the wire): the
// mission's network actions send it, and a human driver adds kind 0 to the game's score and
// takes kind 1 away.
struct qzMPActionRecord {
    int32_t action = 0;
    int32_t amount = 0;
    int32_t subject = 0;
};
static_assert(sizeof(qzMPActionRecord) == 12);

// The human driver's frame: elapsed time and its enabled flag.
struct qzHumanInputInfo {
    float elapsed = 0.0f;
    uint8_t enabled = 0;
};

namespace qzMessages {
inline constexpr qzMessageKind<qzHumanInputInfo> qzHumanInput{"qzHumanInput"};
inline constexpr qzMessageKind<void> qzHumanRender{"qzHumanRender"};
// The message "qzOrientation" (the world's struct of that name is a placement handed to objects).
inline constexpr qzMessageKind<qzCarPlacement> qzOrientationQuery{"qzOrientation"};
inline constexpr qzMessageKind<void> qzBodyStep{"qzBodyStep"};
inline constexpr qzMessageKind<int32_t> qzAddCheckpoint{"qzAddCheckpoint"};
inline constexpr qzMessageKind<int32_t> qzDelCheckpoint{"qzDelCheckpoint"};
inline constexpr qzMessageKind<int32_t> qzGetCheckpoint{"qzGetCheckpoint"};
inline constexpr qzMessageKind<int32_t> qzCarInit{"qzCarInit"};
inline constexpr qzMessageKind<qzCarInput> qzCarInputMessage{"qzCarInput"};
inline constexpr qzMessageKind<qzServerCarInput> qzServerCarInputMessage{"qzServerCarInput"};
inline constexpr qzMessageKind<qzCarData> qzCarDataMessage{"qzCarData"};
inline constexpr qzMessageKind<qzHUDDataInfo> qzGetHUDData{"qzGetHUDData"};
inline constexpr qzMessageKind<qzActionMessageInfo> qzActionMessage{"qzActionMessage"};
inline constexpr qzMessageKind<int32_t> qzActionHitMessage{"qzActionHitMessage"};
inline constexpr qzMessageKind<qzGeometry*> qzGeometryAdd{"qzGeometryAdd"};
inline constexpr qzMessageKind<qzGeometry*> qzGeometryDel{"qzGeometryDel"};
inline constexpr qzMessageKind<qzEntityDamagedInfo> qzEntityDamaged{"qzEntityDamaged"};
inline constexpr qzMessageKind<int32_t> qzAddTarget{"qzAddTarget"};
inline constexpr qzMessageKind<int32_t> qzDelTarget{"qzDelTarget"};
inline constexpr qzMessageKind<qzSpecialMessageInfo> qzSpecialMessage{"qzSpecialMessage"};
inline constexpr qzMessageKind<qzMPActionRecord> qzMPActionMessage{"qzMPActionMessage"};
}  // namespace qzMessages

// Enters every message above in the message-name map (cars do it when the first is built).
void RegisterCarMessageNames();

// Whether a network receiver may deliver the message to a car: true for the wire records
// above, false for every message whose payload holds native pointers and for unknown ids.
bool CarMessageAcceptsWire(int32_t messageId);

// The senders: each dispatches one message and gives the dispatch result; those that take an
// id look the entity up in the manager first and give 0 when there is none.
int32_t SendRespawnMessageTo(qzEntityManager* manager, int32_t id, qzRespawnMessageInfo* payload,
                             int32_t flags);
int32_t SendCamModeOverrideTo(qzEntityManager* manager, int32_t id,
                              qzCamModeOverrideRequest* payload, int32_t flags);
int32_t SendDamageMessage(qzEntity* target, qzDamageMessageInfo* payload, int32_t flags);
int32_t SendDamageMessageToSelf(qzEntity* object, qzDamageMessageInfo* payload, int32_t flags);
int32_t SendUpdateEffectVar(qzEntity* object, qzUpdateEffectVarMsg* payload, int32_t flags);
int32_t SendUpdateOrientation(qzEntity* object, qzUpdateOrientationMsg* payload, int32_t flags);

// A 16-byte pair record: the first two words of `a`, then the first two words of the record
// `b` points to.
struct qzEntityPair {
    int32_t words[4] = {0, 0, 0, 0};
};
qzEntityPair MakeEntityPair(const int32_t* a, const int32_t* b);
