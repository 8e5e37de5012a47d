/*
 * Keeps a vehicle's pose in its collision box and converts between the box's centre and the body's
 * origin, which lie a fixed offset apart. SizeFromModel sets that offset, Place adds it and
 * Position takes it off again, so there is no second copy of the pose to keep in step. The answer
 * methods fill message records from this pose or from the caller's camera records. Kill listeners
 * are kept as ids and resolved when a death is told, and two free functions make and release the
 * body model that goes with the hull.
 */
#include "aircraft/vehicle_hull.h"

#include "foundation/entity_manager.h"
#include "foundation/math/matrix3.h"
#include "foundation/shared_string.h"
#include "model/mesh/advanced_mesh.h"
#include "scene/level.h"
#include "video/camera.h"

#include <algorithm>

namespace {

constexpr uint32_t kHullCategory = 0x10004;
constexpr uint32_t kHullCollide = 0x10005;

}  // namespace

qzVehicleHull::qzVehicleHull(qzEntity* owner)
    : box(std::make_unique<qzBoxGeometry>(qzVector3{1.0f, 1.0f, 1.0f})) {
    box->owner = owner;
    box->SetCategoryBits(kHullCategory);
    box->SetCollideBits(kHullCollide);
    box->flags |= qzGeometry::Active;
}

qzVehicleHull::~qzVehicleHull() = default;

void qzVehicleHull::SizeFromModel(const qzStaticMesh* mesh, const qzBox& modelBounds) {
    // The limits start inside out so that the first matching box replaces both. Two boxes reaching
    // from -1 to 1 and from 0 to 4 on x give low -1 and high 4, hence offset 1.5 and half extent
    // 2.5.
    qzVector3 low{1e8f, 1e8f, 1e8f};
    qzVector3 high{-1e8f, -1e8f, -1e8f};
    bool found = false;
    if (mesh != nullptr) {
        for (const qzSubmesh& submesh : mesh->submeshes) {
            if (!submesh.name.StartsWithNoCase(u"HULL")) {
                continue;
            }
            found = true;
            const qzVector3 a = submesh.box.Min();
            const qzVector3 b = submesh.box.Max();
            low = {std::min(low.x, a.x), std::min(low.y, a.y), std::min(low.z, a.z)};
            high = {std::max(high.x, b.x), std::max(high.y, b.y), std::max(high.z, b.z)};
        }
    }
    qzVector3 half{1.0f, 1.0f, 1.0f};
    // Changing the offset does not move the box, so Position shifts until Place is called again.
    // Size the hull before placing it.
    offset = kZeroVector3;
    if (found) {
        offset = (low + high) * 0.5f;
        half = high - offset;
    } else if (mesh != nullptr) {
        offset = modelBounds.centre;
        half = modelBounds.halfExtents;
    }
    // The physics layer takes no zero or negative size.
    half = {std::max(half.x, 0.01f), std::max(half.y, 0.01f), std::max(half.z, 0.01f)};
    box->SetHalfExtents(half);
}

void qzVehicleHull::Place(const qzVector3& position, const qzQuaternion& rotation) {
    // The box sits at its offset from the body's origin, turned with the body.
    box->SetPosition(position + Vector3Rotate(offset, Matrix3FromQuaternion(rotation)));
    box->SetQuaternion(rotation);
}

qzVector3 qzVehicleHull::Position() const {
    qzQuaternion rotation;
    box->GetQuaternion(rotation);
    // Undoes Place. The offset is turned by the box's present rotation, so the result stays right
    // after the box itself has been moved or turned.
    return box->GetPosition() - Vector3Rotate(offset, Matrix3FromQuaternion(rotation));
}

qzQuaternion qzVehicleHull::Rotation() const {
    qzQuaternion rotation;
    box->GetQuaternion(rotation);
    return rotation;
}

qzMatrix qzVehicleHull::Transform() const {
    return MatrixFromQuaternionPosition(Rotation(), box->GetPosition());
}

qzMatrix qzVehicleHull::BodyTransform() const {
    return MatrixFromQuaternionPosition(Rotation(), Position());
}

