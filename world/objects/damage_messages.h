// Damage: the messages that hurt cars, characters and the world's breakable objects, who is
// told of a kill, and the scale of damage by the kind of target.
//
// Anything that can be hurt answers `qzDamageMessage`; a collision, a mine or an explosion sends
// it with the attacker's entity id, the amount and the damage kind, and the receiver scales the
// amount by its own row of the damage-scale table before it takes it:
//
//     qzDamageMessageInfo damage;
//     damage.attacker = GetEntityId();
//     damage.amount = 300.0f;
//     damage.kind = kDamageKindExplosion;
//     SendMessageTo(target, qzMessages::qzDamageMessage, &damage);
//     // the target: hitPoints -= ScaleDamage(damage.amount, damage.kind, kDamageTargetCar)
//
// Listeners register with `qzAddEntityListener` (their entity id) and are sent
// `qzEntityKilled` {attacker, victim} when the target dies.
//
// The damage records (`qzDamageMessageInfo`, `qzExtDamageMessageInfo`) and the target record
// hold native pointers (the hit geometry), as does `qzGetGeometry`. They are in-process only: a
// pointer read off the wire would point anywhere, so these messages are never taken from the
// network; a network receiver drops them (vehicles/car/car_messages.h, `CarMessageAcceptsWire`,
// says which car messages it may deliver). Only the id records (`qzEntityKilledInfo`, the
// listener ids) are plain bytes.
//
// Main thread only.
#pragma once

#include "foundation/entity.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/message_table.h"

#include <cstdint>

class qzGeometry;

// Damage kinds (the columns of the scale table) that the world's objects name.
inline constexpr int32_t kDamageKindImpact = 1;
inline constexpr int32_t kDamageKindExplosion = 5;
// Target classes (the rows): aircraft, characters, cars (also trees and breakable objects).
inline constexpr int32_t kDamageTargetAircraft = 3;
inline constexpr int32_t kDamageTargetCharacter = 5;
inline constexpr int32_t kDamageTargetCar = 6;

// In-process only: the damage record. Every sender builds it with the constructor, which
// registers the message names on first use, and fills what it knows: the attacker (the source
// that receivers name as the killer to their kill listeners), the hit geometry (null: the
// entity as a whole), the amount and the kind (the scale table's column), the forced byte (a
// car takes forced damage while it ignores other damage, and does not cap forced impacts), the
// hit position where the sender knows it, the special action kind of a ram (the index; -1 for
// none) and the absorbed byte that the receiver may set (breakable objects set it when they
// take the hit that breaks them, or when they are broken already; senders leave it 0).
struct qzDamageMessageInfo {
    // Registers the damage messages' names on first use.
    qzDamageMessageInfo();

    int32_t attacker = 0;
    qzGeometry* geometry = nullptr;
    float amount = 0.0f;
    int32_t kind = -1;
    uint8_t forced = 0;
    qzVector3 position;
    int32_t actionKind = -1;
    uint8_t absorbed = 0;
};

// In-process only: damage with the contact it came through. A bullet sends it before the plain
// `qzDamageMessage` (to a receiver that does not answer this one it then sends the leading
// record alone): the damage record, whose hit position stays zero, then the contact point and
// the contact normal in world space, then a word that is always 0. The message,
// qzExtDamageMessage, is declared with the world's messages (world_messages.h), whose static
// geometry takes it without a payload; cars and breakable objects read the damage record from
// it.
struct qzExtDamageMessageInfo {
    qzDamageMessageInfo damage;
    qzVector3 contactPoint;
    qzVector3 contactNormal;
    int32_t reserved = 0;
};

// In-process only: what a target tells whoever aims at it. Every asker builds a fresh record
// (the constructor registers the names); the target overwrites what it knows. A target that does
// not answer leaves health 0 (read as dead) and priority 0 (not a target; negative: never
// chosen, higher wins). The factor is a per-kind figure the answering classes set (cars 0.15).
struct qzTargetMessageInfo {
    qzTargetMessageInfo();

    qzGeometry* geometry = nullptr;
    qzVector3 position;
    qzQuaternion rotation;
    qzVector3 velocity;
    float health = 0.0f;
    float maxHealth = 0.0f;
    float radius = 0.0f;
    float priority = 0.0f;
    float factor = 1.0f;
};

// What an AI controller tells the vehicle it drives each frame: the target it chose (0: none) and
// whether the vehicle may shoot at it (1) or only move (0). Plain bytes.
struct qzAITargetInfo {
    int32_t target = 0;
    int32_t shoot = 0;
};

// A killed entity and who killed it.
struct qzEntityKilledInfo {
    int32_t attacker = 0;
    int32_t victim = 0;
};

namespace qzMessages {
inline constexpr qzMessageKind<qzGeometry*> qzGetGeometry{"qzGetGeometry"};
inline constexpr qzMessageKind<qzTargetMessageInfo> qzTargetMessage{"qzTargetMessage"};
inline constexpr qzMessageKind<qzDamageMessageInfo> qzDamageMessage{"qzDamageMessage"};
inline constexpr qzMessageKind<int32_t> qzAddEntityListener{"qzAddEntityListener"};
inline constexpr qzMessageKind<int32_t> qzDelEntityListener{"qzDelEntityListener"};
inline constexpr qzMessageKind<qzEntityKilledInfo> qzEntityKilled{"qzEntityKilled"};
inline constexpr qzMessageKind<qzAITargetInfo> qzAITarget{"qzAITarget"};
}  // namespace qzMessages

// Enters the messages above in the message-name map.
void RegisterDamageMessageNames();

// The damage-scale table: rows are target classes 0-6, columns damage kinds 0-7. Every world
// fills it when it is made (world/load/world.h); zero until then.
extern float g_DamageScale[8][8];
// The table's values: rows 1, 3, 5 and 6 take kinds 1 and 6 at 0.125 and kinds 2, 3, 5 and 7 in
// full; everything else is 0.
void FillDamageScale();

// amount x the table's factor for the target class and kind; a kind or class outside the table
// leaves the amount as it is.
float ScaleDamage(float amount, int32_t kind, int32_t targetClass);

class qzEntityManager;

// Looks the entity up in the manager and dispatches the record to it (with the flags as the
// sender word); what Dispatch returns, or 0 when no entity has the id.
int32_t SendDamageMessage(qzEntityManager* manager, int32_t entityId, qzDamageMessageInfo* record,
                          int32_t flags);
// Looks the entity up and asks it `qzTargetMessage`; 0, the record untouched, when no entity has
// the id.
int32_t SendTargetMessage(qzEntityManager* manager, int32_t entityId, qzTargetMessageInfo* record);
