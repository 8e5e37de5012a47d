/*
 * Stores and runs the two AI spawner actions. Save and Load of each class walk the same fields in
 * the same order under the same version test, so both sides must be changed together. A pulse of
 * the first class turns the answers of its sources into controllers and then fires on, while the
 * second class only fires on.
 */
#include "mission_actions/create_ai.h"

#include "aircraft/ai_controller.h"
#include "foundation/entity_manager.h"
#include "mission/objects/id_lists.h"

bool qzCreateAI::HasShoot(int32_t version) {
    return version > 64 || (version > 48 && version < 60);
}

// Starts one version after HasShoot: at version 49 a record holds Shoot but no weapon bytes, at 50
// it holds both, and at 60 neither.
bool qzCreateAI::HasWeapons(int32_t version) {
    return version > 64 || (version > 49 && version < 60);
}

void qzCreateAI::Save(qzSerializeSave* writer) {
    const int32_t version = writer->GetDataVersion();
    SaveIdList(writer, targetList);
    SaveIdList(writer, subjectList);
    if (HasShoot(version)) {
        writer->WriteInt32(shoot);
    }
    if (HasWeapons(version)) {
        writer->WriteByte(cannon);
        writer->WriteByte(rockets);
        writer->WriteByte(missiles);
    }
    qzTrigger::Save(writer);
}

void qzCreateAI::Load(qzSerializeLoad* reader) {
    const int32_t version = reader->GetDataVersion();
    targetList = LoadIdList(reader);
    subjectList = LoadIdList(reader);
    // Without the field the member stays as it is, so an action changed before loading keeps that
    // value, not the default.
    if (HasShoot(version)) {
        shoot = reader->ReadInt32();
    }
    if (HasWeapons(version)) {
        cannon = reader->ReadByte();
        rockets = reader->ReadByte();
        missiles = reader->ReadByte();
    }
    qzTrigger::Load(reader);
}

void qzCreateAI::OnTriggerMessage(int32_t* sender) {
    const int32_t senderId = sender != nullptr ? *sender : 0;
    qzEntityManager* manager = GetManager();
    // A copy of the list, so a change to targetList while the sources are being asked cannot
    // disturb the loop.
    const std::vector<int32_t> sources =
        targetList.empty() ? std::vector<int32_t>{senderId} : targetList;
    for (int32_t source : sources) {
        // A new record for each source. With a shared one, a silent source would seem to answer
        // with the previous source's vehicle.
        qzGetTriggerTarget query;
        QueryTriggerTargets(manager, source, &query, GetEntityId());
        if (query.ids.empty() || manager == nullptr) {
            continue;
        }
        // The fields are filled before the manager gets the controller, so it never stands there
        // without its vehicle.
        auto* ai = new qzAI(GetOwner());
        ai->controlled = query.ids.back();
        ai->candidates = subjectList;
        ai->shoot = shoot;
        AddEntityUnderFreshId(manager, ai);
    }
    FireTargets(0);
}

bool qzCreateChopperAI::HasConstraints(int32_t version) {
    return version > 33;
}

void qzCreateChopperAI::Save(qzSerializeSave* writer) {
    SaveIdList(writer, targetList);
    SaveIdList(writer, subjectList);
    writer->WriteByte(moveOnly);
    writer->WriteByte(cannon);
    writer->WriteByte(rockets);
    writer->WriteByte(missiles);
    writer->WriteFloat(throttle);
    writer->WriteFloat(velocity);
    if (HasConstraints(writer->GetDataVersion())) {
        writer->WriteByte(constrainXZRotate);
        writer->WriteByte(constrainYRotate);
        writer->WriteByte(constrainFR);
        writer->WriteByte(constrainLR);
        writer->WriteByte(constrainUD);
    }
    qzTrigger::Save(writer);
}

void qzCreateChopperAI::Load(qzSerializeLoad* reader) {
    targetList = LoadIdList(reader);
    subjectList = LoadIdList(reader);
    moveOnly = reader->ReadByte();
    cannon = reader->ReadByte();
    rockets = reader->ReadByte();
    missiles = reader->ReadByte();
    throttle = reader->ReadFloat();
    velocity = reader->ReadFloat();
    if (HasConstraints(reader->GetDataVersion())) {
        constrainXZRotate = reader->ReadByte();
        constrainYRotate = reader->ReadByte();
        constrainFR = reader->ReadByte();
        constrainLR = reader->ReadByte();
        constrainUD = reader->ReadByte();
    }
    qzTrigger::Load(reader);
}

void qzCreateChopperAI::OnTriggerMessage(int32_t*) {
    FireTargets(0);
}
