/*
 * Applies a chosen set of changes to script pedestrians when pulsed. The pulse first gathers
 * pedestrian ids from the linked objects or the sender, then gives each living one the animation,
 * the priority and a single script message with the remaining settings. The ids it reached are
 * remembered, and they are the answer when another object asks what this action stands for. Saving
 * and loading share one field order and one version test, which have to change together.
 */
#include "mission_actions/modify_ped.h"

#include "foundation/entity_manager.h"
#include "mission/objects/id_lists.h"
#include "pedestrians/ped_type.h"
#include "pedestrians/pedestrian.h"

#include <algorithm>

void qzModifyPed::Save(qzSerializeSave* writer) {
    // Each value is written even when its flag is off, so the layout depends only on the data
    // version.
    writer->WriteByte(setMode);
    writer->WriteInt32(mode);
    writer->WriteByte(setAnimation);
    writer->WriteString(animationName);
    writer->WriteByte(setHealth);
    writer->WriteFloat(health);
    writer->WriteByte(setMaxHealth);
    writer->WriteFloat(maxHealth);
    writer->WriteReference(target);
    SaveIdList(writer, targetList);
    // Older files have no priority: written only where the reader will read it.
    if (writer->GetDataVersion() >= kPriorityVersion) {
        writer->WriteByte(setPriority);
        writer->WriteFloat(priority);
    }
    qzTrigger::Save(writer);
}

void qzModifyPed::Load(qzSerializeLoad* reader) {
    setMode = reader->ReadByte();
    mode = reader->ReadInt32();
    setAnimation = reader->ReadByte();
    animationName = reader->ReadString();
    setHealth = reader->ReadByte();
    health = reader->ReadFloat();
    setMaxHealth = reader->ReadByte();
    maxHealth = reader->ReadFloat();
    target = 0;
    reader->ReadReference(target);
    targetList = LoadIdList(reader);
    // A record without a priority leaves the flag at 0, so pedestrians keep the priority they
    // have.
    setPriority = 0;
    if (reader->GetDataVersion() >= kPriorityVersion) {
        setPriority = reader->ReadByte();
        priority = reader->ReadFloat();
    }
    qzTrigger::Load(reader);
}

void qzModifyPed::CollectPedestrians(int32_t object, std::vector<int32_t>& peds) {
    qzEntityManager* manager = GetManager();
    for (int32_t id : TriggerTargetsOf(manager, object)) {
        // The cast gives null both for an id with no entity and for an entity of another kind, so
        // both drop out here. The manager is used unchecked because `OnTrigger` has already tested
        // it.
        if (dynamic_cast<qzScriptPed*>(manager->GetEntity(id)) != nullptr) {
            peds.push_back(id);
        }
    }
}

void qzModifyPed::OnTrigger(int32_t* sender) {
    qzEntityManager* manager = GetManager();
    if (!IsEnabledFlag() || manager == nullptr) {
        return;
    }
    std::vector<int32_t> peds;
    // A copy: a linked object may change the list while it is asked.
    const std::vector<int32_t> objects = targetList;
    for (int32_t object : objects) {
        CollectPedestrians(object, peds);
    }
    // The sender is also asked when linked objects exist but stand for no pedestrian at the
    // moment.
    if (peds.empty() && sender != nullptr) {
        CollectPedestrians(*sender, peds);
    }
    for (int32_t id : peds) {
        // Looked up again: a pedestrian may be gone by the time its turn comes.
        auto* ped = dynamic_cast<qzScriptPed*>(manager->GetEntity(id));
        // A pedestrian at health 0 is passed over entirely, so setting health here cannot revive
        // it, and it is not remembered.
        if (ped == nullptr || ped->health == 0.0f) {
            continue;
        }
        if (animation == nullptr && !animationName.IsEmpty() && ped->type != nullptr) {
            // For a type named "Guard" and the animation "Wave" the path is
            // Pedestrians\Guard\Wave.
            animation = std::make_shared<qzAnimation>(
                FormatString(u"Pedestrians\\%ls\\%ls", ped->type->name.CStr(),
                             animationName.CStr()),
                true);
        }
        // The message below carries only a raw pointer to the animation, so the pedestrian is
        // handed the shared pointer first.
        ped->HoldAnimation(animation);
        if (setPriority != 0) {
            ped->priority = priority;
        }
        // Asked anew for each pedestrian, since a message sent to an earlier one may have changed
        // the answer.
        const std::vector<int32_t> watched = TriggerTargetsOf(manager, target);
        qzPedScriptInfo script;
        script.setMode = setMode;
        script.mode = mode;
        script.animationFlag = setAnimation;
        script.animation = animation.get();
        script.setHealth = setHealth;
        script.health = health;
        script.setMaxHealth = setMaxHealth;
        script.maxHealth = maxHealth;
        script.targetId = watched.empty() ? 0 : watched.back();
        SendMessageTo(ped, qzMessages::qzPedScript, &script);
        modified.push_back(id);
    }
    FireTargets(0);
}

void qzModifyPed::OnGetTriggerTarget(qzGetTriggerTarget* record) {
    qzEntityManager* manager = GetManager();
    // Ids whose entity is gone are dropped only when someone asks; without a manager the whole
    // list is emptied.
    std::erase_if(modified, [manager](int32_t id) {
        return manager == nullptr || manager->GetEntity(id) == nullptr;
    });
    // This replaces whatever ids the record already held instead of adding to them.
    record->ids = modified;
}
