/*
 * Keeps a pointer to the installed saucer maker, null until one is set, and picks a saucer's
 * target from standings read afresh on every call.
 */
#include "vehicles/car/ufo_maker.h"

#include "foundation/entity_manager.h"
#include "platform/text/random.h"
#include "vehicles/car/car.h"
#include "vehicles/car/race_standings.h"

#include <vector>

namespace {

qzSpecialUfoMaker* g_SpecialUfoMaker = nullptr;

}  // namespace

void SetSpecialUfoMaker(qzSpecialUfoMaker* maker) {
    g_SpecialUfoMaker = maker;
}

qzSpecialUfoMaker* SpecialUfoMaker() {
    return g_SpecialUfoMaker;
}

qzCar* PickSpecialUfoTarget(qzCar& launcher) {
    qzEntityManager* manager = launcher.GetManager();
    const qzRaceStandings* race = FindRaceStandings(manager);
    if (race == nullptr) {
        return &launcher;
    }
    std::vector<qzRaceStandings::Entry> entries;
    race->GetRaceEntries(entries);
    // Must come before the modulo below, which would divide by zero with no entries.
    if (entries.empty()) {
        return &launcher;
    }
    const size_t count = entries.size();
    const size_t first = static_cast<size_t>(qz::platform::Rand()) % count;
    // Wraps round so that each entry is tried at most once: with 4 entries and first = 3 the order
    // is 3, 0, 1, 2.
    for (size_t i = 0; i < count; ++i) {
        const qzRaceStandings::Entry& entry = entries[(first + i) % count];
        if (entry.finished != 0 || entry.carId == launcher.GetEntityId()) {
            continue;
        }
        // The picked racer decides; one whose car has gone leaves the saucer to the launcher.
        qzEntity* car = manager->GetEntity(entry.carId);
        // The class check is what makes the static_cast valid.
        return car != nullptr && car->IsKindOf(qzCar::kTypeId) ? static_cast<qzCar*>(car)
                                                               : &launcher;
    }
    return &launcher;
}
