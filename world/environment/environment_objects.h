// The environment's world objects as the object factory makes them: "qzOcean" (water,
// world/environment/water.h) and "qzReflectiveObject" (a reflecting plane, with its plane's
// normal read from the properties, world/environment/reflective_object.h); "qzFastTerrain" (the
// landscape round the camera, world/environment/terrain.h: made and added to the level's entity
// manager, the placed object itself a plain one that marks the wish); "qzFastFoliage" (the
// same, for the foliage of the file its "File" property names, world/environment/foliage.h);
// "qzWiiTerrain" (the same, for the second rendering path's height field and overhead bake,
// world/environment/wii_terrain.h).
#pragma once

#include "foundation/property_list.h"
#include "foundation/shared_string.h"

class qzLevelMLP;
class qzWorldObject;

// The object for an "ENTITY" value, or null when the value names no environment class.
qzWorldObject* CreateEnvironmentObject(qzLevelMLP* level, const qzSharedString& entity,
                                       const qzPropertyList& properties);
