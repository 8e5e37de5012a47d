#include "editor/graph/edit_classes.h"

#include "foundation/math/quaternion.h"

#include <numbers>

qzEditVolumeTrigger::qzEditVolumeTrigger() {
    BindLinkList(enterTargets, kLinkNormal);
    BindLinkList(leaveTargets, kLinkNormal);
    BindLinkList(subjects, kLinkSubject);
    BindLinkList(anchors, kLinkTarget);
}

void qzEditVolumeTrigger::OnTriggerSendOrientation(qzTriggerPlacement* placement) {
    position = placement->position;
}

void qzEditCreateSound::OnTriggerSendOrientation(qzTriggerPlacement* placement) {
    offset = placement->position;
}

void qzEditTriggerTarget::OnTriggerSendOrientation(qzTriggerPlacement* placement) {
    position = placement->position;
    rotation = placement->orientation;
}

void qzEditShowModel::OnTriggerSendOrientation(qzTriggerPlacement* placement) {
    position = placement->position;
    rotation = placement->orientation;
}

void qzEditSpawnBoss::OnTriggerSendOrientation(qzTriggerPlacement* placement) {
    position = placement->position;
    rotation = placement->orientation;
}

void qzEditCreatePed::OnTriggerSendOrientation(qzTriggerPlacement* placement) {
    position = placement->position;
    // The Hamilton product q x r with r a half turn about the up axis: the spawn faces back
    // along the camera's view (QuaternionMultiply(a, b) is b x a).
    const qzQuaternion halfTurn =
        QuaternionFromAxisAngle(qzVector3{0.0f, 1.0f, 0.0f}, std::numbers::pi_v<float>);
    rotation = QuaternionMultiply(halfTurn, placement->orientation);
}
