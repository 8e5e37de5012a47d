/*
 * Starts races from the career's race lists and books their results back into the career.
 * `StartCareerRace` opens a game whose callback, `StartCareerRaceIn`, first runs the checks that
 * can refuse the start, then fills the root's player slots for the race kind and starts the
 * script. A game that really started is remembered in `g_careerGame`; at the race's end the
 * installed continuation takes it once and hands the outcome to `ShowRaceOutcome`, which lets
 * `ApplyRaceResult` change the career and pushes the menus that it returns. The two halves are
 * linked by `currentRace` in the career and `raceKind` in the race definition, both written at the
 * start and read at the end. The countdown is a second way in, through the same `StartCareerRace`.
 */
#include "frontend/career/race_setup.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "menu/live_menu.h"
#include "mission/objects/race_end.h"
#include "net/session/racing_tvl.h"
#include "net/transport/game_socket_transport.h"
#include "platform/text/random.h"
#include "race/rules/finish.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "vehicles/drivers/ghost.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// The ghost of the last ghost race; its slot refers to it.
std::unique_ptr<qzGhost> g_ghost;
// The game whose end counts for the career. It is null unless a career start succeeded and its
// outcome is still open; the continuation turns down race ends while it is null. The pointer is
// only compared here, not owned.
qzGameRoot* g_careerGame = nullptr;

// A kind without a prefix gives null, and `StartCareerRaceIn` then leaves the root's prefix as it
// was.
const char16_t* HudPrefix(int32_t kind) {
    switch (kind) {
        case kRaceKindCareer:
            return u"HUD\\SP_";
        case kRaceKindSplitScreen:
            return u"HUD\\SS_";
        case kRaceKindGhost:
            return u"HUD\\GR_";
        case kRaceKindMultiplayer:
            return u"HUD\\MP_";
        case kRaceKindTournament:
            return u"HUD\\SPT_";
        case kRaceKindSplitScreenTournament:
            return u"HUD\\SST_";
        default:
            return nullptr;
    }
}

bool IsTournament(int32_t kind) {
    return kind == kRaceKindTournament || kind == kRaceKindSplitScreenTournament;
}

// Multiplayer also falls under 1 here, so `StartCareerRaceIn` handles that kind itself before it
// asks.
int32_t HumanCount(int32_t kind) {
    return kind == kRaceKindSplitScreen || kind == kRaceKindSplitScreenTournament ? 2 : 1;
}

// An unset variable, or one set to the empty text, gives the fallback.
int32_t IntVariable(const char16_t* name, int32_t fallback) {
    qzVariable& variable = g_Variables.Get(name);
    return variable.IsDefined() && !variable.Text().IsEmpty() ? variable.GetInt(fallback)
                                                              : fallback;
}

// The record's car type: the definition's type name at the record's type index.
qzSharedString CarTypeName(const qzPlayerCarRecord& record) {
    // An empty name stands for a record that cannot race: `StartCareerRaceIn` tests for it and
    // refuses the start.
    if (record.car == nullptr || record.typeIndex < 0 ||
        record.typeIndex >= static_cast<int32_t>(record.car->typeNames.size())) {
        return qzSharedString();
    }
    return record.car->typeNames[static_cast<size_t>(record.typeIndex)];
}

// A null car, such as a name with no definition, leaves the set-up's own ammunition values in
// place.
void TakeAmmunition(qzCarSetup& setup, const qzCareerCar* car) {
    if (car != nullptr) {
        std::copy_n(car->maxAmmo, 3, setup.maxAmmo);
    }
}

// Callers finish filling the returned slot before they append another, because growing the vector
// can move its elements and leave the reference dangling.
qzPlayerSlot& AppendSlot(std::vector<qzPlayerSlot>& slots) {
    return AddPlayerSlot(slots, qzPlayerSlot());
}

// A human slot with the player's car; the set-up carries the car's ammunition.
void AddHumanSlot(std::vector<qzPlayerSlot>& slots, const qzSharedString& name, int32_t number,
                  int32_t player, bool tournament) {
    // The record is used without a null check: `StartCareerRaceIn` has already asked for the same
    // player and tournament flag and refused the start if there was no car.
    qzPlayerCarRecord* record = g_Career->GetPlayerCar(player, tournament);
    qzPlayerSlot& slot = AppendSlot(slots);
    slot.name = name;
    slot.slotNumber = number;
    slot.aiFlag = 0;
    slot.carName = CarTypeName(*record);
    qzCarSetup setup = g_Career->GetPlayerCarSetup(player, tournament);
    TakeAmmunition(setup, record->car);
    // The set-up is a local copy, so it is handed to the slot last, after the ammunition has been
    // added.
    slot.SetCarSetup(setup);
}

