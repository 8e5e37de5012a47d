#include "weapons/registration.h"

#include "weapons/bomb.h"
#include "weapons/chain_gun.h"
#include "weapons/turret.h"
#include "world/objects/turret_messages.h"

void RegisterWeapons() {
    RegisterTurretMessageNames();
    RegisterTurretFactory();
    RegisterChainGun();
    RegisterDropWeapons();
}
