// `qzEntityDetector`: a sphere sensor that a volume trigger (volume_trigger.h) creates. It is
// fixed in the world, or carried by an anchor entity in whose frame its position is taken; each
// update it tests its sphere against the collision geometry of every entity it watches and, on
// every change of the result, tells the volume trigger `qzVolumeEnter` or `qzVolumeLeave` with
// {anchor id, entity id}.
//
// This is the mission folder's own detector until the effects subsystem brings its physical
// sensor: the test is the sphere against the bounding box of the entity's geometry
// (`qzGetGeometry`), which is exact enough for trigger zones and cheap for many volumes and
// cars. When the anchor no longer answers "qzOrientation", an auto-destroying detector deletes
// itself and any other one drops its anchor and stays where it was; a watched entity that no
// longer answers `qzGetGeometry` is dropped from the list (without a leave report). A game
// reset ends every detector.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/vector3.h"
#include "mission/core/trigger_payloads.h"
#include "scene/frame_messages.h"
#include "scene/level.h"

#include <cstdint>
#include <vector>

class qzEntityDetector : public qzEntity {
    QZ_CLASS(qzEntityDetector, qzEntity, QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzGameReset, OnGameReset))
public:
    // The level is the physical sensor's; this detector needs only the entity manager.
    qzEntityDetector(qzLevelMLP* owner, int32_t anchor, const qzVector3& position, float radius,
                     uint8_t autoDestroy, const std::vector<int32_t>& watched);

    void OnUpdate(float* elapsed);
    // A restarted game restarts its mission, whose volumes make their detectors anew.
    void OnGameReset(int32_t*) { DestroyViaEntity(); }
    // One test of every watched entity; the update runs it.
    void Detect();

    int32_t reportTo = 0;
    int32_t GetAnchor() const { return anchor_; }
    const qzVector3& GetCentre() const { return centre_; }
    size_t WatchedCount() const { return watched_.size(); }

private:
    struct Watched {
        int32_t id;
        bool inside;
    };

    int32_t anchor_;
    qzVector3 position_;
    qzVector3 centre_;
    float radius_;
    uint8_t autoDestroy_;
    std::vector<Watched> watched_;
};
