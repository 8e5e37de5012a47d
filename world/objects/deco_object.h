// Decoration vehicles: models that drive the decoration routes of a level on their own.
//
// A `qzDecoObject` wanders the level's connection network (world/roads/connection_net.h) from
// the first node of its route: it turns towards its next node, eases its speed towards that
// node's speed, and on arrival picks a random linked node; where no link leads on it starts
// over at its route's first node. It draws its model itself (it is tested against the view, not
// queued by material), and it moves only when it has a model, so on a server it stands still.
//
//     if (qzDecoObject::CheckRoute(route, *net)) {
//         auto* deco = new qzDecoObject(u"Models\\A.QZM");
//         deco->network = net;
//         deco->route = route;
//         manager->AddEntity(deco);   // qzSceneAdd: placed at the route's start
//     }
//
// A route is checked before use against its own network: fewer than three nodes is "Too short
// decoroute detected", a node index outside the network's nodes "Broken decoroute detected".
//
// Main thread only. The object owns its model; the network is the world's.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "world/objects/world_messages.h"

#include <cstdint>
#include <memory>
#include <vector>

class ConnectionNet;
class qzAdvancedMesh;
class qzNetNode;

class qzDecoObject : public qzEntity {
    QZ_CLASS(qzDecoObject, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd), QZ_ON(qzMessages::qzSceneDel, OnSceneDel),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzVisTest, OnVisTest),
             QZ_ON(qzMessages::qzRender, OnRender),
             QZ_ON(qzMessages::qzOcclusionData, OnOcclusionData))
public:
    // With a video device the model is loaded from the mesh file; without one there is none.
    explicit qzDecoObject(const qzSharedString& meshFile);
    ~qzDecoObject() override;

    // Whether a route can be driven on the network; says why not on the console.
    static bool CheckRoute(const std::vector<int32_t>& route, const ConnectionNet& network);

    void OnGameReset(int32_t* unused = nullptr);
    void OnSceneAdd(uint8_t* unused);
    void OnSceneDel(uint8_t* flag);
    void OnUpdate(float* elapsed);
    void OnVisTest(qzVisTest* test);
    void OnRender(qzRender* request);
    void OnOcclusionData(qzOcclusionDataRecord*) {}

    qzVector3 position;
    qzQuaternion orientation;
    float speed = 0.0f;
    qzNetNode* target = nullptr;
    // Owned; lent to the entity manager between qzSceneAdd and qzSceneDel.
    qzAdvancedMesh* model = nullptr;
    ConnectionNet* network = nullptr;  // not owned
    std::vector<int32_t> route;
};
