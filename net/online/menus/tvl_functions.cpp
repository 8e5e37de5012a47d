/*
 * Registers the online menu functions as one family from a fixed table and gives other code typed
 * access to a few of them. LoadTVLFunctions makes sure the session exists, lets the function set
 * make the classes that are missing, and then handles the pulse entry by itself, because its
 * object comes from a maker installed from outside. The accessors ask the menu function registry,
 * not the set held here. Two helpers at the end answer questions about race records.
 */
#include "net/online/menus/tvl_functions.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/registered_name.h"
#include "menu/menu_function.h"
#include "net/online/menus/login_fields.h"
#include "net/online/menus/login_functions.h"
#include "net/online/menus/pending_functions.h"

namespace {

constexpr qzRegisteredName kPulseEffectName{"qzPulseEffect"};

// The pointer is returned by reference so that SetOnlinePulseEffectMaker can assign through it. It
// is null until a maker is installed.
qzOnlinePulseEffectMaker*& PulseMaker() {
    static qzOnlinePulseEffectMaker* maker = nullptr;
    return maker;
}

// The maker is looked up when the entry is used, not when the table is built, so it may be
// installed at any time before the load. Null means no maker, or a maker that made nothing.
qzEntity* MakeInstalledPulse() {
    return PulseMaker() != nullptr ? PulseMaker()->MakePulseEffect() : nullptr;
}

// The pulse must stay the last entry: LoadTVLFunctions splits it off by position. New classes go
// above it.
constexpr qzMenuFunctionEntry kEntries[] = {
    MenuFunctionEntry<qzTVLPushLink>(),
    MenuFunctionEntry<qzTVLUpdates>(),
    MenuFunctionEntry<qzTVLCancelUpdate>(),
    MenuFunctionEntry<qzTVLStatus>(),
    MenuFunctionEntry<qzLoginName>(),
    MenuFunctionEntry<qzLoginPass>(),
    MenuFunctionEntry<qzTVLLogin>(),
    MenuFunctionEntry<qzTVLCancelLogin>(),
    MenuFunctionEntry<qzTVLLogout>(),
    MenuFunctionEntry<qzTVLMessages>(),
    MenuFunctionEntry<qzSPFreeRide>(),
    MenuFunctionEntry<qzSPGhostRide>(),
    MenuFunctionEntry<qzMPTraining>(),
    MenuFunctionEntry<qzMPRacing>(),
    MenuFunctionEntry<qzFindPlayer>(),
    MenuFunctionEntry<qzFindPlayerField>(),
    MenuFunctionEntry<qzTVLSelectedRace>(),
    MenuFunctionEntry<qzTVLTrackName>(),
    MenuFunctionEntry<qzTVLTrackImage>(),
    MenuFunctionEntry<qzTVLTrackLongName>(),
    MenuFunctionEntry<qzTVLTrackDescription>(),
    MenuFunctionEntry<qzTVLPlayerCount>(),
    MenuFunctionEntry<qzTVLRace>(),
    MenuFunctionEntry<qzTVLEnterRoom>(),
    MenuFunctionEntry<qzTVLLeaveRoom>(),
    MenuFunctionEntry<qzTVLRoomSignIn>(),
    MenuFunctionEntry<qzTVLRoomReady>(),
    MenuFunctionEntry<qzTVLChatField>(),
    MenuFunctionEntry<qzTVLChatWindow>(),
    MenuFunctionEntry<qzTVLPlayerList>(),
    MenuFunctionEntry<qzTVLProfileCar>(),
    MenuFunctionEntry<qzTVLCarSpeed>(),
    MenuFunctionEntry<qzTVLCarAccel0>(),
    MenuFunctionEntry<qzTVLCarAccel1>(),
    MenuFunctionEntry<qzTVLCarAccel2>(),
    MenuFunctionEntry<qzTVLCarGear>(),
    MenuFunctionEntry<qzTVLCarSuspension>(),
    MenuFunctionEntry<qzTVLCarAutoGear>(),
    MenuFunctionEntry<qzTVLLoadProfile>(),
    MenuFunctionEntry<qzTVLSaveProfile>(),
    MenuFunctionEntry<qzTVLAbortGame>(),
    MenuFunctionEntry<qzTVLRestartGame>(),
    MenuFunctionEntry<qzTVLRevenge>(),
    MenuFunctionEntry<qzTVLRoomCountdown>(),
    MenuFunctionEntry<qzTVLRoomInfo>(),
    MenuFunctionEntry<qzTVLRaceResults>(),
    MenuFunctionEntry<qzTVLRefreshRooms>(),
    MenuFunctionEntry<qzTVLSetPlayers>(),
    MenuFunctionEntry<qzTVLRoomFilters>(),
    MenuFunctionEntry<qzTVLRoomFilterValues>(),
    MenuFunctionEntry<qzTVLLeaveLobby>(),
    MenuFunctionEntry<qzTVLSelectedButton>(),
    {kPulseEffectName.Id(), nullptr, &MakeInstalledPulse},
};
// Adding or removing an entry without changing kTVLFunctionCount stops the build here.
static_assert(std::size(kEntries) == kTVLFunctionCount);

// Holds the family between LoadTVLFunctions and ReleaseTVLFunctions; being static, it outlives the
// command that fills it.
qzMenuFunctionSet& Functions() {
    static qzMenuFunctionSet functions;
    return functions;
}

template <typename Function>
Function* Registered() {
    // The registry answers a plain qzEntity, so the kind is tested before the cast; an object of
    // another kind gives null, as a missing one does.
    qzEntity* function = FindMenuFunction(Function::kTypeId);
    return function != nullptr && function->IsKindOf(Function::kTypeId)
               ? static_cast<Function*>(function)
               : nullptr;
}

class qzLoadTVLFunctionsCommand final : public qzConsoleCommand {
public:
    qzLoadTVLFunctionsCommand() : qzConsoleCommand(u"LOADTVLFUNCTIONS") {}
    void Execute(const qzSharedString&) override { LoadTVLFunctions(); }
};

}  // namespace

