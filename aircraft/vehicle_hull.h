// What the airplane and the ship share: the hull box sized from the body model's "HULL"
// submeshes, and the answers every vehicle entity gives about itself (target, orientation,
// camera placement and settings, visibility) together with its list of kill listeners.
//
// The vehicle owns one `qzVehicleHull` and forwards the messages to it:
//
//     qzVehicleHull hull{this};
//     hull.SizeFromModel(model->mesh.get(), model->bounds);
//     hull.Place(position, rotation);
//     void OnTargetMessage(qzTargetMessageInfo* r) { hull.AnswerTarget(r, velocity, health, max); }
//     void OnCamMode(qzCamMode* r) { qzVehicleHull::AnswerCamMode(type->cameras, r); }
//
// Velocities are kept in the hull's own frame by the vehicles; the answers turn them into the
// world with the hull's rotation.
//
// Decisions:
// - A model without a "HULL" submesh would leave the hull box inverted (negative half extents,
//   which the physics layer refuses); the box then takes the whole model's bounds, and a
//   vehicle without a model a unit box.
// - Camera requests for an index outside the ten records of a type are answered with nothing:
//   the payload stays as the camera sent it, and `qzCamEdit` hands back no record.
// - Listeners are told in the order they were added; ids that no longer resolve are skipped, and
//   the list is emptied after a death so that nobody is told twice.
// Main thread only.
#pragma once

#include "foundation/entity.h"
#include "foundation/math/box.h"
#include "foundation/math/matrix.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "model/mesh/mesh.h"
#include "model/physics/geometry.h"
#include "scene/render_messages.h"
#include "vehicles/car/car_messages.h"
#include "vehicles/types/cam_mode.h"
#include "vehicles/types/camera_messages.h"
#include "world/objects/damage_messages.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzAdvancedMesh;
class qzEntityManager;
class qzLevelMLP;
class qzPhysicsWorld;

class qzVehicleHull {
public:
    // The box belongs to the owner: its contacts are the owner's. Category bits 0x10004, collide
    // bits 0x10005, active.
    explicit qzVehicleHull(qzEntity* owner);
    ~qzVehicleHull();
    qzVehicleHull(const qzVehicleHull&) = delete;
    qzVehicleHull& operator=(const qzVehicleHull&) = delete;

    // The union of the "HULL..." submeshes' boxes (letter case ignored) as the box's offset and
    // half extents; see the decisions for a model without one.
    void SizeFromModel(const qzStaticMesh* mesh, const qzBox& modelBounds);
    void Place(const qzVector3& position, const qzQuaternion& rotation);
    qzVector3 Position() const;
    qzQuaternion Rotation() const;
    // The box's world transform (its offset included).
    qzMatrix Transform() const;
    // The placement the body model is drawn with (the box's, without its offset).
    qzMatrix BodyTransform() const;

    void AnswerTarget(qzTargetMessageInfo* record, const qzVector3& localVelocity, float health,
                      float maxHealth) const;
    void AnswerOrientation(qzCarPlacement* answer, const qzVector3& localVelocity) const;
    void AnswerCamOrientation(qzCamOrientationRequest* answer) const;
    void AnswerVisTest(qzVisTest* test) const;
    static void AnswerCamMode(qzCamMode (&records)[kFixedCameraCount], qzCamMode* request);
    static void AnswerCamEdit(qzCamMode (&records)[kFixedCameraCount], qzCamEditRequest* request);

    void AddListener(int32_t id) { listeners.push_back(id); }
    // Removes the first equal id.
    void DelListener(int32_t id);
    // Sends `qzEntityKilled` {attacker, victim} to every listener, then empties the list.
    void TellKilled(qzEntityManager* manager, int32_t attacker, int32_t victim);

    std::unique_ptr<qzBoxGeometry> box;
    qzVector3 offset;  // the box's centre in the body's frame
    std::vector<int32_t> listeners;
};

// The vehicle's body model "<folder>\Body.QZM", a mesh entity owned by the vehicle, its variables
// under the level's scene variables (none without a level). Draws nothing without a video device.
std::unique_ptr<qzAdvancedMesh> MakeBodyModel(qzEntity* owner, const qzSharedString& folder,
                                              qzLevelMLP* level);
// Takes the body model out of the manager it joined, if any, and frees it.
void ReleaseBodyModel(std::unique_ptr<qzAdvancedMesh>& model);
