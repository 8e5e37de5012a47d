/*
 * Turns a name prefix into a list of building ids at precache and hands that list to whoever asks
 * for targets. Until precache has run the answer is an empty list.
 */
#include "mission/objects/building_trigger.h"

#include "foundation/console.h"
#include "video/video.h"

void qzBuildingTrigger::Save(qzSerializeSave* writer) {
    writer->WriteString(namePrefix);
    qzTrigger::Save(writer);
}

void qzBuildingTrigger::Load(qzSerializeLoad* reader) {
    namePrefix = reader->ReadString();
    qzTrigger::Load(reader);
}

void qzBuildingTrigger::OnTriggerMessage(int32_t*) {
    FireTargets(0);
}

void qzBuildingTrigger::OnGetTriggerTarget(qzGetTriggerTarget* record) {
    record->ids = buildings;
}

void qzBuildingTrigger::OnTriggerPreCache(uint8_t*) {
    if (GetOwner() == nullptr || EngineVideo() == nullptr) {
        return;
    }
    // The level is asked by type whether it offers a building list; one that does not is reported
    // once per process, not once per trigger.
    const auto* list = dynamic_cast<const qzBuildingList*>(GetOwner());
    if (list == nullptr) {
        static bool reported = false;
        if (!reported) {
            reported = true;
            ConsolePrintf(&g_Console,
                          "Building triggers find no buildings: the world keeps no building "
                          "list yet");
        }
        return;
    }
    CollectBuildings(list->Buildings());
}

void qzBuildingTrigger::CollectBuildings(const std::vector<qzBuildingList::Building>& all) {
    for (const qzBuildingList::Building& building : all) {
        // A prefix "bank" takes "Bank_02" but not "OldBank".
        if (building.name.StartsWithNoCase(namePrefix)) {
            buildings.push_back(building.entityId);
        }
    }
}
