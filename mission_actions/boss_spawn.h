// The boss spawn: `qzSpawnBoss`, the mission action that releases a boss into the running
// mission each time it is pulsed (while enabled): the helicopter boss (bosses/chopper_boss.h)
// for the kind "Chopper", the rolling boulder (bosses/rock_boss.h) for "Rock" (either compared
// without regard to case), at the action's own position and rotation. It stands for the latest
// boss (`qzGetTriggerTarget` appends its id, 0 before the first), so that other actions reach
// the boss through a link to the spawner.
//
//     auto* rock = new qzSpawnBoss;
//     rock->kind = u"Rock";
//     rock->position = aboveTheRoad;
//     manager->AddEntity(rock);
//     pulse it -> a boulder under rock->bossId; its targets fire
//
// The boss's id comes from the action's entity manager; on a network host the action first
// tells its copies on the clients (`qzSpawnBossMessage` {sender, boss id}, 8 bytes, to every
// connection), which build the same boss under the same id and fire nothing. The action does
// not destroy its bosses: a game reset, their own end or their manager does. While mission
// objects are shown it marks its place with a white line 10 units up.
//
// Record (own fields first, then the base's): kind, position, rotation, the subject reference,
// then the subject list (an id list; files before data version 29 hold one reference, kept when
// not null). The boss id is not saved. The subject list is the helicopter boss's spawn list; the
// subject reference is kept and written back, not used while the game runs.
//
// Decisions:
// - A kind other than the two builds nothing, says so once on the console, and still fires the
//   targets (the action keeps answering its previous boss).
// - A `qzSpawnBossMessage` whose boss id is 0 or already taken builds nothing (said on the
//   console): an id from the network is never built over.
// Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"

#include <cstdint>
#include <vector>

// The action's new boss, to its copies on the clients (8 bytes).
struct qzSpawnBossRecord {
    int32_t sender = 0;  // the object that pulsed the action; not used by the receiver
    int32_t bossId = 0;
};
static_assert(sizeof(qzSpawnBossRecord) == 8);

namespace qzMessages {
inline constexpr qzMessageKind<qzSpawnBossRecord> qzSpawnBossMessage{"qzSpawnBossMessage"};
}

class qzSpawnBoss : public qzTrigger {
    QZ_CLASS(qzSpawnBoss, qzTrigger, QZ_ON(qzMessages::qzTriggerDestroy, Destroy),
             QZ_ON(qzMessages::qzTriggerMessage, OnTrigger),
             QZ_ON(qzMessages::qzGetTriggerTarget, GetBoss),
             QZ_ON(qzMessages::qzSpawnBossMessage, OnSpawnBossMessage),
             QZ_ON(qzMessages::qzTriggerRender, OnTriggerRender),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    // The first data version whose files hold the subject list.
    static constexpr int32_t kSubjectListVersion = 29;

    void Destroy() override;
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnSpawnBossMessage(qzSpawnBossRecord* record);
    void OnTrigger(int32_t* sender);
    void GetBoss(qzGetTriggerTarget* record);
    void OnTriggerRender(qzTriggerRenderRequest* request);

    // Builds the boss of the kind under the id; false (nothing built, the id unchanged) for
    // an unknown kind or without a manager.
    bool CreateBoss(int32_t id);

    int32_t bossId = 0;  // not saved
    qzSharedString kind = u"Chopper";
    qzVector3 position;
    qzQuaternion rotation;
    int32_t subject = 0;
    std::vector<int32_t> subjects;

private:
    bool saidUnknownKind_ = false;
};

// Enters the action's and the bosses' message names in the message-name map, once (at start-up,
// so that host and clients know the spawn and correction messages).
void RegisterBossSpawnNames();
