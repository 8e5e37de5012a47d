/*
 * Builds detectors on a pulse and passes their reports on to target lists. OnTriggerMessage
 * resolves subjects and anchors into entity ids and calls CreateDetector; the detectors report
 * back to this object's id, where OnVolumeEnter and OnVolumeLeave hand over to Relay. The
 * `detectors` list holds ids, not pointers, so entries may outlive their entities until
 * OnGetTriggerTarget prunes them.
 */
#include "mission/objects/volume_trigger.h"

#include "foundation/entity_manager.h"
#include "foundation/math/colour.h"
#include "mission/objects/entity_detector.h"
#include "mission/objects/id_lists.h"
#include "video/video.h"

#include <cmath>
#include <numbers>

namespace {

// One circle in each coordinate plane, made of 24 chords of 15 degrees; i = 6 gives 90 degrees.
void DrawSphere(qzVideo* video, const qzVector3& centre, float radius) {
    constexpr int kSegments = 24;
    const qzColour colour{0.3f, 0.8f, 1.0f, 1.0f};
    for (int axis = 0; axis < 3; ++axis) {
        auto point = [&](int i) {
            const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) /
                                static_cast<float>(kSegments);
            const float a = std::cos(angle) * radius;
            const float b = std::sin(angle) * radius;
            return axis == 0   ? centre + qzVector3(a, b, 0.0f)
                   : axis == 1 ? centre + qzVector3(a, 0.0f, b)
                               : centre + qzVector3(0.0f, a, b);
        };
        for (int i = 0; i < kSegments; ++i) {
            // The last chord ends at point(24), a full turn, which closes the circle.
            video->DrawLine(point(i), point(i + 1), colour);
        }
    }
}

}  // namespace

void qzVolumeTrigger::OnTriggerDestroy() {
    DestroyViaEntity();
}

// Anchor 0 means a detector that is not carried. Without a manager nothing is created.
void qzVolumeTrigger::CreateDetector(int32_t anchor, const std::vector<int32_t>& watched) {
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return;
    }
    auto* detector = new qzEntityDetector(owner, anchor, position, radius, autoDestroy, watched);
    // Set before the detector enters the manager, so it is never registered without a receiver.
    detector->reportTo = GetEntityId();
    detectors.push_back(AddEntityUnderFreshId(manager, detector));
}

void qzVolumeTrigger::OnTriggerMessage(int32_t* sender) {
    qzEntityManager* manager = GetManager();
    std::vector<int32_t> watched;
    // With subjects {7, 9} those two are asked; with none, the sender alone.
    const std::vector<int32_t> asked = subjects.empty() ? std::vector<int32_t>{*sender} : subjects;
    for (int32_t subject : asked) {
        qzGetTriggerTarget query;
        if (QueryTriggerTargets(manager, subject, &query, GetEntityId()) != 0) {
            // Ids are appended as they come, so an entity named by two subjects is listed twice.
            watched.insert(watched.end(), query.ids.begin(), query.ids.end());
        }
    }
    if (anchors.empty()) {
        CreateDetector(0, watched);
        return;
    }
    // Copied so that a change to `anchors` during the queries cannot upset the loop.
    const std::vector<int32_t> anchorObjects = anchors;
    for (int32_t anchorObject : anchorObjects) {
        qzGetTriggerTarget query;
        // An anchor without entities is skipped and does not fall back to a fixed detector.
        if (QueryTriggerTargets(manager, anchorObject, &query, GetEntityId()) != 0 &&
            !query.ids.empty()) {
            CreateDetector(query.ids.back(), watched);
        }
    }
}

void qzVolumeTrigger::OnGetTriggerTarget(qzGetTriggerTarget* record) {
    qzEntityManager* manager = GetManager();
    // With no manager the list empties, as no id can be looked up.
    std::erase_if(detectors, [manager](int32_t id) {
        return manager == nullptr || manager->GetEntity(id) == nullptr;
    });
    record->ids = detectors;
}

void qzVolumeTrigger::OnTriggerOrientation(qzTriggerOrientation* record) {
    record->position = position;
}

void qzVolumeTrigger::OnTriggerRender(qzTriggerRenderRequest*) {
    qzVideo* video = EngineVideo();
    if (video == nullptr) {
        return;
    }
    if (anchors.empty()) {
        DrawSphere(video, position, radius);
        return;
    }
    for (int32_t anchorObject : anchors) {
        qzEntity* entity =
            GetManager() != nullptr ? GetManager()->GetEntity(anchorObject) : nullptr;
        qzTriggerOrientation placement;
        if (entity != nullptr &&
            SendMessageTo(entity, qzMessages::qzTriggerOrientation, &placement) != 0) {
            // With an anchor, `position` is an offset in the anchor's frame, so it turns with it.
            DrawSphere(video, placement.position + RotateByQuaternion(placement.rotation, position),
                       radius);
        }
    }
}

void qzVolumeTrigger::Relay(const std::vector<int32_t>& targets, int32_t messageId,
                            qzVolumeReport* report) {
    const std::vector<int32_t> copy = targets;
    for (int32_t id : copy) {
        // A fresh copy for each target, so changes one receiver makes do not reach the next.
        qzVolumeReport payload = *report;
        DispatchToId(GetManager(), id, messageId, &payload, sizeof(payload));
    }
}

void qzVolumeTrigger::OnVolumeEnter(qzVolumeReport* report) {
    Relay(enterTargets, qzMessages::qzVolumeEnter.Id(), report);
}

void qzVolumeTrigger::OnVolumeLeave(qzVolumeReport* report) {
    Relay(leaveTargets, qzMessages::qzVolumeLeave.Id(), report);
}

void qzVolumeTrigger::Save(qzSerializeSave* writer) {
    writer->WriteInt32(volumeType);
    writer->WriteVec3(position);
    writer->WriteFloat(radius);
    writer->WriteByte(autoDestroy);
    writer->WriteRect(boxRect);
    SaveIdList(writer, enterTargets);
    SaveIdList(writer, leaveTargets);
    SaveIdList(writer, subjects);
    SaveIdList(writer, anchors);
}

void qzVolumeTrigger::Load(qzSerializeLoad* reader) {
    // The owner comes from the reader, not the record; CreateDetector passes it on. The reads
    // below must keep the order of Save.
    owner = reader->GetOwner();
    volumeType = reader->ReadInt32();
    position = reader->ReadVec3();
    radius = reader->ReadFloat();
    autoDestroy = reader->ReadByte();
    boxRect = reader->ReadRect();
    enterTargets = LoadIdList(reader);
    leaveTargets = LoadIdList(reader);
    subjects = LoadIdList(reader);
    anchors = LoadIdList(reader);
}
