/*
 * Gives a driver its starting enabled state, its route from a stored car id to the car entity, and
 * its way in and out of an entity manager.
 */
#include "vehicles/drivers/driver.h"

#include "foundation/entity_manager.h"
#include "foundation/property_list.h"
#include "scene/level.h"

qzDriver::qzDriver() {
    // An emptied variable reads as undefined, as the car's variables do.
    qzVariable& state = g_Variables.Get(u"DefaultDriverState");
    // The condition groups as (empty or non-zero) ? 1 : 0, so an empty text enables the driver
    // whatever number it would read as.
    enabled = state.Text().View().empty() || state.GetInt(1) != 0 ? 1 : 0;
}

qzEntity* qzDriver::GetCar() const {
    qzEntityManager* manager = GetManager();
    if (carId == 0 || manager == nullptr) {
        return nullptr;
    }
    return manager->GetEntity(carId);
}

void qzDriver::OnGameReset(int32_t*) {
    Destroy(1);
}

qzRemoteDriver::qzRemoteDriver(qzLevelMLP* owner) {
    level = owner;
}

bool qzRemoteDriver::Spawn(int32_t id) {
    qzEntityManager* manager = level != nullptr ? level->entityManager : nullptr;
    if (manager == nullptr) {
        return false;
    }
    if (id != 0) {
        manager->AddEntityWithId(this, id);
    } else {
        manager->AddEntity(this);
    }
    return true;
}
