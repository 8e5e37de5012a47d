// `qzBuildingTrigger`: lets a mission address the world's buildings by name. At precache (with
// an owner and a video device; a server collects nothing) it collects the entity ids of every
// building whose name starts with its prefix, case ignored (an empty prefix takes them all; a
// second precache appends again); afterwards it answers `qzGetTriggerTarget` with them,
// replacing the list it is handed. A pulse passes straight through to its targets, enabled or
// not, and is not mirrored.
//
// The buildings come from the level: a level that knows its world's buildings implements
// `qzBuildingList`. The world reader does not yet keep a building list, so until it does a
// precache finds none and says so once on the console.
//
// Record: the prefix, then the base fields. Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"

#include <vector>

// What a level offers the building trigger: the world's buildings in the world's order.
class qzBuildingList {
public:
    struct Building {
        qzSharedString name;
        int32_t entityId = 0;
    };
    virtual ~qzBuildingList() = default;
    virtual const std::vector<Building>& Buildings() const = 0;
};

class qzBuildingTrigger : public qzTrigger {
    QZ_CLASS(qzBuildingTrigger, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save),
             QZ_ON(qzMessages::qzTriggerPreCache, OnTriggerPreCache))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerMessage(int32_t* sender);
    void OnGetTriggerTarget(qzGetTriggerTarget* record);
    void OnTriggerPreCache(uint8_t* unused);
    // Appends the ids of the buildings whose names start with the prefix (the precache's walk).
    void CollectBuildings(const std::vector<qzBuildingList::Building>& all);

    std::vector<int32_t> buildings;
    qzSharedString namePrefix;
};
