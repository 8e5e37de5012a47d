#include "weapons/registration.h"

#include "weapons/turret.h"

void RegisterWeapons() {
    RegisterTurretFactory();
}
