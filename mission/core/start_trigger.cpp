/*
 * Stores a mission's start settings in its script record, reads them back from records of older
 * data versions, and publishes them when the trigger message arrives. Load fills the fields, and
 * OnTriggerMessage later copies some of them into g_MissionStartSettings and, if there is an
 * owner, fires the targets. Save and Load must name the fields in the same order, since nothing in
 * the record marks where one ends.
 */
#include "mission/core/start_trigger.h"

#include "foundation/entity_manager.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "video/animated_texture.h"

// Holds its defaults until a start trigger receives its message; each such message assigns all six
// fields, so nothing of an earlier mission stays behind.
qzMissionStartSettings g_MissionStartSettings;

namespace {

constexpr char16_t kDefaultLoadingMenu[] = u"Menu\\Loading.qzMenu";

// Rush values, AI mode, play-once and forced cars: from version 25 (each its own start), never
// in version 35.
bool HasRushField(int32_t version, int32_t from) {
    return version >= from && version != 35;
}

}  // namespace

// Writes every field whatever data version the writer puts in the header. Load finds them all only
// from version 68 on; with a lower number in the header it would skip some and read the rest out
// of place.
void qzStartTrigger::Save(qzSerializeSave* writer) {
    writer->WriteByte(pauseOnStart);
    writer->WriteByte(allowStart);
    writer->WriteInt32(nameNumber);
    writer->WriteInt32(descriptionNumber);
    writer->WriteString(internalName);
    writer->WriteString(imageName);
    writer->WriteString(worldFile);
    writer->WriteByte(fastLoad);
    writer->WriteString(loadingMenu);
    writer->WriteString(textureFolder);
    writer->WriteByte(multiplay);
    writer->WriteInt32(static_cast<int32_t>(teams.size()));
    for (const qzMissionTeam& team : teams) {
        writer->WriteInt32(team.index);
        writer->WriteInt32(team.nameNumber);
        writer->WriteInt32(static_cast<int32_t>(team.cars.size()));
        for (const qzSharedString& car : team.cars) {
            writer->WriteString(car);
        }
    }
    writer->WriteInt32(respect);
    writer->WriteInt32(money);
    writer->WriteInt32(contacts);
    writer->WriteInt32(aiMode);
    writer->WriteByte(playOnce);
    // No count is written, because Load loops over the same fixed array of four.
    for (const qzForcedCar& forced : forcedCars) {
        writer->WriteString(forced.car);
        writer->WriteInt32(forced.colour);
    }
    qzTrigger::Save(writer);
}

// The version tests follow the order of the record, not of the versions. A field the record lacks
// keeps its default: version 40 gives worldFile and loadingMenu, but fastLoad stays 0 and
// textureFolder stays "Textures".
void qzStartTrigger::Load(qzSerializeLoad* reader) {
    const int32_t version = reader->GetDataVersion();
    if (version >= 20) {
        pauseOnStart = reader->ReadByte();
    }
    if (version >= 13) {
        allowStart = reader->ReadByte();
        nameNumber = reader->ReadInt32();
        descriptionNumber = reader->ReadInt32();
        internalName = reader->ReadString();
        imageName = reader->ReadString();
    }
    if (version >= 36) {
        worldFile = reader->ReadString();
    }
    if (version >= 68) {
        fastLoad = reader->ReadByte();
    }
    if (version >= 40) {
        loadingMenu = reader->ReadString();
    }
    if (version >= 64) {
        textureFolder = reader->ReadString();
    }
    if (version >= 18) {
        multiplay = reader->ReadByte();
        // A team takes at least its three counts.
        teams.assign(static_cast<size_t>(reader->ReadCount(12)), qzMissionTeam{});
        for (qzMissionTeam& team : teams) {
            team.index = reader->ReadInt32();
            team.nameNumber = reader->ReadInt32();
            // Each car name takes at least the 4 bytes of its character count, which bounds the
            // allocation by the bytes left.
            team.cars.assign(static_cast<size_t>(reader->ReadCount(4)), qzSharedString{});
            for (qzSharedString& car : team.cars) {
                car = reader->ReadString();
            }
        }
    }
    // Version 30, for example, reads these three and aiMode, while playOnce stays 1 and the forced
    // cars stay empty.
    if (HasRushField(version, 25)) {
        respect = reader->ReadInt32();
        money = reader->ReadInt32();
        contacts = reader->ReadInt32();
    }
    if (HasRushField(version, 27)) {
        aiMode = reader->ReadInt32();
    }
    if (HasRushField(version, 31)) {
        playOnce = reader->ReadByte();
    }
    if (HasRushField(version, 33)) {
        for (qzForcedCar& forced : forcedCars) {
            forced.car = reader->ReadString();
            forced.colour = reader->ReadInt32();
        }
    }
    if (!reader->GetFullLoad()) {
        // The start-settings reader: the settings alone, not the mission graph behind them.
        if (version != 35) {
            // The early return skips qzTrigger::Load, which would otherwise take the owner from
            // the reader.
            SetOwner(reader->GetOwner());
        }
        return;
    }
    qzTrigger::Load(reader);
}

void qzStartTrigger::OnTriggerMessage(int32_t* sender) {
    g_MissionStartSettings.worldMap = worldFile;
    // Only the published name is replaced; the field keeps what was loaded, so Save writes that
    // back.
    g_MissionStartSettings.loadingMenu =
        loadingMenu.EndsWithNoCase(u".qzMenu") ? loadingMenu : qzSharedString(kDefaultLoadingMenu);
    g_MissionStartSettings.textureFolder = textureFolder;
    g_MissionStartSettings.respect = respect;
    g_MissionStartSettings.money = money;
    g_MissionStartSettings.fastLoad = fastLoad;
    if (GetOwner() != nullptr) {
        // The targets see the original sender, or 0 for a null pointer, not this trigger's id. The
        // settings are already published when they run.
        FireTargetsAs(sender != nullptr ? *sender : 0, 0);
        if (pauseOnStart != 0) {
            if (auto* level = dynamic_cast<qzStartPauseLevel*>(GetOwner())) {
                std::vector<int32_t> images;
                static constexpr qzRegisteredName kScreenImage{"qzScreenImage"};
                qzEntityManager* manager = GetManager();
                // The targets have been fired by now, so each id is looked up afresh and one that
                // no longer resolves is passed over.
                for (int32_t target : Targets()) {
                    qzEntity* entity = manager != nullptr ? manager->GetEntity(target) : nullptr;
                    if (entity != nullptr && entity->GetTypeId() == kScreenImage.Id()) {
                        images.push_back(target);
                    }
                }
                // Called even when no target is a screen image; the list is then empty.
                level->BeginStartPause(images);
            }
        }
    }
    // Runs with or without an owner.
    RestartAnimatedTextures();
}
