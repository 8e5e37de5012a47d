// The entry points that feed arbitrary bytes to the readers of the world's visibility data and
// placed objects: the visibility file (".QZV") into a racing scene of a small level (twenty
// entities from id 1000, a traffic network of five nodes), and a placed object's property text
// into the object factory. They abort when a reader breaks a promise: a node whose index is not
// its place, a record naming a node outside the list or a road node outside the network. What
// was read is written again. The unit tests run them over seeds and fixed mutations; the fuzz
// targets hand them to libFuzzer.
#pragma once

#include "foundation/entity_manager.h"
#include "foundation/memory_stream.h"
#include "model/physics/physics_messages.h"
#include "scene/level.h"
#include "world/load/world.h"
#include "world/objects/damage_messages.h"
#include "world/objects/damage_object.h"
#include "world/objects/world_object.h"
#include "world/roads/car_net.h"
#include "world/visibility/racing_scene.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vis_fuzz {

inline void Require(bool promise, int line = __builtin_LINE()) {
    if (!promise) {
        std::fprintf(stderr, "visibility promise broken at line %d\n", line);
        std::abort();
    }
}

class Manager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

class Thing : public qzEntity {
    QZ_CLASS(Thing, qzEntity)
};

// A level of twenty entities and a traffic network, made for each input.
struct SmallLevel {
    SmallLevel() {
        manager->SetNextId(1000);
        for (int i = 0; i < 20; ++i) {
            manager->AddEntity(new Thing);
        }
        traffic.nodes.Resize(5);
        level.entityManager = manager;
        level.roadNetworks[0] = &traffic;
        for (qzMessageGroup& group : level.groups) {
            manager->AddListener(&group);
        }
        FillDamageScale();
    }
    ~SmallLevel() { manager->Release(); }

    Manager* manager = new Manager;
    qzCarNet traffic{qzBox{}, nullptr};
    qzLevelMLP level;
};

inline void VisFile(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return;
    }
    SmallLevel small;
    qzRacingScene scene(&small.level);
    scene.baseEntityId = 1000;
    qzMemoryInputStream in(data, static_cast<int32_t>(size));
    scene.ReadVis(in, u"Fuzz.QZV");
    for (size_t i = 0; i < scene.visNodes.size(); ++i) {
        const qzVisNode& node = *scene.visNodes[i];
        Require(node.index == static_cast<int32_t>(i));
        for (const qzVisRecord& record : node.records) {
            for (const qzVisNode* seen : record.nodes) {
                Require(seen == nullptr ||
                        seen->index < static_cast<int32_t>(scene.visNodes.size()));
            }
        }
        for (const qzRoadNode* road : node.trafficNodes) {
            Require(road == nullptr || small.traffic.NodeIndex(road) >= 0);
        }
        for (const qzVisNode* region : node.trafficRegions) {
            Require(region == nullptr ||
                    region->index < static_cast<int32_t>(scene.visNodes.size()));
        }
        qzMemoryOutputStream out;
        node.Save(out, &small.traffic);
        node.SaveBigEndian(out, &small.traffic);
    }
    scene.FindNearestVisNode({1, 2, 3}, true);
}

inline void PlacedObject(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) {
        return;
    }
    SmallLevel small;
    const qzSharedString text = qzSharedString::FromNarrowBytes(reinterpret_cast<const char*>(data),
                                                                static_cast<int32_t>(size));
    std::unique_ptr<qzWorldObject> object(
        qzWorld::CreateObjectFromProperties(&small.level, u"Fuzz", text));
    Require(object != nullptr);
    Require(object->visFlag <= 1);
    // An animator plays its script without spinning, whatever its steps.
    float dt = 0.25f;
    if (qzEntity* entity = small.manager->GetEntity(1020)) {
        for (int i = 0; i < 8; ++i) {
            SendMessageTo(entity, qzMessages::qzUpdate, &dt);
        }
    }
    // The object lives a little: placed, touched, hit twice (a break makes its companion in
    // the level's manager, which must outlive the object safely), updated and reset.
    qzMeshGroup group;
    group.localBox = {{0, 1, 0}, {1, 1, 1}};
    object->meshGroup = &group;
    object->PlaceAtSpawn({1, 2, 3}, qzQuaternion());
    object->UpdateWorldBox();
    object->OnPlaced();
    qzTriangleContactInfo contact;
    SendMessageTo(object.get(), qzMessages::qzTriangleContact, &contact);
    for (int32_t kind : {2, 5}) {
        qzDamageMessageInfo damage;
        damage.amount = 50.0f;
        damage.kind = kind;
        SendMessageTo(object.get(), qzMessages::qzDamageMessage, &damage);
        SendMessageTo(object.get(), qzMessages::qzUpdate, &dt);
    }
    int32_t reset = 0;
    SendMessageTo(object.get(), qzMessages::qzGameReset, &reset);
    SendMessageTo(object.get(), qzMessages::qzUpdate, &dt);
    // A broken object's companion outlives it: its next update finds the object gone.
    auto* breakable = dynamic_cast<qzDamageObjectBase*>(object.get());
    qzDamageObjectVis* companion = breakable != nullptr ? breakable->Companion() : nullptr;
    object.reset();
    if (companion != nullptr) {
        SendMessageTo(companion, qzMessages::qzUpdate, &dt);
    }
}

}  // namespace vis_fuzz
