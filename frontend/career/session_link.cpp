/*
 * Adapts the global career to the interface through which the multiplayer session reads and drives
 * it. The link object holds no data: the methods that use the career look up g_Career on each
 * call, so one object serves whichever career is current. SelectCarByName writes player 0's
 * selection, and SelectedCarName, CurrentCarSetup and ShowSelectedCar then work from player 0's
 * car. StartRace goes past the career straight to the race starter.
 */
#include "frontend/career/session_link.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "frontend/career/car_lists.h"
#include "frontend/career/car_statistics.h"
#include "frontend/career/career.h"
#include "frontend/career/race_start_functions.h"
#include "net/session/session_career.h"

namespace {

// Both the name given out and the search by name go through here, so a name from SelectedCarName
// can be matched again in SelectCarByName. A definition without type names falls back to its own
// name.
qzSharedString FirstName(const qzCareerCar* car) {
    if (car == nullptr) {
        return qzSharedString();
    }
    return car->typeNames.empty() ? car->name : car->typeNames.front();
}

class qzCareerSessionLink : public qzSessionCareer {
public:
    qzSharedString CurrentRaceName() override {
        return g_Career != nullptr ? g_Career->currentRace : qzSharedString();
    }
    void SetCurrentRaceName(const qzSharedString& name) override {
        if (g_Career != nullptr) {
            g_Career->currentRace = name;
        }
    }
    int32_t RaceOption() override { return g_Career != nullptr ? g_Career->raceListScroll : 0; }
    void SetRaceOption(int32_t value) override {
        if (g_Career != nullptr) {
            g_Career->raceListScroll = value;
        }
    }
    qzSharedString PlayerName() override {
        return g_Career != nullptr ? g_Career->GetPlayerName() : qzSharedString();
    }
    float MultiplayerCarValue() override {
        return g_Career != nullptr ? static_cast<float>(g_Career->playerCarScroll) : 0.0f;
    }
    // The session carries this value as a float, and the cast back drops any fraction: 2.9 becomes
    // 2.
    void SetMultiplayerCarValue(float value) override {
        if (g_Career != nullptr) {
            g_Career->playerCarScroll = static_cast<int32_t>(value);
        }
    }
    qzSharedString SelectedCarName() override {
        if (g_Career == nullptr) {
            return qzSharedString();
        }
        const qzPlayerCarRecord* record = g_Career->GetPlayerCar(0, false);
        return record != nullptr ? FirstName(record->car) : qzSharedString();
    }
    void SelectCarByName(const qzSharedString& name) override {
        if (g_Career == nullptr) {
            return;
        }
        // The first match wins. A name that no car bears stores -1, replacing the earlier
        // selection instead of keeping it.
        int32_t found = -1;
        for (size_t i = 0; i < g_Career->playerCars.size(); ++i) {
            if (FirstName(g_Career->playerCars[i].car).EqualsNoCase(name)) {
                found = static_cast<int32_t>(i);
                break;
            }
        }
        g_Career->selectedCar[0] = found;
    }
    qzCarSetup& CurrentCarSetup() override {
        if (g_Career == nullptr) {
            // Static because a reference is returned. What a caller writes into it is still there
            // for the next call made without a career.
            static qzCarSetup fallback{0};
            return fallback;
        }
        return g_Career->GetPlayerCarSetup(0, false);
    }
    void ShowSelectedCar() override {
        if (g_Career == nullptr) {
            return;
        }
        const qzPlayerCarRecord* record = g_Career->GetPlayerCar(0, false);
        if (record == nullptr) {
            return;
        }
        const qzCarSetup& setup = g_Career->GetPlayerCarSetup(0, false);
        ShowPlayerCarInGarage(*record, setup.skinIndex);
        ApplyCarByName(record->car, setup, g_SharedAccelerationCurve);
    }
    qzSharedString TrackName(const qzSharedString& raceName) override {
        const qzCareerRace& race = FindRaceDefinition(raceName);
        return g_Engine.Language().GetText(race.displayName.CStr());
    }
    void StartRace(int32_t raceMode) override {
        qzRaceStart* starter = RaceStarter();
        if (starter == nullptr) {
            ConsolePrintf(&g_Console, "The host's race cannot start here: there is no race start");
            return;
        }
        // The countdown fields are filled in before Restart, so it begins with this race's values.
        starter->countdown.menuFlag = 0;
        starter->countdown.raceKind = raceMode;
        starter->countdown.lapCount = -1;
        starter->countdown.Restart(0.0f);
    }
};

}  // namespace

void InstallSessionCareer() {
    static qzCareerSessionLink link;
    SetSessionCareer(&link);
}
