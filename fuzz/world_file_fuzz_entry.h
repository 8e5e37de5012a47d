// The entry point that feeds arbitrary bytes to the world file reader: every section read in
// file order, once keeping everything (as the drawn world does) and once skipping what the
// simulation does not need (as the base world does). It aborts when the reader breaks a
// promise: a link outside its node array, an empty road network, a triangle corner, an index
// or a submesh range outside what was read, a placed object naming a missing group or slot.
// Then the client world runs its load steps over the same bytes without a video device (render
// meshes checked, mesh groups, placed objects made and claimed, markers sorted) and is torn
// down with its entities, so the sanitizers see what the drawn world keeps of a damaged file.
// The unit tests run it over seeds and fixed mutations; the fuzz target hands it to libFuzzer.
#pragma once

#include "foundation/entity_manager.h"
#include "foundation/memory_stream.h"
#include "model/physics/physics_library.h"
#include "scene/game_context.h"
#include "scene/level.h"
#include "world/load/client_world.h"
#include "world/load/world_file.h"
#include "world/load/world_render.h"
#include "world/roads/car_net.h"
#include "world/roads/connection_net.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace world_fuzz {

inline void Require(bool promise, int line = __builtin_LINE()) {
    if (!promise) {
        std::fprintf(stderr, "world file promise broken at line %d\n", line);
        std::abort();
    }
}

template <typename Node>
void RequireLinksInside(const qzArray<Node>& nodes) {
    const std::less<const qzPathNode*> before;
    for (const Node& node : nodes) {
        for (const qzPathNode* link : node.links) {
            Require(!before(link, nodes.data) && before(link, nodes.data + nodes.count));
        }
    }
}

inline void RequireNetwork(const qzCarNet* network, uint32_t mostLinks) {
    if (network == nullptr) {
        return;
    }
    Require(network->nodes.count > 0);
    RequireLinksInside(network->nodes);
    for (const qzRoadNode& node : network->nodes) {
        Require(node.links.size() <= mostLinks);
        for (const qzPathNode* link : node.links) {
            Require(network->NodeIndex(link) >= 0);
        }
    }
    qzRoadNode* a = nullptr;
    qzRoadNode* b = nullptr;
    network->FindNearestLink({1, 2, 3}, a, b);
    network->FindNearestNode({1, 2, 3}, false);
}

inline void ReadWorld(const uint8_t* data, size_t size, bool keepEverything) {
    auto stream = std::make_unique<qzMemoryInputStream>(data, static_cast<int32_t>(size));
    qzWorldFileReader reader(std::move(stream), u"Fuzz.QZW");

    std::vector<qzVector3> vertices;
    std::vector<uint32_t> corners;
    qzBox bounds;
    reader.ReadCollisionVertices(vertices);
    reader.ReadCollisionTriangles(corners);
    for (uint32_t corner : corners) {
        Require(corner < vertices.size());
    }
    reader.ReadWorldBounds(bounds);

    qzWorldRoadNetworks networks = reader.ReadRoadNetworks(bounds, nullptr);
    RequireNetwork(networks.firstRead.get(), 5);
    RequireNetwork(networks.secondRead.get(), 0xFFFFFFFFu);

    qzPathNodeArray pathNodes;
    reader.ReadPathNodes(pathNodes);
    RequireLinksInside(pathNodes);
    ConnectionNet connection;
    reader.ReadConnectionNet(keepEverything ? &connection : nullptr);
    RequireLinksInside(connection.nodes);
    connection.BuildPrimeStrides();
    std::vector<qzDecoRoute> routes;
    uint32_t routeCount = 0;
    reader.ReadDecoRoutes(keepEverything ? &routes : nullptr, routeCount);

    std::vector<qzWorldRenderMesh> meshes;
    reader.ReadRenderMeshes(keepEverything ? &meshes : nullptr);
    for (const qzWorldRenderMesh& mesh : meshes) {
        for (const qzWorldVertexStream& vertexStream : mesh.streams) {
            Require(vertexStream.bytes.size() == uint64_t{mesh.vertexCount} * vertexStream.stride);
        }
        for (uint32_t index : mesh.indices) {
            Require(index < mesh.vertexCount);
        }
    }
    std::vector<qzWorldMaterial> materials;
    reader.ReadMaterials(keepEverything ? &materials : nullptr);
    std::vector<qzWorldMeshGroup> groups;
    reader.ReadMeshGroups(keepEverything ? &groups : nullptr);
    for (const qzWorldMeshGroup& group : groups) {
        for (const qzWorldSubmesh& submesh : group.submeshes) {
            Require(submesh.material == -1 ||
                    (submesh.material >= 0 &&
                     static_cast<size_t>(submesh.material) < materials.size()));
            if (submesh.renderMesh != qzWorldSubmesh::kNoMesh) {
                Require(submesh.renderMesh < meshes.size());
                const qzWorldRenderMesh& mesh = meshes[submesh.renderMesh];
                Require(uint64_t{submesh.firstVertex} + submesh.vertexCount <= mesh.vertexCount);
                Require(uint64_t{submesh.firstIndex} + submesh.indexCount <= mesh.indices.size());
            }
        }
    }
    if (!keepEverything) {
        return;  // the base world stops before the placed objects
    }
    std::vector<qzWorldPlacedObject> objects;
    reader.ReadPlacedObjects(objects);
    for (const qzWorldPlacedObject& object : objects) {
        Require(object.meshGroup < groups.size());
        Require(uint64_t{object.firstSlot} + object.slotCount <= corners.size() / 3);
    }
    std::vector<qzWorldMarkerRecord> markers;
    std::vector<qzWorldLightRecord> lights;
    reader.ReadMarkers(markers);
    reader.SkipOrientedMarkers();
    reader.ReadStaticLights(lights);
    for (const qzWorldLightRecord& light : lights) {
        Require(light.kind == 0 || light.kind == 2 || light.kind == 3);
    }
}

