/*
 * Answers the career's questions by name, kind or index and makes the few changes that need more
 * than an assignment. The free functions work on g_Career and answer a null career or a failed
 * search with shared fallback objects, so callers get a reference they can use without a null
 * test. Race entries are searched by key through one helper, while membership in a list is tested
 * by the address of the definition. References and pointers into the vectors hold only until that
 * vector grows.
 */
#include "frontend/career/career.h"

#include "foundation/console.h"
#include "foundation/property_list.h"
#include "video/texture.h"

qzCareer* g_Career = nullptr;

// Both are defined here because the header only forward-declares qzTexture, and destroying the
// unique_ptr members needs the complete type from video/texture.h.
qzCareerRace::qzCareerRace() = default;
qzCareerRace::~qzCareerRace() = default;

namespace {

// The index must be 0 to 3; it is not checked. Two failed look-ups in the same list return the
// same object, so the second clears what the first caller still refers to.
qzRaceListEntry& SharedEmptyEntry(int which) {
    // One per list; a caller that changed one gets it back cleared.
    static qzRaceListEntry entries[4];
    entries[which] = qzRaceListEntry();
    return entries[which];
}

qzRaceListEntry& FindInList(qzRaceList* list, const qzSharedString& name, int emptyIndex) {
    if (list != nullptr) {
        // Entries without a race are passed over, and the first match wins.
        for (qzRaceListEntry& entry : *list) {
            if (entry.race != nullptr && entry.race->Key().EqualsNoCase(name)) {
                return entry;
            }
        }
    }
    return SharedEmptyEntry(emptyIndex);
}

}  // namespace

qzCareerRace& InvalidRaceDefinition() {
    // Allocated once and never deleted, so the reference outlives even other static objects. Its
    // address is what marks a failed look-up, as CheckDefinitions tests it.
    static qzCareerRace* invalid = [] {
        auto* race = new qzCareerRace;
        race->name = u"Invalid";
        return race;
    }();
    return *invalid;
}

qzCareer::qzCareer() = default;

qzCareer::~qzCareer() {
    // A career that has already been replaced must not clear the reference to its successor.
    if (g_Career == this) {
        g_Career = nullptr;
    }
}

qzCareerRace& qzCareer::FindRace(const qzSharedString& name) const {
    for (const std::unique_ptr<qzCareerRace>& race : races) {
        if (race->Key().EqualsNoCase(name)) {
            return *race;
        }
    }
    return InvalidRaceDefinition();
}

qzCareerCar* qzCareer::FindCarDefinition(const qzSharedString& name) const {
    for (const std::unique_ptr<qzCareerCar>& car : cars) {
        if (car->name.EqualsNoCase(name)) {
            return car.get();
        }
    }
    return nullptr;
}

qzRaceList* qzCareer::RaceListForKind(int32_t kind) {
    switch (kind) {
        case kRaceKindSplitScreen:
        case kRaceKindGhost:
            return &ghostRaces;
        case kRaceKindMultiplayer:
            return &multiplayerRaces;
        case kRaceKindTournament:
        case kRaceKindSplitScreenTournament:
            // The index starts at 0 even with no tournaments; then 0 >= 0 holds and the answer is
            // null.
            if (currentTournament < 0 ||
                currentTournament >= static_cast<int32_t>(tournaments.size())) {
                return nullptr;
            }
            return &tournaments[static_cast<size_t>(currentTournament)].races;
        default:
            return &careerRaces;
    }
}

qzPlayerCarRecord* qzCareer::GetPlayerCar(int32_t player, bool tournament) {
    if (player < 0 || player >= kPlayers) {
        return nullptr;
    }
    const int32_t index = tournament ? tournamentCar[player] : selectedCar[player];
    if (index < 0 || index >= static_cast<int32_t>(playerCars.size())) {
        return nullptr;
    }
    return &playerCars[static_cast<size_t>(index)];
}

qzCarSetup& qzCareer::GetPlayerCarSetup(int32_t player, bool tournament) {
    if (qzPlayerCarRecord* record = GetPlayerCar(player, tournament)) {
        return record->setup;
    }
    static qzCarSetup* defaultSetup = new qzCarSetup(0);
    return *defaultSetup;
}

