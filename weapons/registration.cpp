/*
 * Enters the turret's message names and factory first, then runs the registration routine of each
 * weapon family.
 */
#include "weapons/registration.h"

#include "weapons/bomb.h"
#include "weapons/chain_gun.h"
#include "weapons/rocket_launcher.h"
#include "weapons/turret.h"
#include "world/objects/turret_messages.h"

void RegisterWeapons() {
    RegisterTurretMessageNames();
    RegisterTurretFactory();
    RegisterChainGun();
    RegisterRockets();
    RegisterDropWeapons();
}
