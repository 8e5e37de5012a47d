// What a car asks of the race it is in: the race's standings, one entry a car with the car's
// entity id, its race position and whether it has finished, and whether the race is running. The
// race finish object (the entity of class "qzFinish") offers them by implementing this interface;
// the cars and their driver figures find it in their entity manager:
//
//     if (const qzRaceStandings* race = FindRaceStandings(manager)) {
//         std::vector<qzRaceStandings::Entry> entries;
//         race->GetRaceEntries(entries);
//     }
//
// A manager without a finish object, or with one that does not offer standings, has no race:
// the cars keep their race position (9999) and the figures never look at the car behind.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class qzEntityManager;

class qzRaceStandings {
public:
    struct Entry {
        int32_t carId = 0;
        int32_t racePosition = 0;
        uint8_t finished = 0;  // the racer has crossed the finish
    };

    virtual ~qzRaceStandings() = default;
    // The race entries in the race's own order.
    virtual void GetRaceEntries(std::vector<Entry>& entries) const = 0;
    virtual bool IsRaceRunning() const = 0;
};

// The standings of the manager's first "qzFinish" entity, or null.
qzRaceStandings* FindRaceStandings(qzEntityManager* manager);