int32_t qzCareer::IndexOfPlayerCar(const qzCareerCar* car) const {
    for (size_t i = 0; i < playerCars.size(); ++i) {
        // Compares definitions by address; when the player owns the same car twice, the first
        // record is found.
        if (playerCars[i].car == car) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

qzPlayerCarRecord& qzCareer::AddPlayerCar(qzCareerCar* car) {
    qzPlayerCarRecord& record = playerCars.emplace_back();
    record.car = car;
    record.typeIndex = 0;
    qzCarSetup& setup = record.setup;
    setup.condition = 1.0f;
    if (car == nullptr) {
        return record;
    }
    setup.nitro = car->nitroDefault;
    setup.boostMaximum = car->nitroMax;
    for (int i = 0; i < 3; ++i) {
        setup.maxAmmo[i] = car->maxAmmo[i];
    }
    // Level 0 is the car as bought; upgrade j is level j + 1, as far as the levels go.
    for (size_t j = 0; j < car->engineUpgrades.size() && j + 1 < qzCarSetup::kLevels; ++j) {
        // Two engine upgrades fill factors 1 and 2 if there are that many levels; upgrades beyond
        // the last level are dropped, and levels without an upgrade keep the set-up's own factor.
        setup.engineFactors[j + 1] = car->engineUpgrades[j].torqueScale;
    }
    for (size_t j = 0; j < car->transmissionUpgrades.size() && j + 1 < qzCarSetup::kLevels; ++j) {
        setup.transmissionFactors[j + 1] = car->transmissionUpgrades[j].transmissionEff;
    }
    return record;
}

void qzCareer::CheckDefinitions() const {
    for (size_t d = 0; d < races.size(); ++d) {
        // Starting at d + 1 reports each pair once: three races with one key give 0 and 1, 0 and
        // 2, 1 and 2. Duplicates stay in the list, where FindRace returns the earliest.
        for (size_t j = d + 1; j < races.size(); ++j) {
            if (races[d]->Key().EqualsNoCase(races[j]->Key())) {
                ConsolePrintf(&g_Console, "ERROR: Race %d and %d share name %ls",
                              static_cast<int>(d), static_cast<int>(j), races[d]->Key().CStr());
            }
        }
    }
    for (const std::unique_ptr<qzCareerRace>& race : races) {
        for (const qzRaceUnlock& unlock : race->unlocks) {
            if (&FindRace(unlock.race) == &InvalidRaceDefinition()) {
                ConsolePrintf(&g_Console, "ERROR: Race %ls tries to unlock invalid race %ls",
                              race->Key().CStr(), unlock.race.CStr());
            }
        }
    }
}

qzCareerRace& FindRaceDefinition(const qzSharedString& name) {
    return g_Career != nullptr ? g_Career->FindRace(name) : InvalidRaceDefinition();
}

qzCareerRace& GetCurrentRaceDefinition() {
    if (g_Career == nullptr) {
        return InvalidRaceDefinition();
    }
    return FindRaceDefinition(g_Career->pendingChallengeRace.IsEmpty()
                                  ? g_Career->currentRace
                                  : g_Career->pendingChallengeRace);
}

qzRaceListEntry& FindRaceListEntryDefault(const qzSharedString& name) {
    // The last argument gives each list its own empty entry, so a miss in one list leaves
    // another's result alone.
    return FindInList(g_Career ? &g_Career->careerRaces : nullptr, name, 0);
}

qzRaceListEntry& FindRaceListEntryKind1(const qzSharedString& name) {
    return FindInList(g_Career ? &g_Career->ghostRaces : nullptr, name, 1);
}

qzRaceListEntry& FindRaceListEntryKind3(const qzSharedString& name) {
    return FindInList(g_Career ? &g_Career->multiplayerRaces : nullptr, name, 2);
}

qzRaceListEntry& FindRaceListEntryKind4(const qzSharedString& name) {
    return FindInList(g_Career ? g_Career->RaceListForKind(kRaceKindTournament) : nullptr, name, 3);
}

qzRaceListEntry& FindRaceListEntry(const qzSharedString& name, int32_t kind) {
    // Must group the kinds as RaceListForKind does, or a result would be looked up in a different
    // list from the one that holds the race.
    switch (kind) {
        case kRaceKindSplitScreen:
        case kRaceKindGhost:
            return FindRaceListEntryKind1(name);
        case kRaceKindMultiplayer:
            return FindRaceListEntryKind3(name);
        case kRaceKindTournament:
        case kRaceKindSplitScreenTournament:
            return FindRaceListEntryKind4(name);
        default:
            return FindRaceListEntryDefault(name);
    }
}

qzRaceListEntry& FindRaceListEntryForParameters(const qzSharedString& name,
                                                const qzPropertyList& parameters) {
    // The order decides when several are set: MP 1 with Ghost 1 uses the multiplayer list.
    if (parameters.Get(u"MP").GetInt(0) != 0) {
        return FindRaceListEntryKind3(name);
    }
    if (parameters.Get(u"Ghost").GetInt(0) != 0) {
        return FindRaceListEntryKind1(name);
    }
    if (parameters.Get(u"Tournament").GetInt(0) != 0) {
        return FindRaceListEntryKind4(name);
    }
    return FindRaceListEntryDefault(name);
}

int32_t IndexOfRaceEntry(const qzRaceList& list, const qzCareerRace* race) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].race == race) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

void UnlockRace(const qzSharedString& name, qzRaceList& list) {
    ConsolePrintf(&g_Console, "Unlocking race = %ls", name.CStr());
    qzCareerRace& race = FindRaceDefinition(name);
    // The test is by definition, so chase and Chase count as the same race.
    if (IndexOfRaceEntry(list, &race) != -1) {
        return;
    }
    qzRaceListEntry entry;
    entry.race = &race;
    list.push_back(entry);
    if (g_Career != nullptr) {
        g_Career->currentRace = name;
    }
}
