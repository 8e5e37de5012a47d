// `qzEntityDetector`: a sphere sensor that a volume trigger (volume_trigger.h) creates. It is
// fixed in the world, or carried by an anchor entity in whose frame its position is taken. The
// sphere is a geometry of the level's physics world that the physics step never moves or tests
// (it is disabled there, and its sensor category tells the cars' contact rules to ignore it);
// each update tests it against the collision geometry of every entity it watches, and on every
// change of the result tells the volume trigger `qzVolumeEnter` or `qzVolumeLeave` with
// {anchor id, entity id}. Every watched entity starts untested, so the first update reports an
// enter for each one that touches the sphere and a leave for each one that does not.
//
// When the anchor no longer answers "qzOrientation", an auto-destroying detector deletes itself
// and any other one drops its anchor and stays where it was; a watched entity that no longer
// answers `qzGetGeometry` is dropped from the list (without a leave report). A game reset ends
// every detector. It answers "qzOrientation" (the sphere's position), `qzGetGeometry` (the
// sphere) and `qzTargetMessage` (the sphere and its position, health 1) as a target would.
// Without a physics world (a level that has none) the sphere stands alone and is tested
// directly. Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/vector3.h"
#include "mission/core/trigger_payloads.h"
#include "model/physics/geometry.h"
#include "scene/frame_messages.h"
#include "scene/level.h"
#include "vehicles/car/car_messages.h"
#include "world/objects/damage_messages.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzEntityDetector : public qzEntity {
    QZ_CLASS(qzEntityDetector, qzEntity, QZ_ON(qzMessages::qzOrientationQuery, OnOrientation),
             QZ_ON(qzMessages::qzTargetMessage, OnTargetMessage),
             QZ_ON(qzMessages::qzGetGeometry, OnGetGeometry), QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzGameReset, OnGameReset))
public:
    // The sensor bits of the sphere's geometry: yielding and active, category 16.
    static constexpr uint32_t kSphereFlags = qzGeometry::Yielding | qzGeometry::Active;
    static constexpr uint32_t kSphereCategory = 16;

    // The sphere joins the physics world of `owner` (when it has one).
    qzEntityDetector(qzLevelMLP* owner, int32_t anchor, const qzVector3& position, float radius,
                     uint8_t autoDestroy, const std::vector<int32_t>& watched);
    ~qzEntityDetector() override;

    void OnOrientation(qzCarPlacement* placement);
    void OnTargetMessage(qzTargetMessageInfo* info);
    void OnGetGeometry(qzGeometry** geometry) { *geometry = sphere_.get(); }
    void OnUpdate(float* elapsed);
    // A restarted game restarts its mission, whose volumes make their detectors anew.
    void OnGameReset(int32_t*) { DestroyViaEntity(); }
    // One test of every watched entity; the update runs it.
    void Detect();

    int32_t reportTo = 0;
    int32_t GetAnchor() const { return anchor_; }
    qzVector3 GetCentre() const;
    size_t WatchedCount() const { return watched_.size(); }
    qzSphereGeometry* Sphere() const { return sphere_.get(); }

private:
    struct Watched {
        int32_t id;
        int32_t state;  // -1 untested, 0 outside, 1 inside
    };

    std::unique_ptr<qzSphereGeometry> sphere_;
    qzVector3 offset_;
    int32_t anchor_;
    uint8_t autoDestroy_;
    std::vector<Watched> watched_;
};
