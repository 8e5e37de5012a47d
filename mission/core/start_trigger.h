// The root object of a mission script: `qzStartTrigger`, which holds the mission's start
// settings (world file, loading menu, texture folder, the editor's multiplayer teams and rush
// values) and, when the level fires its roots, publishes them for the level loader and fires the
// mission's first objects.
//
// The level loader learns which world a script needs before it builds the level: the
// start-settings reader (mission/core/mission_factory.h) reads a script with the full-load flag
// clear, so the start trigger reads its own settings and not its targets, and pulses it without
// an owner. Without an owner the trigger only publishes:
//
//     ReadMissionStartSettings(u"Scripts\\Demo.qzScript");
//     g_MissionStartSettings.worldMap;          // "Maps\Demo.QZW"
//
// With an owner (the level's own copy) it also fires its targets and, when its pause-on-start
// flag is set, hands the level the ids of its targets that are screen images and asks it to
// wait for a key (`qzStartPauseLevel`, implemented by the level runtime above this folder).
//
// Decisions:
// - A loading menu whose name does not end in ".qzMenu" (any case) is published as
//   "Menu\Loading.qzMenu": the loading screen only reads menu files.
// - The game log line "Script started" belongs to the dedicated server's games, which have a log;
//   no game of this program has one yet, so nothing is written.
// Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"

#include <cstdint>
#include <vector>

// The settings the start trigger publishes, read by the level loader and the front end.
struct qzMissionStartSettings {
    qzSharedString worldMap{u"Maps\\World.QZW"};
    qzSharedString loadingMenu{u"Menu\\Loading.qzMenu"};
    qzSharedString textureFolder{u"Textures"};
    int32_t respect = 0;
    int32_t money = 0;
    uint8_t fastLoad = 0;
};
extern qzMissionStartSettings g_MissionStartSettings;

// What a level offers its start trigger: the press-a-key start with the screen images that keep
// updating meanwhile. The level runtime implements it; a level that does not ignores the flag.
class qzStartPauseLevel {
public:
    virtual ~qzStartPauseLevel() = default;
    virtual void BeginStartPause(const std::vector<int32_t>& screenImages) = 0;
};

struct qzMissionTeam {
    int32_t index = 0;  // 0 red, 1 blue, 2 green, 3 gold
    int32_t nameNumber = 0;
    std::vector<qzSharedString> cars;
};

struct qzForcedCar {
    qzSharedString car;
    int32_t colour = 0;
};

class qzStartTrigger : public qzTrigger {
    QZ_CLASS(qzStartTrigger, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    // The data version the writer uses for new scripts; every field of the record is present.
    static constexpr int32_t kDataVersion = 68;

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerMessage(int32_t* sender);

    qzSharedString worldFile{u"Maps\\World.QZW"};
    qzSharedString loadingMenu{u"Menu\\Loading.qzMenu"};
    qzSharedString textureFolder{u"Textures"};
    uint8_t pauseOnStart = 0;
    uint8_t allowStart = 0;
    int32_t nameNumber = 0;
    int32_t descriptionNumber = 0;
    qzSharedString internalName;
    qzSharedString imageName;
    uint8_t multiplay = 0;
    std::vector<qzMissionTeam> teams;
    int32_t respect = 0;
    int32_t money = 0;
    int32_t contacts = 0;
    qzForcedCar forcedCars[4];
    int32_t aiMode = 2;
    uint8_t playOnce = 1;
    uint8_t fastLoad = 0;
};
