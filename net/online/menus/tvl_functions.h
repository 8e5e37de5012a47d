// LOADTVLFUNCTIONS: the console command that brings the online service's menus to life.
//
// It creates one object of each of the 53 online menu functions, in a fixed order (the list
// `TVLFunctionEntries`), and registers each under its class name; the objects live to the end
// of the program. The entry screens' functions are in login_functions.h and login_fields.h,
// those of the screens still to come in pending_functions.h; the last entry, the colour pulse
// "qzPulseEffect", belongs to the front end above this folder, which installs its maker
// (`SetOnlinePulseEffectMaker`). Before the first run it also builds the online session and
// its two service clients (net/online/room_config.h) that every handler reads.
//
//     VAR TVL_HOSTNAME0 services.example   ; the service hosts (127.0.0.1 when unset)
//     VAR TVL_PORT0 4100
//     LOADTVLFUNCTIONS
//
// The objects other code reaches directly (the login fields, the player search and chat
// fields, the race join, room entry and section button functions) are found through the
// accessors below: they answer the registered object, so whichever registrar made a class
// first (the score screens' LOADOPTIONS makes the login fields too) provides it to all.
//
// Decisions:
// - A later run makes an object only for a class whose name holds no registry entry, so it
//   builds nothing new after the first run, and never a second session.
// - Without an installed pulse maker the pulse entry is skipped with one console line.
// Main thread only.
#pragma once

#include "foundation/entity.h"
#include "menu/menu_function_set.h"
#include "net/online/room_config.h"

#include <array>
#include <cstdint>
#include <span>

class qzEngine;
class qzFindPlayerField;
class qzTVLChatField;
class qzTVLEnterRoom;
class qzTVLRace;
class qzTVLSelectedButton;

// Makes the front end's colour pulse for the online family.
class qzOnlinePulseEffectMaker {
public:
    virtual ~qzOnlinePulseEffectMaker() = default;
    virtual qzEntity* MakePulseEffect() = 0;
};
// Installs the maker (null removes it); not owned.
void SetOnlinePulseEffectMaker(qzOnlinePulseEffectMaker* maker);

inline constexpr size_t kTVLFunctionCount = 53;
// The family in the order LOADTVLFUNCTIONS creates and registers it.
std::span<const qzMenuFunctionEntry> TVLFunctionEntries();

// Adds LOADTVLFUNCTIONS to the engine's commands (start-up, before the configuration runs).
void RegisterTVLCommands(qzEngine& engine);
// What LOADTVLFUNCTIONS does; returns how many objects it made.
int32_t LoadTVLFunctions();
// Takes the family's registry entries out and deletes its objects (tests and shut-down); the
// session stays (ReleaseRoomConfig).
void ReleaseTVLFunctions();

// The registered objects, null while none of the class is registered.
qzFindPlayerField* FindPlayerField();
qzTVLChatField* ChatField();
qzTVLRace* RaceFunction();
qzTVLEnterRoom* EnterRoomFunction();
qzTVLSelectedButton* SelectedButtonFunction();

// The payload of qzJoinGameMessage, sent over the game transport: 664 bytes, zero when built;
// bytes 0 to 219 hold the request's identification and name fields, bytes 220 to 663 a car
// set-up (444 bytes). The sender fills them.
struct qzJoinGameMessage {
    static constexpr size_t kSize = 664;
    static constexpr size_t kCarSetupOffset = 220;
    static constexpr size_t kCarSetupSize = 444;
    std::array<uint8_t, kSize> bytes{};
};

// False for an empty selection or "---"; else whether a listed race has the selected name
// (letter case ignored).
bool IsSelectedRaceListed(const qzRoomConfig& room);
// The larger of the record's player count and the number of players it lists.
int32_t GetRacePlayerCount(const qzRaceRecord& race);
