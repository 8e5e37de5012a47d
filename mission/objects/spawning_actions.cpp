/*
 * Spawns entities for mission scripts through makers held in a global table with one slot per
 * kind. A pulse runs the base class, which calls the derived Build; that looks up the maker and
 * passes it the spawn data, and the base then puts the result into the entity manager and
 * remembers its id. Makers must be installed before the first pulse or precache that needs them,
 * as the lookup happens at each build. Save and Load pairs share a fixed field order, with version
 * checks on the reading side.
 */
#include "mission/objects/spawning_actions.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"

namespace {

// Present up to version 59 and from 65 on.
bool InOldOrNewLayout(int32_t version) {
    // Versions 59 and 65 pass, 60 to 64 do not.
    return version <= 59 || version >= 65;
}

// Returns null so that Build can hand the result straight back. `said` refers to a static in the
// calling Build, which is what limits the line to one per class.
qzEntity* Missing(const char* entityClass, const char* action, bool& said) {
    if (!said) {
        said = true;
        ConsolePrintf(&g_Console, "%s is not available yet: %s spawns nothing", entityClass,
                      action);
    }
    return nullptr;
}

// The ship and airplane records share this layout. LoadVehicle must read the same fields in the
// same order, or everything after them, base fields included, is misread.
void SaveVehicle(qzSerializeSave* writer, const qzVehicleSpawnData& data) {
    writer->WriteString(data.typeName);
    writer->WriteFloat(data.health);
    writer->WriteFloat(data.maxHealth);
    writer->WriteVec3(data.position);
    writer->WriteQuaternion(data.rotation);
}

void LoadVehicle(qzSerializeLoad* reader, qzVehicleSpawnData& data) {
    data.typeName = reader->ReadString();
    data.health = reader->ReadFloat();
    data.maxHealth = reader->ReadFloat();
    data.position = reader->ReadVec3();
    data.rotation = reader->ReadQuaternion();
}

// Indexed by the value of qzSpawnKind, so a new kind needs another slot here.
qzSpawnedEntityMaker* g_Makers[4] = {nullptr, nullptr, nullptr, nullptr};

}  // namespace

// Replaces the earlier pointer without deleting it; null uninstalls the maker.
void SetSpawnedEntityMaker(qzSpawnKind kind, qzSpawnedEntityMaker* maker) {
    g_Makers[static_cast<int32_t>(kind)] = maker;
}

qzSpawnedEntityMaker* SpawnedEntityMaker(qzSpawnKind kind) {
    return g_Makers[static_cast<int32_t>(kind)];
}

// The precached entity was never given to a manager, so it has to be freed here.
qzCreateEntityBase::~qzCreateEntityBase() {
    delete precached_;
}

void qzCreateEntityBase::Destroy() {
    if (qzEntityManager* manager = GetManager()) {
        // Walks a copy, so the loop stays valid if destroying an entity leads back here and
        // changes `spawned`. The lookup at each step skips ids whose entity has already gone,
        // perhaps along with an earlier one.
        const std::vector<int32_t> ids = spawned;
        for (int32_t id : ids) {
            if (manager->GetEntity(id) != nullptr) {
                manager->DestroyEntityById(id, 0);
            }
        }
    }
    // Comes last because it ends the action itself.
    qzTrigger::Destroy();
}

void qzCreateEntityBase::OnTriggerMessage(int32_t*) {
    // A null from Build skips the spawn but not the firing below. The precached entity is not used
    // up here: a pulse builds a new one.
    if (qzEntity* entity = Build()) {
        if (qzEntityManager* manager = GetManager()) {
            spawned.push_back(AddEntityUnderFreshId(manager, entity));
        } else {
            // With no manager nothing else would own the entity.
            delete entity;
        }
    }
    FireTargets(0);
}

// Prunes the list before answering: with ids 12, 15 and 18 where 15 has gone, both `spawned` and
// the record end as 12, 18. Without a manager no id can be looked up, so the list is emptied.
void qzCreateEntityBase::OnGetTriggerTarget(qzGetTriggerTarget* record) {
    qzEntityManager* manager = GetManager();
    std::erase_if(spawned, [manager](int32_t id) {
        return manager == nullptr || manager->GetEntity(id) == nullptr;
    });
    record->ids = spawned;
}

void qzCreateEntityBase::OnTriggerPreCache(uint8_t*) {
    if (qzEntity* entity = Build()) {
        // The old entity is freed only once a new one exists, so a failed build keeps the earlier
        // precache.
        delete precached_;
        precached_ = entity;
    }
}

