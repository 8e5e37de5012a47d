/*
 * Reads a world file's collision mesh, bounds and road networks into records that a session keeps,
 * and gives a server level its world from them. CacheWorlds looks up the level's path in the
 * session's cache; on a miss ScanServerMaps finds the file, Load fills a new record, and the
 * lookup is repeated. The level gets pointers into the record, so the cache has to outlive its use
 * of them.
 */
#include "world/load/server_world.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "model/physics/physics_world.h"
#include "model/physics/tri_mesh.h"
#include "world/load/world_file.h"
#include "world/objects/world_geometry.h"
#include "world/roads/car_net.h"

#include <algorithm>

qzCachedWorld::qzCachedWorld() : mesh(new qzTriMeshData) {}

qzCachedWorld::~qzCachedWorld() {
    // Gives up the record's own use instead of deleting the mesh, because CreateGeometry is handed
    // the same mesh.
    mesh->ReleaseUse();
}

bool qzWorldCache::NoCaseLess::operator()(const qzSharedString& a, const qzSharedString& b) const {
    // Ignoring case makes paths that differ only in case one entry, for Find as well as for
    // inserting.
    return CompareNoCase(a.CStr(), a.Length(), b.CStr(), b.Length()) < 0;
}

qzCachedWorld* qzWorldCache::Find(const qzSharedString& path) const {
    auto hit = entries.find(path);
    return hit != entries.end() ? hit->second.get() : nullptr;
}

bool MapInsertByName(qzWorldCache::Map& map, const qzSharedString& name,
                     std::unique_ptr<qzCachedWorld> record) {
    // emplace never replaces: if the name is present, the result is false and the new record is
    // destroyed.
    return map.emplace(name, std::move(record)).second;
}

bool qzServerWorld::Load(qzCachedWorld& record, const qzSharedString& fileName) {
    qzWorldFileReader reader(fileName);
    if (!reader.IsOpen()) {
        return false;
    }
    std::vector<uint32_t> corners;
    reader.ReadCollisionVertices(record.mesh->GetVertices());
    reader.ReadCollisionTriangles(corners);
    std::vector<qzTriMeshData::Triangle>& triangles = record.mesh->GetIndices();
    // Three corners make a triangle and the division drops a remainder: 7 corners give 2
    // triangles, the second from corners 3, 4 and 5.
    triangles.resize(corners.size() / 3);
    for (size_t i = 0; i < triangles.size(); ++i) {
        triangles[i] = {corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]};
    }
    if (!triangles.empty()) {
        record.mesh->Build();
    }
    reader.ReadWorldBounds(record.bounds);
    // The bounds must be read before this call, which takes them as input.
    qzWorldRoadNetworks networks = reader.ReadRoadNetworks(record.bounds, nullptr);
    record.firstRead = std::move(networks.firstRead);
    record.secondRead = std::move(networks.secondRead);
    // Asked again after the reads, so a reader that closed on the way makes the caller discard the
    // partly filled record.
    return reader.IsOpen();
}

void ScanServerMaps(qzWorldCache& cache, const qzSharedString& pattern, bool verbose) {
    std::vector<qzSharedString> names;
    FindFiles(names, pattern, true, true);
    // Two sources may hold the same folder: each name is read once.
    names.erase(std::unique(names.begin(), names.end(),
                            [](const qzSharedString& a, const qzSharedString& b) {
                                return CompareNoCase(a.CStr(), a.Length(), b.CStr(), b.Length()) ==
                                       0;
                            }),
                names.end());
    for (const qzSharedString& name : names) {
        if (verbose) {
            ConsolePrintf(&g_Console, "Caching %ls", name.CStr());
        }
        if (cache.Find(name) != nullptr) {
            continue;  // the entry present stays; nothing to read again
        }
        auto record = std::make_unique<qzCachedWorld>();
        // Counts attempts, including failed ones; a failed file gets no entry, so a later scan
        // tries it again.
        ++cache.filesRead;
        if (qzServerWorld::Load(*record, name)) {
            MapInsertByName(cache.entries, name, std::move(record));
        }
    }
}

qzServerWorld::qzServerWorld(qzLevelMLP* level) : qzWorld(level) {}

float qzServerWorld::CacheWorlds(int32_t*) {
    qzGameContext* context = level_ != nullptr ? level_->gameContext : nullptr;
    if (context == nullptr) {
        ConsolePrintf(&g_Console, "The server world has no session to keep its world cache");
        return 1.0f;
    }
    auto* cache = dynamic_cast<qzWorldCache*>(context->worldCache.get());
    // Null both when there is no cache and when it is of another class; the assignment then
    // destroys the old one.
    if (cache == nullptr) {
        context->worldCache = std::make_unique<qzWorldCache>();
        cache = static_cast<qzWorldCache*>(context->worldCache.get());
    }
    const qzSharedString& path = level_->worldPath;
    qzCachedWorld* record = cache->Find(path);
    if (record == nullptr) {
        ScanServerMaps(*cache, path, true);
        record = cache->Find(path);
    }
    if (record == nullptr) {
        ConsolePrintf(&g_Console,
                      FileExists(path) ? "World %ls could not be read: the level loads empty"
                                       : "World %ls not found: the level loads empty",
                      path.CStr());
        return 1.0f;
    }
    CreateGeometry(record->mesh);
    geometry_->ResetOwners();
    worldBounds = record->bounds;
    physics_->CreateSpace();
    AddGeometryToPhysics();
    // The slots run against the reading order: the network read second goes to slot 0, the first
    // to slot 1. The record keeps ownership of both.
    level_->roadNetworks[0] = record->secondRead.get();
    level_->roadNetworks[1] = record->firstRead.get();
    geometry_->SetRoadNetwork(record->firstRead.get());
    return 1.0f;
}
