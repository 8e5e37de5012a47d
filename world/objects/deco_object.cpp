/*
 * Moves a model from node to node of a connection network and draws it. A reset puts the object on
 * the route's first node, facing the second; after that OnUpdate follows the links of the network,
 * not the rest of the route. OnUpdate does nothing until a reset has set the target, so network
 * and route must be filled in before the object enters the scene. The model is an entity of its
 * own that joins and leaves the manager with this object.
 */
#include "world/objects/deco_object.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "foundation/math/matrix3.h"
#include "foundation/property_list.h"
#include "model/animation/quaternion_interpolation.h"
#include "model/mesh/advanced_mesh.h"
#include "model/mesh/mesh_services.h"
#include "video/camera.h"
#include "video/video.h"
#include "world/roads/connection_net.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

qzQuaternion Facing(const qzVector3& direction) {
    return QuaternionFromMatrix3(Matrix3FromForward(direction));
}

// The fast inverse square root with two Newton steps.
qzVector3 FastNormalised(const qzVector3& v) {
    const float lengthSquared = Vector3LengthSquared(v);
    // Written as a negated test so that NaN also takes this way out. Two coinciding points then
    // give the forward axis instead of a division by zero.
    if (!(lengthSquared > 0.0f)) {
        return {0.0f, 0.0f, 1.0f};
    }
    float y = 1.0f / std::sqrt(lengthSquared);
    y = y * (1.5f - 0.5f * lengthSquared * y * y);
    y = y * (1.5f - 0.5f * lengthSquared * y * y);
    return v * y;
}

}  // namespace

qzDecoObject::qzDecoObject(const qzSharedString& meshFile) {
    if (qzVideo* video = CurrentVideoDevice()) {
        (void)video;
        model = new qzAdvancedMesh(nullptr, meshFile, u"");
    }
}

qzDecoObject::~qzDecoObject() {
    // The manager must drop its reference before the model is deleted.
    if (model != nullptr && model->GetManager() != nullptr) {
        model->GetManager()->RemoveEntity(model, 1);
    }
    delete model;
}

bool qzDecoObject::CheckRoute(const std::vector<int32_t>& route, const ConnectionNet& network) {
    if (route.size() < 3) {
        ConsolePrintf(&g_Console, "Too short decoroute detected");
        return false;
    }
    for (int32_t node : route) {
        // The sign is tested first, so the cast only sees values from 0 up; the last valid index
        // is count - 1.
        if (node < 0 || static_cast<uint32_t>(node) >= network.nodes.count) {
            ConsolePrintf(&g_Console, "Broken decoroute detected");
            return false;
        }
    }
    return true;
}

void qzDecoObject::OnGameReset(int32_t*) {
    speed = 0.0f;
    if (network == nullptr || route.size() < 2) {
        return;
    }
    position = network->nodes[static_cast<uint32_t>(route[0])].position;
    // This points into the network's node array, so the array must stay in place while the object
    // drives. The route's indices are not checked here; CheckRoute must have passed them.
    target = &network->nodes[static_cast<uint32_t>(route[1])];
    orientation = Facing(FastNormalised(target->position - position));
}

void qzDecoObject::OnSceneAdd(uint8_t*) {
    OnGameReset();
    // The test on the model's own manager keeps a repeated scene add from entering it twice.
    if (model != nullptr && GetManager() != nullptr && model->GetManager() == nullptr) {
        GetManager()->AddEntity(model);
    }
}

void qzDecoObject::OnSceneDel(uint8_t*) {
    if (model != nullptr && model->GetManager() != nullptr) {
        model->GetManager()->RemoveEntity(model, 0);
    }
}

void qzDecoObject::OnUpdate(float* elapsed) {
    if (model == nullptr || target == nullptr) {
        return;
    }
    const float dt = *elapsed;
    const qzVector3 direction = FastNormalised(target->position - position);
    // A step of 0.02 turns a tenth of the way to the target. Movement below follows the turned
    // heading, not the straight line to the node, so the path bends round corners.
    orientation = QuaternionSlerp(orientation, Facing(direction), dt * 5.0f);
    const qzVector3 forward = MatrixAxisZ(QuaternionToMatrix(orientation));
    position += forward * (speed * dt);

    const qzVector3 halfExtents = model->TransformBounds(kIdentityMatrix).halfExtents;
    // This is compared with a squared distance. At speed 50 it is 100, so the node counts as
    // reached within 10 units; a slow but large model uses its squared half diagonal instead.
    const float reach = std::max(2.0f * speed, Vector3LengthSquared(halfExtents));
    if (Vector3LengthSquared(position - target->position) < reach) {
        qzNetNode* next = qzNetNode::PickNextNode(*target, true);
        if (next != nullptr) {
            target = next;
        } else {
            OnGameReset();
        }
    }
    if (target != nullptr) {
        // A step of 0.02 closes 5 percent of the gap in speed. The clamp makes steps of 0.4
        // seconds or more land on the node's speed without overshooting.
        speed += (target->speed - speed) * std::clamp(dt * 2.5f, 0.0f, 1.0f);
    }

    // The models face backwards: turned half round about their own up axis.
    qzQuaternion turned = orientation;
    // Only the copy is turned. The orientation must keep pointing along the direction of travel,
    // since the next update steers and moves by it.
    QuaternionRotateLocalAxis(turned, {0.0f, 1.0f, 0.0f}, kPi);
    const qzMatrix placement = MatrixFromQuaternionPosition(turned, position);
    model->SetWorldMatrices(&placement, 1, forward * speed, {});
}

void qzDecoObject::OnVisTest(qzVisTest* test) {
    test->visible = model != nullptr && test->camera != nullptr &&
                            test->camera->frustum.IntersectsBox(model->GetWorldBounds())
                        ? 1
                        : 0;
}

void qzDecoObject::OnRender(qzRender* request) {
    if (model != nullptr) {
        model->Render(*request, nullptr);  // draws only where the model has a batch in the pass
    }
    if (network != nullptr && g_Variables.Get(u"RenderPath").GetInt(0) != 0) {
        if (qzVideo* video = CurrentVideoDevice()) {
            network->DebugDraw(*video);
        }
    }
}