// Writes the ammunition and last value unconditionally, which matches what Load expects from
// version 65 on.
void qzCreateChopper::Save(qzSerializeSave* writer) {
    writer->WriteString(data.typeName);
    writer->WriteWord(data.firstValue);
    writer->WriteFloat(data.health);
    writer->WriteFloat(data.maxHealth);
    writer->WriteVec3(data.position);
    writer->WriteQuaternion(data.rotation);
    for (int32_t ammo : data.ammo) {
        writer->WriteInt32(ammo);
    }
    writer->WriteWord(data.lastValue);
    qzTrigger::Save(writer);
}

void qzCreateChopper::Load(qzSerializeLoad* reader) {
    const int32_t version = reader->GetDataVersion();
    data.typeName = reader->ReadString();
    data.firstValue = reader->ReadWord();
    data.health = reader->ReadFloat();
    data.maxHealth = reader->ReadFloat();
    data.position = reader->ReadVec3();
    data.rotation = reader->ReadQuaternion();
    // Version 50 holds the ammunition but no last value, 55 and 70 hold both, and 62 holds
    // neither. Reading a field the file lacks would shift all that follow.
    if (InOldOrNewLayout(version)) {
        for (int32_t& ammo : data.ammo) {
            ammo = reader->ReadInt32();
        }
    }
    if (version >= 51 && InOldOrNewLayout(version)) {
        data.lastValue = reader->ReadWord();
    }
    qzTrigger::Load(reader);
}

qzEntity* qzCreateChopper::Build() {
    if (qzSpawnedEntityMaker* maker = SpawnedEntityMaker(qzSpawnKind::kChopper)) {
        return maker->MakeChopper(data, GetOwner(), GetManager());
    }
    static bool said = false;
    return Missing("The helicopter (qzChopper)", "qzCreateChopper", said);
}

void qzCreateShip::Save(qzSerializeSave* writer) {
    SaveVehicle(writer, data);
    qzTrigger::Save(writer);
}

void qzCreateShip::Load(qzSerializeLoad* reader) {
    LoadVehicle(reader, data);
    qzTrigger::Load(reader);
}

qzEntity* qzCreateShip::Build() {
    if (qzSpawnedEntityMaker* maker = SpawnedEntityMaker(qzSpawnKind::kShip)) {
        return maker->MakeShip(data, GetOwner(), GetManager());
    }
    static bool said = false;
    return Missing("The ship (qzShip)", "qzCreateShip", said);
}

void qzCreateAirplane::Save(qzSerializeSave* writer) {
    SaveVehicle(writer, data);
    qzTrigger::Save(writer);
}

void qzCreateAirplane::Load(qzSerializeLoad* reader) {
    LoadVehicle(reader, data);
    qzTrigger::Load(reader);
}

qzEntity* qzCreateAirplane::Build() {
    if (qzSpawnedEntityMaker* maker = SpawnedEntityMaker(qzSpawnKind::kAirplane)) {
        return maker->MakeAirplane(data, GetOwner(), GetManager());
    }
    static bool said = false;
    return Missing("The airplane (qzAirplane)", "qzCreateAirplane", said);
}

// Writes the full layout, which Load reads back whole from version 75 on.
void qzCreateCharacter::Save(qzSerializeSave* writer) {
    writer->WriteString(data.typeName);
    writer->WriteFloat(data.health);
    writer->WriteFloat(data.maxHealth);
    writer->WriteVec3(data.position);
    writer->WriteQuaternion(data.rotation);
    writer->WriteWord(data.firstValue);
    writer->WriteString(data.secondName);
    writer->WriteVec3(data.angles);
    writer->WriteFloat(data.scale);
    writer->WriteByte(data.allowOffsets);
    qzTrigger::Save(writer);
}

void qzCreateCharacter::Load(qzSerializeLoad* reader) {
    const int32_t version = reader->GetDataVersion();
    data.typeName = reader->ReadString();
    data.health = reader->ReadFloat();
    data.maxHealth = reader->ReadFloat();
    data.position = reader->ReadVec3();
    data.rotation = reader->ReadQuaternion();
    // Version 62 has neither this group nor the next, 70 has this one alone, and 80 has both.
    if (InOldOrNewLayout(version)) {
        data.firstValue = reader->ReadWord();
        data.secondName = reader->ReadString();
    }
    if (version >= 75) {
        data.angles = reader->ReadVec3();
        data.scale = reader->ReadFloat();
        data.allowOffsets = reader->ReadByte();
    } else {
        // Set explicitly, so an older record loaded into a used object does not keep its previous
        // angles, scale or flag.
        data.angles = {};
        data.scale = 1.0f;
        data.allowOffsets = 0;
    }
    qzTrigger::Load(reader);
}

qzEntity* qzCreateCharacter::Build() {
    if (qzSpawnedEntityMaker* maker = SpawnedEntityMaker(qzSpawnKind::kCharacter)) {
        return maker->MakeCharacter(data, GetOwner(), GetManager());
    }
    static bool said = false;
    return Missing("The character (qzCharacterImpl)", "qzCreateCharacter", said);
}
