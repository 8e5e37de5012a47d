/*
 * Turns a pulse into a boss entity and keeps the host and its clients on the same entity id.
 * OnTrigger draws a fresh id, sends it out when a server manager exists, then hands it to
 * CreateBoss. On a receiving copy OnSpawnBossMessage checks the id and takes the same path through
 * CreateBoss. The message carries no kind or place, so each copy builds from its own fields, which
 * must match the host's.
 */
#include "mission_actions/boss_spawn.h"

#include "bosses/chopper_boss.h"
#include "bosses/rock_boss.h"
#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "mission/objects/id_lists.h"
#include "scene/game_context.h"
#include "video/video.h"

namespace {

constexpr float kMarkerHeight = 10.0f;

}  // namespace

void RegisterBossSpawnNames() {
    // The initializer of a function-local static runs once, so the call in OnTrigger costs only a
    // check after the first.
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzSpawnBossMessage);
        RegisterRockBossNames();
        RegisterChopperBossNames();
        return true;
    }();
    (void)registered;
}

void qzSpawnBoss::Destroy() {
    qzTrigger::Destroy();
}

void qzSpawnBoss::Save(qzSerializeSave* writer) {
    writer->WriteString(kind);
    writer->WriteVec3(position);
    writer->WriteQuaternion(rotation);
    writer->WriteReference(subject);
    SaveIdList(writer, subjects);
    qzTrigger::Save(writer);
}

void qzSpawnBoss::Load(qzSerializeLoad* reader) {
    kind = reader->ReadString();
    position = reader->ReadVec3();
    rotation = reader->ReadQuaternion();
    reader->ReadReference(subject);
    subjects.clear();
    if (reader->GetDataVersion() < kSubjectListVersion) {
        int32_t one = 0;
        // A null reference adds no entry, so an old file without a subject gives an empty list
        // rather than a list holding 0.
        if (reader->ReadReference(one) != 0) {
            subjects.push_back(one);
        }
    } else {
        subjects = LoadIdList(reader);
    }
    qzTrigger::Load(reader);
}

bool qzSpawnBoss::CreateBoss(int32_t id) {
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return false;
    }
    if (kind.EqualsNoCase(u"Chopper")) {
        auto* boss = new qzChopperBoss(GetOwner());
        boss->Place(*manager, position, rotation, subjects, id);
        // Read after Place, which is what receives the id. A later boss overwrites bossId, so
        // GetBoss answers with the newest one only.
        bossId = boss->GetEntityId();
        return true;
    }
    if (kind.EqualsNoCase(u"Rock")) {
        auto* boss = new qzRockBoss(GetOwner());
        boss->Place(*manager, position, rotation, id);
        bossId = boss->GetEntityId();
        return true;
    }
    if (!saidUnknownKind_) {
        saidUnknownKind_ = true;
        ConsolePrintf(&g_Console, "qzSpawnBoss: no boss of the kind \"%ls\" (Chopper or Rock)",
                      kind.CStr());
    }
    return false;
}

void qzSpawnBoss::OnTrigger(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    if (qzEntityManager* manager = GetManager()) {
        // Drawn before the send because the message and the local boss must carry the same id.
        const int32_t id = FreshEntityId(manager);
        qzGameContext* context = GetGameContext();
        if (qzGameNetHost* host = context != nullptr ? context->GetServerManager() : nullptr) {
            RegisterBossSpawnNames();
            qzSpawnBossRecord record{sender != nullptr ? *sender : 0, id};
            host->Send(GetEntityId(), qzMessages::qzSpawnBossMessage.Id(), &record, sizeof(record),
                       0);
        }
        CreateBoss(id);
    }
    // Runs whatever CreateBoss returned, and also without a manager.
    FireTargets(0);
}

void qzSpawnBoss::OnSpawnBossMessage(qzSpawnBossRecord* record) {
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return;
    }
    if (record->bossId == 0 || manager->GetEntity(record->bossId) != nullptr) {
        ConsolePrintf(&g_Console, "qzSpawnBoss: boss id %d cannot be used here", record->bossId);
        return;
    }
    CreateBoss(record->bossId);
}

void qzSpawnBoss::GetBoss(qzGetTriggerTarget* record) {
    // Appends, so ids already in the record stay.
    record->ids.push_back(bossId);
}

void qzSpawnBoss::OnTriggerRender(qzTriggerRenderRequest*) {
    if (qzVideo* video = EngineVideo()) {
        video->DrawLine(position, position + qzVector3{0.0f, kMarkerHeight, 0.0f},
                        {1.0f, 1.0f, 1.0f, 1.0f});
    }
}