void qzVehicleHull::AnswerTarget(qzTargetMessageInfo* record, const qzVector3& localVelocity,
                                 float health, float maxHealth) const {
    const qzQuaternion rotation = Rotation();
    record->position = Position();
    record->rotation = rotation;
    record->velocity = Vector3Rotate(localVelocity, Matrix3FromQuaternion(rotation));
    record->health = health;
    record->maxHealth = maxHealth;
    // At exactly 0 health the priority stays as the asker set it.
    if (health != 0.0f) {
        record->priority = 1.0f;
    }
}

void qzVehicleHull::AnswerOrientation(qzCarPlacement* answer,
                                      const qzVector3& localVelocity) const {
    answer->position = Position();
    answer->rotation = Rotation();
    answer->velocity = Vector3Rotate(localVelocity, Matrix3FromQuaternion(answer->rotation));
}

void qzVehicleHull::AnswerCamOrientation(qzCamOrientationRequest* answer) const {
    // The body's origin is reported, not the box's centre, so the hull's offset does not shift the
    // camera.
    answer->position = Position();
    answer->attached = Rotation();
    answer->detached = answer->attached;
}

void qzVehicleHull::AnswerVisTest(qzVisTest* test) const {
    // The hull's box is tested rather than the model's, so what counts as visible follows from
    // SizeFromModel.
    qzBox bounds;
    box->GetBoundingBox(bounds);
    test->visible = test->camera != nullptr && test->camera->frustum.IntersectsBox(bounds) ? 1 : 0;
}

void qzVehicleHull::AnswerCamMode(qzCamMode (&records)[kFixedCameraCount], qzCamMode* request) {
    // The index is read from the same record that is then overwritten whole, its Mode included.
    // The asker gets a copy and cannot change the stored settings through it.
    if (request->Mode >= 0 && request->Mode < kFixedCameraCount) {
        *request = records[request->Mode];
    }
}

void qzVehicleHull::AnswerCamEdit(qzCamMode (&records)[kFixedCameraCount],
                                  qzCamEditRequest* request) {
    if (request->mode >= 0 && request->mode < kFixedCameraCount) {
        // Unlike AnswerCamMode this hands out a pointer into the caller's array: edits through it
        // change the stored record, and it is valid only as long as that array.
        request->record = &records[request->mode];
    }
}

void qzVehicleHull::DelListener(int32_t id) {
    auto found = std::find(listeners.begin(), listeners.end(), id);
    // An unknown id is ignored, and an id added twice has to be removed twice.
    if (found != listeners.end()) {
        listeners.erase(found);
    }
}

void qzVehicleHull::TellKilled(qzEntityManager* manager, int32_t attacker, int32_t victim) {
    // The list is moved out before anyone is told, so a listener that adds or removes ids while
    // handling the message does not disturb the loop. Ids added then wait for the next death.
    // Without a manager the list is emptied all the same.
    const std::vector<int32_t> told = std::move(listeners);
    listeners.clear();
    if (manager == nullptr) {
        return;
    }
    qzEntityKilledInfo kill{attacker, victim};
    for (int32_t id : told) {
        // Each id is resolved just before its message, so a listener that left the manager during
        // an earlier one's handling is skipped.
        if (qzEntity* listener = manager->GetEntity(id)) {
            SendMessageTo(listener, qzMessages::qzEntityKilled, &kill);
        }
    }
}

std::unique_ptr<qzAdvancedMesh> MakeBodyModel(qzEntity* owner, const qzSharedString& folder,
                                              qzLevelMLP* level) {
    auto model = std::make_unique<qzAdvancedMesh>(
        owner, FormatString(u"%ls\\Body.QZM", folder.CStr()), qzSharedString(u""));
    if (level != nullptr && level->sceneVariables != nullptr) {
        model->variables.SetParent(level->sceneVariables);
    }
    if (model->mesh != nullptr) {
        model->mesh->SetParent(&model->variables);
    }
    return model;
}

void ReleaseBodyModel(std::unique_ptr<qzAdvancedMesh>& model) {
    // The model leaves its manager before it is freed, or the manager would be left holding a dead
    // pointer. The pointer is null afterwards, so a second call does nothing.
    if (model != nullptr && model->GetManager() != nullptr) {
        model->GetManager()->RemoveEntity(model.get(), 1);
    }
    model.reset();
}
