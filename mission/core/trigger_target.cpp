/*
 * Answers placement and targeting questions for a point that may ride on another entity. The
 * anchor is looked up and asked again for each answer, so the point follows it and falls back to
 * the stored values when the anchor is gone or silent. A pulse goes on under the received sender's
 * id.
 */
#include "mission/core/trigger_target.h"

#include "foundation/entity_manager.h"
#include "video/video.h"

void qzTriggerTarget::Save(qzSerializeSave* writer) {
    writer->WriteVec3(position);
    writer->WriteQuaternion(rotation);
    writer->WriteReference(anchor);
    qzTrigger::Save(writer);
}

void qzTriggerTarget::Load(qzSerializeLoad* reader) {
    position = reader->ReadVec3();
    // Older records hold no rotation; reading one would shift the anchor and the base fields after
    // it.
    rotation = reader->GetDataVersion() >= 15 ? reader->ReadQuaternion() : qzQuaternion();
    reader->ReadReference(anchor);
    qzTrigger::Load(reader);
}

void qzTriggerTarget::OnTriggerMessage(int32_t* sender) {
    if (IsEnabledFlag()) {
        FireTargetsAs(*sender, 0);
    }
}

void qzTriggerTarget::OnGetTriggerTarget(qzGetTriggerTarget* record) {
    record->ids.push_back(GetEntityId());
}

void qzTriggerTarget::OnTriggerOrientation(qzTriggerOrientation* record) {
    record->position = position;
    record->rotation = rotation;
}

bool qzTriggerTarget::AnchorPlacement(qzCarPlacement& placement) {
    if (anchor == 0) {
        return false;
    }
    return SendOrientation(GetManager(), anchor, &placement, GetEntityId()) != 0;
}

// The stored placement is written first and stays when there is no anchor answer; the velocity is
// then left as the caller set it. With an anchor at (100, 0, 0) a quarter turn about Y, a stored
// (0, 0, 1) becomes (101, 0, 0).
void qzTriggerTarget::OnOrientation(qzCarPlacement* record) {
    record->position = position;
    record->rotation = rotation;
    qzCarPlacement anchorPlacement = *record;
    if (AnchorPlacement(anchorPlacement)) {
        record->position =
            anchorPlacement.position + RotateByQuaternion(anchorPlacement.rotation, position);
        record->rotation = QuaternionMultiply(rotation, anchorPlacement.rotation);
        record->velocity = anchorPlacement.velocity;
    }
}

void qzTriggerTarget::OnTargetMessage(qzTargetMessageInfo* record) {
    qzEntity* anchorEntity =
        anchor != 0 && GetManager() != nullptr ? GetManager()->GetEntity(anchor) : nullptr;
    // The anchor fills the caller's own record, so record->rotation below is the anchor's. The
    // fields set after the branch then replace the anchor's geometry, health and priority with the
    // point's.
    if (anchorEntity != nullptr &&
        SendMessageTo(anchorEntity, qzMessages::qzTargetMessage, record)) {
        record->position = record->position + RotateByQuaternion(record->rotation, position);
    } else {
        record->position = position;
    }
    record->geometry = nullptr;
    record->health = 1.0f;
    record->maxHealth = 0.0f;
    record->priority = 1.0f;
}

void qzTriggerTarget::OnTriggerRender(qzTriggerRenderRequest*) {
    qzVideo* video = EngineVideo();
    if (video == nullptr) {
        return;
    }
    qzVector3 marker = position;
    qzTriggerOrientation carried;
    qzEntity* anchorEntity =
        anchor != 0 && GetManager() != nullptr ? GetManager()->GetEntity(anchor) : nullptr;
    // An anchor that gives no answer leaves the marker at the stored position.
    if (anchorEntity != nullptr &&
        SendMessageTo(anchorEntity, qzMessages::qzTriggerOrientation, &carried)) {
        marker = carried.position + RotateByQuaternion(carried.rotation, position);
    }
    const qzColour white{1.0f, 1.0f, 1.0f, 1.0f};
    video->DrawLine(marker, marker + qzVector3(0.0f, 10.0f, 0.0f), white);
    const qzVector3 axisZ = RotateByQuaternion(rotation, {0.0f, 0.0f, 1.0f});
    video->DrawLine(marker, marker + qzVector3(axisZ.x * 10.0f, axisZ.y * 10.0f, axisZ.z * 10.0f),
                    white);
}
