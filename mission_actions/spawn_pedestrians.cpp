/*
 * Stores pedestrian spawn settings and, when pulsed, marks itself active, rebuilds its region list
 * if so configured, and then fires its targets.
 */
#include "mission_actions/spawn_pedestrians.h"

#include "mission/objects/id_lists.h"

qzSpawnPedestrians::qzSpawnPedestrians() {
    probe.flags |= kProbeFlags;
    probe.SetCategoryBits(0);
    probe.SetCollideBits(kProbeCollides);
    probe.owner = this;
}

void qzSpawnPedestrians::Save(qzSerializeSave* writer) {
    SaveIdList(writer, linkedIds);
    writer->WriteFloat(spawnIn);
    writer->WriteFloat(spawnOut);
    writer->WriteFloat(remove);
    writer->WriteInt32(count);
    writer->WriteInt32(type);
    writer->WriteByte(fullStart);
    writer->WriteByte(instantEmpty);
    qzTrigger::Save(writer);
}

void qzSpawnPedestrians::Load(qzSerializeLoad* reader) {
    linkedIds = LoadIdList(reader);
    spawnIn = reader->ReadFloat();
    spawnOut = reader->ReadFloat();
    remove = reader->ReadFloat();
    count = reader->ReadInt32();
    type = reader->ReadInt32();
    fullStart = reader->ReadByte();
    instantEmpty = reader->ReadByte();
    qzTrigger::Load(reader);
}

void qzSpawnPedestrians::BuildRegions() {
    // Clearing first keeps repeated pulses from piling up regions. With no links and `spawnIn` at
    // 800, the inner value is 800 * 800 = 640000, to be compared with squared distances.
    regions.clear();
    if (linkedIds.empty()) {
        regions.push_back({{0.0f, 0.0f, 0.0f}, spawnIn * spawnIn, spawnOut * spawnOut});
    }
}

void qzSpawnPedestrians::OnTrigger(int32_t*) {
    active = 1;
    if (fullStart == 1) {
        BuildRegions();
    }
    // Fired last, so targets already find the active flag set and any rebuilt regions in place.
    FireTargets(0);
}
