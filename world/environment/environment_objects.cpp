/*
 * Chooses what stands in the world for an entity name, comparing names without regard to case.
 * Water and reflecting planes come back as the placed object itself. Landscape, foliage and the
 * second rendering path's terrain are instead built as separate entities, set up from the
 * properties where they take some, and then added to the level's entity manager, while the caller
 * receives a plain object in their place.
 */
#include "world/environment/environment_objects.h"

#include "foundation/entity_manager.h"
#include "scene/level.h"
#include "world/environment/foliage.h"
#include "world/environment/reflective_object.h"
#include "world/environment/terrain.h"
#include "world/environment/water.h"
#include "world/environment/wii_terrain.h"

qzWorldObject* CreateEnvironmentObject(qzLevelMLP* level, const qzSharedString& entity,
                                       const qzPropertyList& properties) {
    if (entity.EqualsNoCase(u"qzOcean")) {
        return new qzOcean(level);
    }
    if (entity.EqualsNoCase(u"qzReflectiveObject")) {
        auto* object = new qzReflectiveObject(level);
        object->ReadPlaneProperties(properties);
        return object;
    }
    if (entity.EqualsNoCase(u"qzFastTerrain")) {
        // The landscape is drawn round the camera by an entity of its own; the placed object
        // only marks that the level wants it.
        if (level != nullptr && level->entityManager != nullptr) {
            auto* terrain = new qzFastTerrain(level->sceneVariables);
            terrain->defaultHeight = properties.Get(u"TerrainHeight").GetFloat(256.0f);
            terrain->defaultWaterHeight = properties.Get(u"WaterHeight").GetFloat(16.0f);
            level->entityManager->AddEntity(terrain);
        }
        // The marker is returned even when there is no level or entity manager, so null keeps its
        // one meaning: a name not handled here.
        return new qzWorldObject;
    }
    if (entity.EqualsNoCase(u"qzWiiTerrain")) {
        if (level != nullptr && level->entityManager != nullptr) {
            level->entityManager->AddEntity(new qzWiiTerrain(level));
        }
        return new qzWorldObject;
    }
    if (entity.EqualsNoCase(u"qzFastFoliage")) {
        if (level != nullptr && level->entityManager != nullptr) {
            auto* foliage = new qzFastFoliage(level->sceneVariables);
            foliage->defaultRange = properties.Get(u"FoliageRange").GetInt(0);
            qzSharedString file = properties.Get(u"FoliageFile").Text();
            // The foliage is added below even when its file cannot be loaded; without a map it
            // draws nothing.
            foliage->Load(file.IsEmpty() ? qzSharedString(u"Terrain\\Foliage.QZF") : file);
            level->entityManager->AddEntity(foliage);
        }
        return new qzWorldObject;
    }
    return nullptr;
}