// A client world that reads its file from memory.
class MemoryClientWorld : public qzClientWorld {
public:
    MemoryClientWorld(qzLevelMLP* level, const uint8_t* data, size_t size)
        : qzClientWorld(level, nullptr, true), data_(data), size_(size) {}
    float OpenWorldFile(int32_t*) override {
        reader_ = std::make_unique<qzWorldFileReader>(
            std::make_unique<qzMemoryInputStream>(data_, static_cast<int32_t>(size_)), u"Fuzz.QZW");
        if (!reader_->IsOpen()) {
            reader_.reset();
        }
        return 1.0f;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

class FuzzEntityManager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

class FuzzGameContext : public qzGameContext {
public:
    qzEntityManager* GetEntityManager() override { return manager; }
    qzEntityManager* manager = nullptr;
};

inline void LoadClientWorld(const uint8_t* data, size_t size) {
    if (!IsPhysicsRegistered()) {
        RegisterPhysics();
    }
    FuzzGameContext context;
    context.manager = new FuzzEntityManager;
    qzLevelMLP level;
    level.gameContext = &context;
    level.worldPath = u"Fuzz.QZW";
    {
        MemoryClientWorld world(&level, data, size);
        world.CreateSceneObjects(true);
        qzWorldLoading loading;
        for (int calls = 0; !loading.Loaded(); ++calls) {
            Require(calls < 100000);
            loading.Advance(world);
        }
        if (qzWorldRender* render = world.WorldRender()) {
            for (const qzMeshGroup& group : render->meshGroups) {
                for (const qzMeshGroupPart& part : group.parts) {
                    Require(part.materialIndex == -1 ||
                            static_cast<size_t>(part.materialIndex) < render->materials.size());
                }
            }
            for (qzWorldObject* object : render->placedObjects) {
                Require(object->meshGroup >= render->meshGroups.data() &&
                        object->meshGroup < render->meshGroups.data() + render->meshGroups.size());
            }
        }
        context.manager->Release();
    }
}

// `clientWorld` false leaves the client world's load out (it makes a physics world, which costs
// more than all the reading).
inline void WorldFile(const uint8_t* data, size_t size, bool clientWorld = true) {
    if (size > (1u << 20)) {
        return;
    }
    ReadWorld(data, size, true);
    ReadWorld(data, size, false);
    if (clientWorld) {
        LoadClientWorld(data, size);
    }
}

}  // namespace world_fuzz
