// The world of a level that runs without a video device: the dedicated server's games.
//
// A server game needs only collision and the two road networks, and many games on one server
// play the same worlds, so a `qzServerWorld` reads no world file itself. Its first load step
// looks the level's world path up in the world cache that the session keeps (made on first
// use) and, on a miss, reads the matching world files into it; the collision mesh data and the
// road networks of the cached world are then shared by every game on that world. The other
// load steps do nothing, and the server steps physics with `qzWorld::StepPhysicsFixed`.
//
//     qzServerWorld world(level);                // level->gameContext holds the cache
//     world.SetUpEntities(false);
//     qzWorldLoading loading;
//     while (!loading.Loaded()) loading.Advance(world);
//
// The dedicated server fills the cache when it starts: ScanServerMaps(cache, "Maps\*.QZW",
// true), which prints "Caching <name>" for each file. A world path that names no file loads an
// empty world, and the console says that the world was not found.
//
// The cache owns its records (mesh data, networks) for the session's life; a game's world and
// its geometry point into them. Main thread only.
#pragma once

#include "foundation/math/box.h"
#include "foundation/shared_string.h"
#include "scene/game_context.h"
#include "scene/level.h"
#include "world/load/world.h"

#include <map>
#include <memory>
#include <vector>

class qzCarNet;
class qzTriMeshData;

// What the server keeps of one world file.
struct qzCachedWorld {
    qzCachedWorld();
    ~qzCachedWorld();
    qzCachedWorld(const qzCachedWorld&) = delete;
    qzCachedWorld& operator=(const qzCachedWorld&) = delete;

    qzTriMeshData* mesh;  // one use held by the record
    qzBox bounds;
    std::unique_ptr<qzCarNet> firstRead;   // the level's slot 1
    std::unique_ptr<qzCarNet> secondRead;  // the traffic network, slot 0
};

// World paths (letter case ignored) to their records.
class qzWorldCache : public qzSessionCache {
public:
    struct NoCaseLess {
        bool operator()(const qzSharedString& a, const qzSharedString& b) const;
    };
    using Map = std::map<qzSharedString, std::unique_ptr<qzCachedWorld>, NoCaseLess>;

    qzCachedWorld* Find(const qzSharedString& path) const;
    Map entries;
    int32_t filesRead = 0;  // how many world files were read into the cache
};

// Inserts under the name unless the name is there: the entry present stays and the new
// record is dropped. True when it was stored.
bool MapInsertByName(qzWorldCache::Map& map, const qzSharedString& name,
                     std::unique_ptr<qzCachedWorld> record);

// Reads every world file matching the pattern into the cache, in sorted name order; with
// `verbose` each prints "Caching <name>".
void ScanServerMaps(qzWorldCache& cache, const qzSharedString& pattern, bool verbose);

class qzServerWorld : public qzWorld {
public:
    explicit qzServerWorld(qzLevelMLP* level);
    ~qzServerWorld() override = default;

    // Reads a world file's collision mesh, box and road networks for the server; false (the
    // reader has said why) for a file that is not a world.
    static bool Load(qzCachedWorld& record, const qzSharedString& fileName);

    float OpenWorldFile(int32_t* subStep) override { return CacheWorlds(subStep); }
    float LoadCollision(int32_t*) override { return 1.0f; }
    float LoadRoadNetworks(int32_t*) override { return 1.0f; }
    float LoadRenderMeshes(int32_t*) override { return 1.0f; }
    float LoadMaterials(int32_t*) override { return 1.0f; }
    float LoadMeshGroups(int32_t*) override { return 1.0f; }
    float LoadPlacedObjects(int32_t*) override { return 1.0f; }
    float CloseWorldFile(int32_t*) override { return 1.0f; }

    float CacheWorlds(int32_t* subStep);
};