void SetOnlinePulseEffectMaker(qzOnlinePulseEffectMaker* maker) {
    PulseMaker() = maker;
}

std::span<const qzMenuFunctionEntry> TVLFunctionEntries() {
    return kEntries;
}

int32_t LoadTVLFunctions() {
    // The handlers read the session without a test: it comes first.
    if (RoomConfig() == nullptr) {
        CreateRoomConfig(true);
    }
    const std::span<const qzMenuFunctionEntry> entries(kEntries);
    // Leaves out the pulse. With nothing registered beforehand this covers 52 classes, and a
    // working pulse maker brings the total to 53.
    int32_t made = Functions().RegisterMissing(entries.first(entries.size() - 1));
    const qzMenuFunctionEntry& pulse = entries.back();
    // A pulse that could not be made holds no registry entry, so a later run tries again once a
    // maker is installed.
    if (FindMenuFunction(pulse.classId) == nullptr) {
        if (qzEntity* effect = pulse.make()) {
            Functions().Add(effect);
            ++made;
        } else {
            ConsolePrintf(
                &g_Console,
                "LOADTVLFUNCTIONS: qzPulseEffect is not registered: no front end made it");
        }
    }
    return made;
}

void ReleaseTVLFunctions() {
    Functions().Release();
}

void RegisterTVLCommands(qzEngine& engine) {
    // The engine is given the address of this object, so it must not end with the function.
    static qzLoadTVLFunctionsCommand loadTVLFunctions;
    engine.AddCommand(&loadTVLFunctions);
}

qzFindPlayerField* FindPlayerField() {
    return Registered<qzFindPlayerField>();
}

qzTVLChatField* ChatField() {
    return Registered<qzTVLChatField>();
}

qzTVLRace* RaceFunction() {
    return Registered<qzTVLRace>();
}

qzTVLEnterRoom* EnterRoomFunction() {
    return Registered<qzTVLEnterRoom>();
}

qzTVLSelectedButton* SelectedButtonFunction() {
    return Registered<qzTVLSelectedButton>();
}

bool IsSelectedRaceListed(const qzRoomConfig& room) {
    const qzSharedString& selected = room.selectedRaceName;
    // The test for "---" comes before the search, so a race that really had that name would still
    // not count as listed.
    if (selected.IsEmpty() || selected.EqualsNoCase(qzSharedString(u"---"))) {
        return false;
    }
    for (const qzRaceRecord& race : room.races) {
        if (race.name.EqualsNoCase(selected)) {
            return true;
        }
    }
    return false;
}

int32_t GetRacePlayerCount(const qzRaceRecord& race) {
    // A record with a count of 2 that lists 3 players gives 3; one with a count of 5 and an empty
    // list gives 5.
    return std::max(race.playerCount, static_cast<int32_t>(race.players.size()));
}