// A computer driver's slot, as an opponent or a tournament standing drives.
void AddComputerSlot(std::vector<qzPlayerSlot>& slots, const qzCareerDriver& driver,
                     int32_t number) {
    qzPlayerSlot& slot = AppendSlot(slots);
    // The driver's name is a key into the language table, unlike a human's name, which arrives as
    // finished text.
    slot.name = g_Engine.Language().GetText(driver.name.CStr());
    slot.slotNumber = number;
    slot.aiFlag = 1;
    // The slot takes the factors by position, so this order is part of the meaning of
    // `slot.factors`.
    const float factors[6] = {driver.torque, driver.val0,  driver.val1,
                              driver.val2,   driver.accel, driver.delay};
    std::copy_n(factors, 6, slot.factors);
    slot.carName = driver.car;
    qzCarSetup setup(0);
    setup.skinIndex = driver.skin;
    setup.gearTuning = driver.tuning0;
    setup.handlingTuning = driver.tuning1;
    setup.condition = driver.hp;
    setup.maxHealthFactor = driver.maxHP;
    TakeAmmunition(setup, g_Career->FindCarDefinition(driver.car));
    slot.SetCarSetup(setup);
}

// Appends the race's opponents, numbered from 1, after cutting them down to "RacePlayerCount".
// That limit counts opponents alone; the humans come on top. The human slots must already be in
// the list, because the choice of whom to drop looks at their cars.
void AddOpponents(std::vector<qzPlayerSlot>& slots, const qzCareerRace& race) {
    const int32_t limit = IntVariable(u"RacePlayerCount", 32);
    std::vector<const qzCareerOpponent*> opponents;
    for (const qzCareerOpponent& opponent : race.opponents) {
        opponents.push_back(&opponent);
    }
    // With 8 opponents and a limit of 5, the first one found in a human's car is dropped, leaving
    // 7, and two random ones follow. If no car matches, three random ones go.
    if (static_cast<int32_t>(opponents.size()) > limit) {
        // An opponent in a human's car goes first, then random ones.
        const auto humanCar =
            std::find_if(opponents.begin(), opponents.end(), [&](const qzCareerOpponent* o) {
                return std::any_of(slots.begin(), slots.end(), [&](const qzPlayerSlot& slot) {
                    return slot.aiFlag == 0 && slot.carName.EqualsNoCase(o->car);
                });
            });
        if (humanCar != opponents.end()) {
            opponents.erase(humanCar);
        }
        // The floor of 0 makes a negative limit stop at an empty list; without it the loop would
        // go on and take the remainder by a size of 0.
        while (static_cast<int32_t>(opponents.size()) > std::max(limit, 0)) {
            opponents.erase(opponents.begin() +
                            qz::platform::Rand() % static_cast<int32_t>(opponents.size()));
        }
    }
    for (size_t i = 0; i < opponents.size(); ++i) {
        AddComputerSlot(slots, *opponents[i], static_cast<int32_t>(i) + 1);
    }
}

