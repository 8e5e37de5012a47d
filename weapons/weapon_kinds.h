// The weapon kinds a turret can hold, by the value of its "WEAPON" property.
//
// A turret creates exactly one weapon from its "WEAPON" property. The six kinds are fixed:
// "qzTankCannon", "qzChaingun", "qzRocketLauncher", "qzRocket", "qzBombLauncher" and
// "qzMineLauncher" (letter case ignored); "None" asks for no weapon. Each weapon's own file
// registers how it is made, at start-up (`RegisterWeapons`, weapons/registration.h):
//
//     RegisterWeaponKind(u"qzChaingun", [](const qzWeaponSetup& setup) -> qzEntity* {
//         return new qzChainGun(setup);     // reads its keys from setup.properties
//     });
//
// and the turret asks for one:
//
//     qzWeaponSetup setup{owner, &submeshes, &properties};
//     qzEntity* weapon = CreateWeapon(properties.GetString(u"WEAPON", u"None"), setup);
//
// A value that names none of the six kinds is an error of the model ("Invalid weapon %ls" on
// the console); one of the six whose class is not registered says once that it is not available
// yet. Either way the turret gets no weapon.
//
// Main thread only (registration at start-up, creation while a level loads).
#pragma once

#include "foundation/entity.h"
#include "foundation/property_list.h"
#include "foundation/shared_string.h"

#include <vector>

struct qzSubmesh;

// What a weapon is made with: the carrier (the vehicle whose model holds the turret; its entity
// id is the attacker of every shot), the turret's submeshes (the tank cannon, chain gun and
// rocket move or hide them) and the turret's property list, from which the weapon reads its
// own keys.
struct qzWeaponSetup {
    qzEntity* carrier = nullptr;
    std::vector<qzSubmesh*>* submeshes = nullptr;
    const qzPropertyList* properties = nullptr;
};

using qzWeaponCreator = qzEntity* (*)(const qzWeaponSetup& setup);

// Registers the creator of one of the six kinds (replacing an earlier one); false, and nothing
// registered, for a name that is not one of them.
bool RegisterWeaponKind(const char16_t* name, qzWeaponCreator creator);

// The weapon the value names, made by its kind's creator; null for "None", for a value that
// names no kind ("Invalid weapon %ls") and for a kind not registered (said once per kind).
qzEntity* CreateWeapon(const qzSharedString& value, const qzWeaponSetup& setup);

// Forgets every registered creator (between tests).
void ClearWeaponKinds();

// Sets one shader variable (the muzzle flash's "AlphaFader", say) on every batch of every one of
// a turret's submeshes; null submeshes and batches without an effect are passed over.
void SetSubmeshShaderValue(const std::vector<qzSubmesh*>& submeshes, int32_t variable, float value);
