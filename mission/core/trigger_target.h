// `qzTriggerTarget`: a point and a direction in the world that weapons, AI, HUD arrows and other
// mission objects can aim at. The point is fixed in the world, or carried by an anchor entity in
// whose frame the stored position and rotation are taken (the stored rotation acts first, then
// the anchor's).
//
// It answers `qzGetTriggerTarget` with its own id, `qzTriggerOrientation` with its stored
// placement (unchanged by the anchor), "qzOrientation" and `qzTargetMessage` with its world
// placement, and passes a pulse on to its targets on behalf of the sender it received. When
// mission objects are shown it draws two white lines of length 10 from its marker point: one
// straight up, one along its rotation's Z axis.
//
// Record: position, rotation (from data version 15; older files: identity), the anchor as an
// object reference, then the base fields. Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"

class qzTriggerTarget : public qzTrigger {
    QZ_CLASS(qzTriggerTarget, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzTriggerOrientation, OnTriggerOrientation),
             QZ_ON(qzMessages::qzTriggerRender, OnTriggerRender),
             QZ_ON(qzMessages::qzOrientationQuery, OnOrientation),
             QZ_ON(qzMessages::qzTargetMessage, OnTargetMessage),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerMessage(int32_t* sender);
    void OnGetTriggerTarget(qzGetTriggerTarget* record);
    void OnTriggerOrientation(qzTriggerOrientation* record);
    void OnTriggerRender(qzTriggerRenderRequest* request);
    void OnOrientation(qzCarPlacement* record);
    void OnTargetMessage(qzTargetMessageInfo* record);

    qzVector3 position;
    qzQuaternion rotation;
    int32_t anchor = 0;

private:
    // The world placement when the anchor answers "qzOrientation"; false otherwise.
    bool AnchorPlacement(qzCarPlacement& placement);
};
