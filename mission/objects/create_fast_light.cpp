/*
 * Stores a light's settings as a template and turns each pulse into a new light in the entity
 * manager. Save and Load must handle the fields in the same order, with Load branching on the data
 * version for older layouts; OnTriggerMessage only reads the template, so one pulse does not
 * affect the next.
 */
#include "mission/objects/create_fast_light.h"

#include "foundation/entity_manager.h"
#include "video/video.h"

#include <chrono>

qzCreateFastLight::qzCreateFastLight() {
    // This value survives only for new triggers and records before version 54; Load replaces it
    // with the saved stamp otherwise.
    light.stamp =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

void qzCreateFastLight::Save(qzSerializeSave* writer) {
    writer->WriteInt32(light.lightType);
    writer->WriteInt32(light.volume);
    writer->WriteVec3(light.position);
    writer->WriteQuaternion(light.orientation);
    writer->WriteVec3(light.diffuseColour);
    writer->WriteFloat(light.diffuseIntensity);
    writer->WriteVec3(light.specularColour);
    writer->WriteFloat(light.specularIntensity);
    writer->WriteInt32(light.shadows);
    writer->WriteInt32(light.shadowMapWidth);
    writer->WriteInt32(light.shadowMapHeight);
    writer->WriteInt32(light.objectShadows);
    writer->WriteInt32(light.positional);
    writer->WriteFloat(light.innerAngle);
    writer->WriteFloat(light.outerAngle);
    writer->WriteFloat(light.nearDistance);
    writer->WriteFloat(light.farDistance);
    writer->WriteFloat(light.orthoWidth);
    writer->WriteFloat(light.orthoHeight);
    writer->WriteFloat(light.depthScale);
    writer->WriteFloat(light.depthBias);
    writer->WriteFloat(light.fogIntensity);
    writer->WriteFloat(light.fogFalloff);
    writer->WriteString(light.shaderName);
    // Low half first: a stamp of 0x0000000100000002 is written as 2, then 1, and Load joins the
    // halves in that order.
    writer->WriteWord(static_cast<uint32_t>(light.stamp));
    writer->WriteWord(static_cast<uint32_t>(light.stamp >> 32));
    qzTrigger::Save(writer);
}

void qzCreateFastLight::Load(qzSerializeLoad* reader) {
    const int32_t version = reader->GetDataVersion();
    light.lightType = reader->ReadInt32();
    light.volume = reader->ReadInt32();
    light.position = reader->ReadVec3();
    light.orientation = reader->ReadQuaternion();
    light.diffuseColour = reader->ReadVec3();
    light.diffuseIntensity = reader->ReadFloat();
    light.specularColour = reader->ReadVec3();
    light.specularIntensity = reader->ReadFloat();
    light.shadows = reader->ReadInt32();
    light.shadowMapWidth = reader->ReadInt32();
    light.shadowMapHeight = reader->ReadInt32();
    light.objectShadows = reader->ReadInt32();
    light.positional = reader->ReadInt32();
    light.innerAngle = reader->ReadFloat();
    light.outerAngle = reader->ReadFloat();
    // The text is read and thrown away to move the reader on to the near distance; without this
    // the later fields would be misaligned.
    if (version < 55) {
        (void)reader->ReadString();
    }
    light.nearDistance = reader->ReadFloat();
    light.farDistance = reader->ReadFloat();
    if (version < 55) {
        (void)reader->ReadString();
    }
    if (version >= 56) {
        light.orthoWidth = reader->ReadFloat();
        light.orthoHeight = reader->ReadFloat();
        light.depthScale = reader->ReadFloat();
        light.depthBias = reader->ReadFloat();
    }
    light.fogIntensity = reader->ReadFloat();
    if (version >= 51) {
        light.fogFalloff = reader->ReadFloat();
    }
    light.shaderName = reader->ReadString();
    if (version >= 54) {
        // Both halves are held in 64 bits because shifting a 32-bit value by 32 is undefined.
        const uint64_t low = reader->ReadWord();
        const uint64_t high = reader->ReadWord();
        light.stamp = low | (high << 32);
    }
    qzTrigger::Load(reader);
}

// Without a video device or a manager the pulse ends here: it is neither replicated nor passed on
// to the targets.
void qzCreateFastLight::OnTriggerMessage(int32_t* sender) {
    qzEntityManager* manager = GetManager();
    if (EngineVideo() == nullptr || manager == nullptr) {
        return;
    }
    auto* copy = new qzFastLight(light);
    copy->persistent = 0;
    // The template may have been switched on, so the copy is marked off first and TurnOn runs only
    // once the manager has the light.
    copy->on = 0;
    manager->AddEntity(copy);
    copy->TurnOn();
    ReplicateToClients(GetEntityId(), *sender);
    FireTargets(0);
}
