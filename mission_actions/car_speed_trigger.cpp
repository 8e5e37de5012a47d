/*
 * Keeps a list of pulse senders and polls it on each update until one of them answers with a fast
 * enough car. OnTrigger only adds to the list; OnUpdate does the measuring, firing and removal.
 */
#include "mission_actions/car_speed_trigger.h"

#include "foundation/entity_manager.h"
#include "foundation/math/vector3.h"
#include "vehicles/car/car.h"

void qzPlayerCarTrigger::Save(qzSerializeSave* writer) {
    writer->WriteRect(GetBoxRect());
    writer->WriteFloat(speed);
    qzTrigger::Save(writer);
}

void qzPlayerCarTrigger::Load(qzSerializeLoad* reader) {
    SetBoxRect(reader->ReadRect());
    // Older files hold no speed here; reading one would shift the base's part, so speed keeps its
    // current value.
    if (reader->GetDataVersion() >= 50) {
        speed = reader->ReadFloat();
    }
    qzTrigger::Load(reader);
}

void qzPlayerCarTrigger::OnTrigger(int32_t* sender) {
    if (IsEnabledFlag()) {
        watched.push_back(*sender);
    }
}

void qzPlayerCarTrigger::OnUpdate(float*) {
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return;
    }
    // A speed of 150 gives a threshold of about 416.67 velocity units.
    const float threshold = speed * kSpeedScale;
    for (size_t i = 0; i < watched.size(); ++i) {
        qzGetTriggerTarget query;
        QueryTriggerTargets(manager, watched[i], &query, GetEntityId());
        for (int32_t id : query.ids) {
            qzEntity* entity = manager->GetEntity(id);
            if (entity == nullptr || entity->GetTypeId() != qzCar::kTypeId) {
                continue;
            }
            if (Vector3Length(static_cast<qzCar*>(entity)->GetLinearVel()) > threshold) {
                FireTargets(0);
                // The sender that moves into this place is examined in the next update.
                watched.erase(watched.begin() + static_cast<std::ptrdiff_t>(i));
                // Needed after the erase: index i no longer names the sender whose answer is being
                // walked.
                break;
            }
        }
    }
}