// Sets up the human and, if the ghost file loads, the recorded driver beside him. The human takes
// the number that the ghost leaves free: ghost 0 gives human 1, ghost 1 gives human 0. If the file
// does not load, the human races alone as number 0.
void AddGhostRace(qzGameRoot& root, std::vector<qzPlayerSlot>& slots) {
    auto ghost = std::make_unique<qzGhost>();
    const bool loaded = ghost->Load(root.ghostFile);
    const int32_t ghostSlot = loaded ? ghost->slotNumber : 0;
    qzPlayerCarRecord* record = g_Career->GetPlayerCar(0, false);
    qzPlayerSlot human;
    human.name = g_Career->GetPlayerName();
    human.slotNumber = loaded ? 1 - ghostSlot : 0;
    human.aiFlag = 0;
    human.carName = CarTypeName(*record);
    qzCarSetup setup = g_Career->GetPlayerCarSetup(0, false);
    // Condition and nitro are set to 1 in the copy only, so a worn career car neither handicaps a
    // ghost run nor is repaired by it.
    setup.condition = 1.0f;
    setup.nitro = 1.0f;
    human.SetCarSetup(setup);
    AddPlayerSlot(slots, human);
    // The last race's ghost is freed only now; `StartCareerRaceIn` has cleared the slots before
    // this, so no slot in the list still points to it.
    g_ghost.reset();
    if (!loaded) {
        return;
    }
    qzPlayerSlot slot;
    // A ghost recorded under the player's own name, ignoring case, shows a text from the language
    // table instead, so the two slots can be told apart.
    slot.name = ghost->driverName.EqualsNoCase(g_Career->GetPlayerName())
                    ? g_Engine.Language().GetText(80031)
                    : ghost->driverName;
    slot.slotNumber = ghostSlot;
    slot.aiFlag = 0;
    slot.carName = ghost->carTypeName;
    slot.SetCarSetup(ghost->setup);
    // The slot holds a plain pointer. Moving the `unique_ptr` into `g_ghost` below does not change
    // the object's address, so the pointer stays valid until the next ghost race resets `g_ghost`.
    slot.ghost = ghost.get();
    // The list holds just the human at this point, so the position comes out as 0 or 1: ghost 0
    // goes before the human, ghost 1 after. The clamp keeps any other number from the file within
    // the list.
    const int32_t at = std::clamp(ghostSlot, 0, static_cast<int32_t>(slots.size()));
    slots.insert(slots.begin() + at, slot);
    g_ghost = std::move(ghost);
}

// A multiplayer race plays over the multiplayer race session's own sockets: the host's server
// (with the client through which the host's player drives) or the joined player's client. The
// session keeps them; the game only borrows them while its race runs.
void TakeSessionTransports(qzGameRoot& root, qzRacingTVL& session) {
    qzGameSocketServer* server =
        session.IsHosting() ? new qzGameSocketServer(session.socketServer.get(), false) : nullptr;
    // A joined player passes a null server and has the client alone.
    root.SetConnections(server, new qzGameSocketClient(session.socketClient.get(), false));
}

// One human slot for every player record of the session's game, numbered in record order, each
// owned by its player's connection; the set-up carries the car's ammunition and twice its
// health.
void AddSessionPlayers(std::vector<qzPlayerSlot>& slots, const qzMPGameRecord& record) {
    // The count comes from the session's record, so it is held to the range of `players` before it
    // is used as an index bound; a negative count gives no slots.
    const int32_t count = std::clamp(record.playerCount, 0, qzMPGameRecord::kMaxPlayers);
    for (int32_t j = 0; j < count; ++j) {
        const qzMPPlayerRecord& player = record.players[static_cast<size_t>(j)];
        qzPlayerSlot& slot = AppendSlot(slots);
        slot.name = player.playerName;
        slot.slotNumber = j;
        slot.remoteId = player.playerId;
        slot.aiFlag = 0;
        slot.carName = player.carName;
        qzCarSetup setup = player.carSetup;
        TakeAmmunition(setup, g_Career->FindCarDefinition(player.carName));
        // Only the copy is doubled, a condition of 0.8 becoming 1.6. The session's record keeps
        // its value, so a second race from the same record does not double it again.
        setup.condition *= 2.0f;
        setup.maxHealthFactor *= 2.0f;
        slot.SetCarSetup(setup);
    }
}

// Cuts the fraction towards zero, 383.9 giving 383, and limits the value before the cast, because
// converting a double outside the range of `int32_t` is undefined.
int32_t TruncatedMoney(double value) {
    value = std::trunc(value);
    return static_cast<int32_t>(
        std::clamp(value, static_cast<double>(std::numeric_limits<int32_t>::min()),
                   static_cast<double>(std::numeric_limits<int32_t>::max())));
}

// Adds a car at most once, so repeated wins of the same race leave the list unchanged. An unknown
// name is ignored.
void MakeCarAvailable(const qzSharedString& name) {
    qzCareerCar* car = g_Career->FindCarDefinition(name);
    if (car != nullptr && std::find(g_Career->availableCars.begin(), g_Career->availableCars.end(),
                                    car) == g_Career->availableCars.end()) {
        g_Career->availableCars.push_back(car);
    }
}

// A car the player already has keeps its record, with its set-up as it stands; otherwise a new
// record with default values is added.
void GiveCar(const qzSharedString& name) {
    qzCareerCar* car = g_Career->FindCarDefinition(name);
    if (car != nullptr && g_Career->IndexOfPlayerCar(car) == -1) {
        qzPlayerCarRecord record;
        record.car = car;
        g_Career->playerCars.push_back(record);
    }
}

