// The career data-file reader on arbitrary bytes: no crash, leak or hang, and whatever it
// accepts leaves a career whose references all point at something (every race-list entry at a
// race, every player car and shop car at a car definition), so that the load's checks and the
// look-ups can walk it. The unit tests run it over seeds and mutations;
// fuzz/career_data_fuzzer.cpp hands it to libFuzzer.
#pragma once

#include "foundation/console.h"
#include "frontend/career/career.h"
#include "frontend/career/career_data_file.h"

#include <cstdint>
#include <cstdlib>

namespace career_data_fuzz {

inline void DataText(const uint8_t* data, size_t size) {
    qzCareer career;
    ReadCareerDataText(career, reinterpret_cast<const char*>(data), static_cast<int32_t>(size),
                       u"Fuzz.XML");
    career.CheckDefinitions();
    auto check = [](const qzRaceList& list) {
        for (const qzRaceListEntry& entry : list) {
            if (entry.race == nullptr) {
                std::abort();
            }
        }
    };
    check(career.careerRaces);
    check(career.ghostRaces);
    check(career.multiplayerRaces);
    for (const qzCareerTournament& tournament : career.tournaments) {
        check(tournament.races);
    }
    for (const qzPlayerCarRecord& record : career.playerCars) {
        if (record.car == nullptr) {
            std::abort();
        }
    }
    for (const qzCareerCar* car : career.availableCars) {
        if (car == nullptr) {
            std::abort();
        }
    }
}

}  // namespace career_data_fuzz
