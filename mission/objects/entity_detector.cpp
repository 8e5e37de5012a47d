#include "mission/objects/entity_detector.h"

#include "foundation/entity_manager.h"
#include "model/physics/geometry.h"

#include <algorithm>

qzEntityDetector::qzEntityDetector(qzLevelMLP* owner, int32_t anchor, const qzVector3& position,
                                   float radius, uint8_t autoDestroy,
                                   const std::vector<int32_t>& watched)
    : anchor_(anchor),
      position_(position),
      centre_(position),
      radius_(radius),
      autoDestroy_(autoDestroy) {
    watched_.reserve(watched.size());
    for (int32_t id : watched) {
        watched_.push_back({id, false});
    }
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
            centre_ = placement.position + RotateByQuaternion(placement.rotation, position_);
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
    const float radiusSquared = radius_ * radius_;
    for (size_t i = 0; i < watched_.size();) {
        qzEntity* entity = manager->GetEntity(watched_[i].id);
        qzGeometry* geometry = nullptr;
        if (entity == nullptr || SendMessageTo(entity, qzMessages::qzGetGeometry, &geometry) == 0 ||
            geometry == nullptr) {
            watched_.erase(watched_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        qzBox box;
        geometry->GetBoundingBox(box);
        const qzVector3 low = box.Min();
        const qzVector3 high = box.Max();
        const float dx = centre_.x - std::clamp(centre_.x, low.x, high.x);
        const float dy = centre_.y - std::clamp(centre_.y, low.y, high.y);
        const float dz = centre_.z - std::clamp(centre_.z, low.z, high.z);
        const bool inside = dx * dx + dy * dy + dz * dz <= radiusSquared;
        if (inside != watched_[i].inside) {
            watched_[i].inside = inside;
            qzVolumeReport report{anchor_, watched_[i].id};
            DispatchToId(manager, reportTo,
                         inside ? qzMessages::qzVolumeEnter.Id() : qzMessages::qzVolumeLeave.Id(),
                         &report, sizeof(report));
        }
        ++i;
    }
    manager->LeaveBusy();
}
