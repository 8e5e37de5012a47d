/*
 * Turns the pulse of a mission trigger into a standing pedestrian and keeps the ids of those it
 * built. OnTriggerMessage calls OnCreatePedMessage directly, passes the same record to the network
 * host if there is one, then fires the targets. OnCreatePedMessage finds the type, loads the
 * shared animation, places the pedestrian and then sends it its script. The id list `peds` serves
 * the rest: Destroy removes those entities, and OnGetTriggerTarget answers with it.
 */
#include "pedestrians/ped_spawner.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "mission/core/mission_factory.h"
#include "pedestrians/character_entity.h"
#include "pedestrians/ped_type.h"
#include "pedestrians/pedestrian.h"
#include "scene/game_context.h"

#include <algorithm>

void RegisterPedestrians() {
    AddMissionObjectCreatorOf<qzCreatePed>();
    RegisterMessageName(qzMessages::qzCreatePedMessage);
    RegisterMessageName(qzMessages::qzTriggerPreCache);
    RegisterPedestrianNames();
    RegisterCharacterEntity();
}

qzCreatePed::qzCreatePed() = default;

// The order of the fields is the format: Load reads the same sequence, the base part last. A field
// added to one of the two alone would shift every later read.
void qzCreatePed::Save(qzSerializeSave* writer) {
    writer->WriteString(typeName);
    writer->WriteVec3(position);
    writer->WriteQuaternion(rotation);
    writer->WriteInt32(mode);
    writer->WriteString(animationName);
    writer->WriteFloat(health);
    writer->WriteFloat(maxHealth);
    writer->WriteReference(targetObject);
    // Older files have no priority: written only where the reader will read it.
    if (writer->GetDataVersion() > 11) {
        writer->WriteFloat(priority);
    }
    qzTrigger::Save(writer);
}

void qzCreatePed::Load(qzSerializeLoad* reader) {
    typeName = reader->ReadString();
    position = reader->ReadVec3();
    rotation = reader->ReadQuaternion();
    mode = reader->ReadInt32();
    animationName = reader->ReadString();
    health = reader->ReadFloat();
    maxHealth = reader->ReadFloat();
    reader->ReadReference(targetObject);
    // A file of version 11 or lower leaves `priority` as it stands, 0.35 on a fresh spawner.
    if (reader->GetDataVersion() > 11) {
        priority = reader->ReadFloat();
    }
    qzTrigger::Load(reader);
}

void qzCreatePed::Destroy() {
    if (qzEntityManager* manager = GetManager()) {
        // The loop walks a copy, because OnGetTriggerTarget erases from `peds` and may be called
        // while an entity is being destroyed.
        const std::vector<int32_t> made = peds;
        for (int32_t id : made) {
            if (manager->GetEntity(id) != nullptr) {
                manager->DestroyEntityById(id, 1);
            }
        }
    }
    peds.clear();
    qzTrigger::Destroy();
}

void qzCreatePed::OnTriggerPreCache(uint8_t*) {
    LoadPedTypes();
}

void qzCreatePed::OnTriggerMessage(int32_t* sender) {
    // The flag is tested here only; OnCreatePedMessage builds without asking it.
    if (!IsEnabledFlag()) {
        return;
    }
    qzEntityManager* manager = GetManager();
    qzCreatePedRecord record{sender != nullptr ? *sender : 0,
                             manager != nullptr ? FreshEntityId(manager) : 0};
    OnCreatePedMessage(&record);
    qzGameContext* context = GetGameContext();
    if (qzGameNetHost* host = context != nullptr ? context->GetServerManager() : nullptr) {
        // During a replay nothing is sent, but the local pedestrian is still built and the targets
        // still fire.
        if (!context->IsReplayPlaying()) {
            host->Send(GetEntityId(), qzMessages::qzCreatePedMessage.Id(), &record, sizeof(record),
                       0);
        }
    }
    FireTargets(0);
}

void qzCreatePed::OnCreatePedMessage(qzCreatePedRecord*) {
    qzPedType* type = FindPedType(typeName);
    // FindPedType falls back to the first type, so null means an empty list, not an unknown name.
    if (type == nullptr) {
        if (!saidNoType_) {
            saidNoType_ = true;
            ConsolePrintf(&g_Console,
                          "qzCreatePed: no pedestrian type is loaded, so no "
                          "pedestrian is placed");
        }
        return;
    }
    // The folder comes from the type that was found, since `typeName` may be just a prefix: "walk"
    // with "Wave.QZA" can give "Pedestrians\Walker\Wave.QZA".
    if (scriptAnimation == nullptr && !animationName.IsEmpty()) {
        scriptAnimation = std::make_shared<qzAnimation>(
            FormatString(u"Pedestrians\\%ls\\%ls", type->name.CStr(), animationName.CStr()), true);
    }
    auto* ped = new qzScriptPed(GetOwner(), type);
    ped->HoldAnimation(scriptAnimation);

    int32_t target = 0;
    qzEntityManager* manager = GetManager();
    if (qzEntity* linked =
            manager != nullptr && targetObject != 0 ? manager->GetEntity(targetObject) : nullptr) {
        qzGetTriggerTarget answer;
        if (SendMessageTo(linked, qzMessages::qzGetTriggerTarget, &answer) != 0 &&
            !answer.ids.empty()) {
            // If the linked object is another spawner of this class, the last id is its latest
            // pedestrian. A target left at 0 changes nothing in OnPedScript.
            target = answer.ids.back();
        }
    }

    if (ped->Place(position, rotation) == 0) {
        // No level to stand in: nothing holds the pedestrian.
        delete ped;
        return;
    }
    ped->priority = priority;
    qzPedScriptInfo script;
    script.setMode = 1;
    script.mode = mode;
    script.animationFlag = 1;
    script.animation = scriptAnimation.get();
    script.setHealth = 1;
    script.health = health;
    script.setMaxHealth = 1;
    script.maxHealth = maxHealth;
    script.targetId = target;
    // Sent after Place, because OnSceneAdd resets health to the maximum and the script handler
    // records the current position as a node.
    SendMessageTo(ped, qzMessages::qzPedScript, &script);
    peds.push_back(ped->GetEntityId());
}

void qzCreatePed::OnGetTriggerTarget(qzGetTriggerTarget* record) {
    qzEntityManager* manager = GetManager();
    // Without a manager no id can be checked, so the list is emptied.
    std::erase_if(peds, [manager](int32_t id) {
        return manager == nullptr || manager->GetEntity(id) == nullptr;
    });
    record->ids = peds;
}

void qzCreatePed::OnTriggerOrientation(qzTriggerOrientation* record) {
    record->position = position;
    record->rotation = rotation;
}
