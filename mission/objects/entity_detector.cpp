/*
 * Keeps a sphere at its anchor, tests it against a list of entities once per update and tells
 * `reportTo` whenever one goes in or out. The constructor builds the sphere disabled and puts it
 * in the level's physics world when there is one. `OnUpdate` runs `Detect`, which first places the
 * sphere and then walks the list. The state kept for each entity between updates is what limits
 * the messages to changes.
 */
#include "mission/objects/entity_detector.h"

#include "foundation/entity_manager.h"

#include <algorithm>

qzEntityDetector::qzEntityDetector(qzLevelMLP* owner, int32_t anchor, const qzVector3& position,
                                   float radius, uint8_t autoDestroy,
                                   const std::vector<int32_t>& watched)
    : sphere_(std::make_unique<qzSphereGeometry>(radius)),
      offset_(position),
      anchor_(anchor),
      autoDestroy_(autoDestroy) {
    watched_.reserve(watched.size());
    for (int32_t id : watched) {
        watched_.push_back({id, -1});
    }
    // Without an anchor this is the final place; with one, `Detect` treats the same vector as an
    // offset in the anchor's frame and moves the sphere before its first test.
    sphere_->SetPosition(position);
    sphere_->flags |= kSphereFlags;
    sphere_->SetCategoryBits(kSphereCategory);
    sphere_->SetCollideBits(~0u);
    // Tested only when asked: the step's collision pass leaves it alone.
    sphere_->Disable();
    if (owner != nullptr && owner->physicsWorld != nullptr) {
        sphere_->AddToWorld(owner->physicsWorld);
    }
}

qzEntityDetector::~qzEntityDetector() {
    // The sphere must leave the world before `sphere_` frees it.
    if (sphere_ && sphere_->GetWorld() != nullptr) {
        sphere_->RemoveFromWorld(sphere_->GetWorld());
    }
}

qzVector3 qzEntityDetector::GetCentre() const {
    return sphere_->GetPosition();
}

void qzEntityDetector::OnOrientation(qzCarPlacement* placement) {
    placement->position = GetCentre();
}

void qzEntityDetector::OnTargetMessage(qzTargetMessageInfo* info) {
    info->geometry = sphere_.get();
    info->position = GetCentre();
    info->health = 1.0f;
    info->maxHealth = 0.0f;
}

void qzEntityDetector::OnUpdate(float*) {
    Detect();
}

void qzEntityDetector::Detect() {
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return;
    }
    if (anchor_ != 0) {
        qzCarPlacement placement;
        if (SendOrientation(manager, anchor_, &placement, GetEntityId()) != 0) {
            sphere_->SetPosition(placement.position +
                                 RotateByQuaternion(placement.rotation, offset_));
        } else if (autoDestroy_ != 0) {
            DestroyViaEntity();
            return;
        } else {
            anchor_ = 0;
        }
    }
    RegisterTriggerPayloadNames();
    // A report's handler may destroy this detector: its deletion waits until the loop ends.
    manager->EnterBusy();
    for (size_t i = 0; i < watched_.size();) {
        qzEntity* entity = manager->GetEntity(watched_[i].id);
        qzGeometry* geometry = nullptr;
        if (entity == nullptr || SendMessageTo(entity, qzMessages::qzGetGeometry, &geometry) == 0 ||
            geometry == nullptr) {
            // The next entry slides into slot i, so the index stays put; advancing here would skip
            // one.
            watched_.erase(watched_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const int32_t inside = sphere_->CollideWith(geometry) ? 1 : 0;
        // The initial -1 equals neither 0 nor 1, so the first test reports either way; after that,
        // results of 1, 1, 0 send only one leave.
        if (inside != watched_[i].state) {
            watched_[i].state = inside;
            qzVolumeReport report{anchor_, watched_[i].id};
            DispatchToId(manager, reportTo,
                         inside ? qzMessages::qzVolumeEnter.Id() : qzMessages::qzVolumeLeave.Id(),
                         &report, sizeof(report));
        }
        ++i;
    }
    manager->LeaveBusy();
}