// The unlocks of a won race (career race list for kind 0, tournament lists for kinds 4 and 5).
void UnlockAfterWin(const qzCareerRace& race, int32_t kind, std::vector<qzSharedString>& menus) {
    // Unlocks fall into two groups: those with a chance of -1 take effect during this loop, the
    // others are collected here and drawn from afterwards.
    std::vector<const qzRaceUnlock*> candidates;
    for (const qzRaceUnlock& unlock : race.unlocks) {
        // A race that already has a list entry is passed over, so winning again neither unlocks it
        // twice nor lets it use up a draw.
        if (FindRaceListEntryDefault(unlock.race).race != nullptr) {
            continue;
        }
        if (unlock.chance != -1.0f) {
            candidates.push_back(&unlock);
        } else if (!unlock.choice.empty()) {
            // An unlock with a choice does not unlock its race yet: the race is left pending as a
            // challenge and the menus ask the player. A later unlock of this sort replaces both
            // the menus and the pending race.
            menus = unlock.choice;
            g_Career->pendingChallengeRace = unlock.race;
            g_Career->pendingChallengeKind = 0;
        } else if (!IsTournament(kind)) {
            UnlockRace(unlock.race, g_Career->careerRaces);
        } else {
            qzRaceList* list = nullptr;
            // In a tournament the index names the target list: -2 is the current tournament's, -1
            // the career's, and 0 or more a place in `tournaments`. An index outside these unlocks
            // nothing.
            if (unlock.tournamentIndex == -2) {
                list = g_Career->RaceListForKind(kind);
            } else if (unlock.tournamentIndex == -1) {
                list = &g_Career->careerRaces;
            } else if (unlock.tournamentIndex >= 0 &&
                       unlock.tournamentIndex <
                           static_cast<int32_t>(g_Career->tournaments.size())) {
                list = &g_Career->tournaments[static_cast<size_t>(unlock.tournamentIndex)].races;
            }
            if (list != nullptr) {
                UnlockRace(unlock.race, *list);
            }
        }
    }
    // The maximum is exclusive: a minimum of 1 and a maximum of 3 give a spread of 2, so 1 or 2
    // draws. A spread of 0 or less skips the remainder and gives the minimum.
    const int32_t spread = race.unlockCountMax - race.unlockCountMin;
    int32_t count = race.unlockCountMin + (spread > 0 ? qz::platform::Rand() % spread : 0);
    // Draws without putting back: each chosen candidate is erased, so it cannot come twice, and
    // the loop ends early when there are fewer candidates than draws. Those left at any draw are
    // equally likely.
    for (; count > 0 && !candidates.empty(); --count) {
        const size_t index = static_cast<size_t>(qz::platform::Rand()) % candidates.size();
        const qzRaceUnlock* chosen = candidates[index];
        if (!chosen->choice.empty()) {
            menus = chosen->choice;
        } else if (qzRaceList* list = IsTournament(kind) ? g_Career->RaceListForKind(kind)
                                                         : &g_Career->careerRaces) {
            UnlockRace(chosen->race, *list);
        }
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

// Moves the career on to the tournament's next race and, once its last race has been started and
// finished, decides whether a human won and appends the matching screen to the menus.
void DecideTournament(int32_t kind, std::vector<qzSharedString>& menus) {
    qzCareer& career = *g_Career;
    if (career.currentTournament < 0 ||
        career.currentTournament >= static_cast<int32_t>(career.tournaments.size())) {
        return;
    }
    qzCareerTournament& t = career.tournaments[static_cast<size_t>(career.currentTournament)];
    // The first race is the fallback for when the loop below finds none unrun. The start already
    // raised the finished race's `runs`, so with runs of 1, 1, 0 the third race is next, and with
    // 1, 1, 1 it is the first again.
    if (!t.races.empty() && t.races.front().race != nullptr) {
        career.currentRace = t.races.front().race->Key();
    }
    for (const qzRaceListEntry& entry : t.races) {
        if (entry.runs == 0 && entry.race != nullptr) {
            career.currentRace = entry.race->Key();
            break;
        }
    }
    // `StartCareerRaceIn` counts `racesStarted`, so until that count equals the length of the list
    // there is no verdict and no screen.
    if (t.racesStarted != static_cast<int32_t>(t.races.size())) {
        return;
    }
    int32_t highest = 0;
    for (const qzTournamentPlayer& standing : t.standings) {
        highest = std::max(highest, standing.points);
    }
    bool won = false;
    for (const qzTournamentPlayer& standing : t.standings) {
        // Required points of -1 mean that the top score wins, and a tie is enough: with 10, 10 and
        // 6 points a human on 10 wins. Otherwise the human needs the set points, whatever the
        // others have. In split screen one human who qualifies is enough.
        if (standing.human && (t.requiredPoints == -1 ? standing.points >= highest
                                                      : standing.points >= t.requiredPoints)) {
            won = true;
            break;
        }
    }
    const bool split = kind == kRaceKindSplitScreenTournament;
    if (won) {
        for (const qzSharedString& name : t.unlockCars) {
            MakeCarAvailable(name);
        }
        for (const qzSharedString& name : t.giveCars) {
            GiveCar(name);
        }
        t.wins += 1;
        menus.push_back(split ? t.wonScreenSS : t.wonScreen);
    } else {
        menus.push_back(split ? t.lostScreenSS : t.lostScreen);
    }
}

// The race end's way to the career: the outcome of the game a career start made.
class CareerRaceContinuation final : public qzRaceContinuation {
public:
    // Returns false for a race end that is not the remembered career game's, leaving the career
    // untouched, and true once the outcome has been booked.
    bool Continue(qzGameContext* context, bool won) override {
        if (g_careerGame == nullptr || context != g_careerGame || g_Career == nullptr) {
            return false;
        }
        g_careerGame = nullptr;  // one outcome a race
        // The start wrote the kind into the definition, so it leads back to the list that the race
        // was started from. `currentRace` must still name the raced race here.
        const qzCareerRace& race = FindRaceDefinition(g_Career->currentRace);
        ShowRaceOutcome(FindRaceListEntry(g_Career->currentRace, race.raceKind),
                        LastCareerRaceResult(), won);
        return true;
    }
};

}  // namespace

qzCareerRaceResult LastCareerRaceResult() {
    const qzRaceSummary& summary = LastRaceSummary();
    qzCareerRaceResult result;
    result.health = summary.health;
    result.nitro = summary.boost;
    // The summary's field is in use despite its name: `ApplyRaceResult` adds this amount to the
    // career's money.
    result.cash = summary.unused;
    result.raceTime = summary.totalTime;
    result.bestLap = summary.bestLap;
    result.won = summary.firstPlace;
    return result;
}

// Builds the name from the script's name without its extension and the lap count: "Desert.txt"
// with "GhostLapCount" 3 gives "Desert_3.qzGhost". An unset variable gives -1 in its place.
// Different lap counts thus have separate ghosts, and loading and refreshing must go through this
// function to agree on the file.
qzSharedString GhostFileName(const qzCareerRace& race) {
    const int32_t dot = race.script.FindLastChar(u'.', 1, race.script.Length() - 1);
    const qzSharedString stem = dot >= 0 ? race.script.Mid(0, dot) : qzSharedString();
    return FormatString(u"%ls_%d.qzGhost", stem.CStr(), IntVariable(u"GhostLapCount", -1));
}

// The checks come before the first change, so a start that they refuse leaves the run counts, the
// current race and the slots as they were. After them the order matters less to the career than to
// the root: slots, connections and lap count must be in place before the script starts.
bool StartCareerRaceIn(qzGameRoot& root, qzRaceListEntry& entry, int32_t kind, int32_t lapCount,
                       qzRacingTVL* session) {
    if (g_Career == nullptr) {
        ConsolePrintf(&g_Console, "StartCareerRace: there is no career");
        return false;
    }
    if (entry.race == nullptr) {
        ConsolePrintf(&g_Console, "StartCareerRace: ^1%ls^7 is not in the race list",
                      g_Career->currentRace.CStr());
        return false;
    }
    // A caller may pass its own session; null means the running one.
    if (session == nullptr) {
        session = RacingSession();
    }
    if (kind == kRaceKindMultiplayer) {
        if (session == nullptr || !session->HasClient()) {
            ConsolePrintf(&g_Console,
                          "StartCareerRace: a multiplayer race needs a multiplayer game: host or "
                          "join one first");
            return false;
        }
        if (session->gameRecord.playerCount <= 0) {
            ConsolePrintf(&g_Console,
                          "StartCareerRace: the multiplayer game has no players yet: the race is "
                          "not started");
            return false;
        }
    }
    const bool tournament = IsTournament(kind);
    if (tournament && g_Career->RaceListForKind(kind) == nullptr) {
        ConsolePrintf(&g_Console, "StartCareerRace: there is no current tournament");
        return false;
    }
    // Multiplayer counts no humans here because its cars come from the session's records, not from
    // the garage, so the car check below is skipped.
    const int32_t humans =
        kind == kRaceKindMultiplayer ? 0 : (kind == kRaceKindGhost ? 1 : HumanCount(kind));
    for (int32_t player = 0; player < humans; ++player) {
        const qzPlayerCarRecord* record = g_Career->GetPlayerCar(player, tournament);
        if (record == nullptr || CarTypeName(*record).IsEmpty()) {
            ConsolePrintf(&g_Console,
                          "StartCareerRace: player %d has no car to race %ls: the race is not "
                          "started",
                          static_cast<int>(player + 1), entry.race->Key().CStr());
            return false;
        }
    }
    qzCareerRace& race = *entry.race;
    // `ApplyRaceResult` compares the entry with this name and changes the career only if they
    // match.
    g_Career->currentRace = race.Key();
    entry.runs += 1;
    root.noPause = 0;
    if (g_RootMenu != nullptr) {
        g_RootMenu->active = 0;
    }
    // Kept in the definition for the race's end, where it decides which list the entry is in and
    // which rewards apply.
    race.raceKind = kind;
    // Emptied for the other kinds, so that a ghost file from an earlier race does not carry over.
    root.ghostFile = qzSharedString();
    if (const char16_t* prefix = HudPrefix(kind)) {
        root.hudPrefix = prefix;
    }
    if (kind == kRaceKindGhost) {
        root.ghostFile = GhostFileName(race);
    }
    std::vector<qzPlayerSlot>& slots = root.players;
    slots.clear();
    switch (kind) {
        case kRaceKindCareer:
            AddHumanSlot(slots, g_Career->GetPlayerName(), 0, 0, false);
            AddOpponents(slots, race);
            break;
        case kRaceKindSplitScreen:
            AddHumanSlot(slots, g_Engine.Language().GetText(u"Player_1"), 0, 0, false);
            AddHumanSlot(slots, g_Engine.Language().GetText(u"Player_2"), 1, 1, false);
            AddOpponents(slots, race);
            break;
        case kRaceKindGhost:
            AddGhostRace(root, slots);
            // Replaces the caller's lap count with the variable that also goes into the ghost's
            // file name, so the race has the laps of its recording.
            lapCount = IntVariable(u"GhostLapCount", -1);
            break;
        case kRaceKindMultiplayer:
            TakeSessionTransports(root, *session);
            // Cleared again after the connections are set, so the list holds nothing but the slots
            // made from the session's records.
            slots.clear();
            AddSessionPlayers(slots, session->gameRecord);
            lapCount = session->gameRecord.lapCount;
            race.ApplyPlayers(root, session);
            break;
        default: {
            if (tournament) {
                qzCareerTournament& t =
                    g_Career->tournaments[static_cast<size_t>(g_Career->currentTournament)];
                // Counted at the start, not at the finish; `DecideTournament` compares it with the
                // number of races.
                t.racesStarted += 1;
                if (humans == 1) {
                    AddHumanSlot(slots, g_Career->GetPlayerName(), 0, 0, true);
                } else {
                    AddHumanSlot(slots, g_Engine.Language().GetText(u"Player_1"), 0, 0, true);
                    AddHumanSlot(slots, g_Engine.Language().GetText(u"Player_2"), 1, 1, true);
                }
                // The leading standings belong to the humans, who already have their slots, so the
                // computer drivers begin after them: 2 humans and 6 standings give 4 computer
                // slots.
                for (size_t h = static_cast<size_t>(humans); h < t.standings.size(); ++h) {
                    AddComputerSlot(slots, t.standings[h], static_cast<int32_t>(h) + 1);
                }
            }
            break;
        }
    }
    root.lapOverride = lapCount;
    root.secondRaceSetting = -1;
    root.StopReplay();
    return root.StartScript(race.script, true, true, true);
}

// Returns true only if the set-up succeeded and the game it filled is the current one afterwards.
// Otherwise no game is remembered and the main menu is made active again.
bool StartCareerRace(qzRaceListEntry& entry, int32_t kind, int32_t lapCount) {
    bool started = false;
    qzGameRoot* game = nullptr;
    const qzSharedString what = entry.race != nullptr ? entry.race->Key() : qzSharedString();
    StartFrontMenuGame(
        what,
        [&](qzGameRoot& root) {
            // Both variables are captured by reference and read right after `StartFrontMenuGame`
            // returns, so this callback has to run within that call.
            started = StartCareerRaceIn(root, entry, kind, lapCount);
            game = &root;
            return started;
        },
        [] {
            g_careerGame = nullptr;
            if (g_RootMenu != nullptr) {
                g_RootMenu->active = 1;
            }
        });
    // A start refused or without a level gives the menus back.
    g_careerGame = started && CurrentGameRoot() == game ? game : nullptr;
    if (g_careerGame == nullptr && g_RootMenu != nullptr) {
        g_RootMenu->active = 1;
    }
    return g_careerGame != nullptr;
}

// Called before the script starts. The next entity id is set for the host and the joined players
// alike, while registering the server is left to the host.
void qzCareerRace::ApplyPlayers(qzGameRoot& root, qzRacingTVL* session) const {
    if (session == nullptr || !session->HasClient()) {
        return;
    }
    if (qzEntityManager* manager = root.GetEntityManager()) {
        manager->SetNextId(3);
    }
    if (session->IsHosting()) {
        session->RegisterServer();
    }
}

// Null when no career race is waiting for its outcome.
qzGameRoot* CareerRaceGame() {
    return g_careerGame;
}

// Books a finished race into the career and returns the menus to show, in order. An entry that is
// not the career's current race gets its ghost refreshed but changes no money, times or unlocks.
std::vector<qzSharedString> ApplyRaceResult(qzRaceListEntry& entry,
                                            const qzCareerRaceResult& result, bool won) {
    std::vector<qzSharedString> menus;
    // Done before the early returns, so the entry's ghost details are brought up to date for every
    // race kind, ghost races included.
    RefreshRaceEntryGhost(entry);
    // A race of a network game returns to the game's race list: the race counts as a
    // multiplayer one, and a hosted game is announced (and registered) again.
    if (qzRacingTVL* session = RacingSession(); session != nullptr && session->HasClient()) {
        if (entry.race != nullptr) {
            entry.race->raceKind = kRaceKindMultiplayer;
        }
        if (session->IsHosting()) {
            session->RegisterServer();
        }
    }
    if (g_Career == nullptr || entry.race == nullptr ||
        entry.race->Key().DiffersNoCase(g_Career->currentRace)) {
        return menus;
    }
    qzCareer& career = *g_Career;
    const qzCareerRace& race = *entry.race;
    // Read after the network branch above, which may have changed it: a race of a network game
    // then leaves below without touching times or money.
    const int32_t kind = race.raceKind;
    if (kind == kRaceKindCareer) {
        for (const qzRaceListEntry& each : career.careerRaces) {
            if (each.wins == 0 && each.race != nullptr && each.race->career) {
                career.currentRace = each.race->Key();
                break;
            }
        }
    } else if (!IsTournament(kind)) {
        return menus;
    }
    // A time of 0 means none yet, so the first result is taken whatever it is; after that only a
    // shorter one counts, 95.2 giving way to 93.0. Lost races count too.
    if (entry.trackTime > result.raceTime || entry.trackTime == 0.0f) {
        entry.trackTime = result.raceTime;
    }
    if (entry.lapTime > result.bestLap || entry.lapTime == 0.0f) {
        entry.lapTime = result.bestLap;
    }
    if (qzPlayerCarRecord* car = career.GetPlayerCar(0, false)) {
        car->setup.condition = result.health;
        car->setup.nitro = result.nitro;
    }
    career.money =
        TruncatedMoney(static_cast<double>(static_cast<float>(career.money) + result.cash));
    // The amount for the race shrinks with the wins before it: a `win` of 1000 pays 1000, then
    // 500, then 333.33, which added to 50 leaves 383 after truncation. A loss divides `lose` by
    // the same number but does not raise it. The old count must be read before `wins` goes up.
    const int32_t before = entry.wins;
    const float share = static_cast<float>(before + 1);
    if (won) {
        career.money = TruncatedMoney(static_cast<double>(static_cast<float>(race.win) / share +
                                                          static_cast<float>(career.money)));
        entry.wins = before + 1;
        for (const qzSharedString& name : race.unlockCars) {
            MakeCarAvailable(name);
        }
        for (const qzSharedString& name : race.giveCars) {
            GiveCar(name);
        }
        UnlockAfterWin(race, kind, menus);
    } else {
        career.money = TruncatedMoney(static_cast<double>(static_cast<float>(race.lose) / share +
                                                          static_cast<float>(career.money)));
    }
    // Comes after the unlocks, so a race just added to this tournament's list counts as still to
    // be run, and the tournament's screen is appended behind the unlock menus.
    if (IsTournament(kind)) {
        DecideTournament(kind, menus);
    }
    return menus;
}

// The career is updated first and in full, even if there is no main menu to show the returned
// screens on.
void ShowRaceOutcome(qzRaceListEntry& entry, const qzCareerRaceResult& result, bool won) {
    const std::vector<qzSharedString> menus = ApplyRaceResult(entry, result, won);
    for (const qzSharedString& menu : menus) {
        if (g_RootMenu == nullptr) {
            ConsolePrintf(&g_Console, "%ls cannot be shown: there is no main menu", menu.CStr());
            continue;
        }
        PushMenuByName(menu, &g_RootMenu->dialogStack);
    }
    if (qzGameRoot* root = CurrentGameRoot()) {
        root->noPause = 1;
    }
    if (g_RootMenu != nullptr) {
        g_RootMenu->active = 1;
    }
}

void RefreshRaceEntryGhost(qzRaceListEntry& entry) {
    if (entry.race == nullptr) {
        return;
    }
    const qzSharedString path = GhostFileName(*entry.race);
    // Without a file the old details are wiped, so the lists do not show a ghost that is gone.
    if (!FileExists(path)) {
        entry.ghostName = qzSharedString();
        entry.ghostTrackTime = 0.0f;
        entry.ghostLapTime = 0.0f;
        return;
    }
    qzGhost ghost;
    // Only the header is read: the name and times are all that the entry needs, and the ghost is
    // dropped at the end of the function.
    ghost.LoadHeader(path);
    entry.ghostName = ghost.driverName;
    entry.ghostTrackTime = ghost.recordedTime - 3.0f;
    entry.ghostLapTime = std::min(ghost.raceTime, ghost.recordedTime);
}

// A negative value stops the countdown, because `Update` does nothing below 0.
void RaceStartCountdown::Restart(float seconds) {
    secondsLeft = seconds;
}

// Counts down by the frame time and acts in the frame in which the value drops below 0. As it then
// stays negative, the action happens once per `Restart`.
void RaceStartCountdown::Update(float frameTime) {
    if (secondsLeft < 0.0f) {
        return;
    }
    const float before = secondsLeft;
    secondsLeft = before - frameTime;
    // Each whole second the countdown passes goes to the game's players as a chat line.
    if (static_cast<int32_t>(before) != static_cast<int32_t>(secondsLeft)) {
        if (qzRacingTVL* session = RacingSession(); session != nullptr && session->HasClient()) {
            // Sends the second being left: going from 3.02 to 2.98 sends "3". Truncation is
            // towards zero, so a step from 0.01 to -0.01 is 0 on both sides and sends nothing, and
            // the count normally ends with "1".
            session->SendChat(FormatString(u"%d", static_cast<int>(before)));
        }
    }
    if (secondsLeft >= 0.0f) {
        return;
    }
    // With the flag set, the countdown ends in a menu and starts no race.
    if (menuFlag != 0) {
        if (g_RootMenu == nullptr) {
            ConsolePrintf(&g_Console, "%ls cannot be shown: there is no main menu",
                          menuName.CStr());
            return;
        }
        PushMenuByName(menuName, &g_RootMenu->dialogStack);
        return;
    }
    if (g_Career == nullptr) {
        ConsolePrintf(&g_Console, "The race cannot start: there is no career");
        return;
    }
    // Uses the same parameters as the race lists' bindings to choose the list; a kind that sets
    // neither looks in the career list.
    qzPropertyList parameters;
    if (raceKind == kRaceKindMultiplayer) {
        parameters.Set(u"MP", u"1");
    } else if (IsTournament(raceKind)) {
        parameters.Set(u"Tournament", u"1");
    }
    qzRaceListEntry& entry = FindRaceListEntryForParameters(g_Career->currentRace, parameters);
    if (raceKind == kRaceKindMultiplayer) {
        lapCount = IntVariable(u"MPLapCount", -1);
    } else {
        // The -1 only stands in for an entry without a race, which `StartCareerRace` refuses with
        // a console message.
        lapCount = entry.race != nullptr ? entry.race->lapCount : -1;
    }
    StartCareerRace(entry, raceKind, lapCount);
}

// The object is static because its address is handed over and has to outlive this call; installing
// again passes the same one.
void InstallCareerRaceContinuation(bool install) {
    static CareerRaceContinuation continuation;
    SetRaceContinuation(install ? &continuation : nullptr);
}
