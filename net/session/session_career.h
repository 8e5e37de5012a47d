// What the multiplayer race session reads and writes of the career, which lives above the
// network folder: the front end implements this interface and installs it at start-up.
//
//     class qzFrontendSessionCareer : public qzSessionCareer { ... };   // frontend/career
//     SetSessionCareer(&career);
//     if (qzSessionCareer* career = GetSessionCareer()) career->StartRace(3);
//
// Without an installed career the session keeps its records with empty names and a default
// car set-up, and says once on the console that it has no career to read.
// Main thread only.
#pragma once

#include "foundation/shared_string.h"
#include "vehicles/types/car_setup.h"

#include <cstdint>

class qzSessionCareer {
public:
    virtual ~qzSessionCareer() = default;

    virtual qzSharedString CurrentRaceName() = 0;
    virtual void SetCurrentRaceName(const qzSharedString& name) = 0;
    // The race list's position (the "race option" of the game record).
    virtual int32_t RaceOption() = 0;
    virtual void SetRaceOption(int32_t value) = 0;
    virtual qzSharedString PlayerName() = 0;
    // The multiplayer car list's position, sent with the game record.
    virtual float MultiplayerCarValue() = 0;
    virtual void SetMultiplayerCarValue(float value) = 0;
    // The first name of the career car at the selected index (empty when none).
    virtual qzSharedString SelectedCarName() = 0;
    // Selects the player's car whose first name is `name` (-1, no car, when none has it).
    virtual void SelectCarByName(const qzSharedString& name) = 0;
    // The set-up the player races with.
    virtual qzCarSetup& CurrentCarSetup() = 0;
    // Shows the selected car in the garage with the current set-up and applies the car by name.
    virtual void ShowSelectedCar() = 0;
    // The localised display name of the track of a race definition.
    virtual qzSharedString TrackName(const qzSharedString& raceName) = 0;
    // Starts the current race now, as the race-start button does, with that race mode.
    virtual void StartRace(int32_t raceMode) = 0;
};

void SetSessionCareer(qzSessionCareer* career);
qzSessionCareer* GetSessionCareer();
