// Stand-ins for the mission action tests: an object that stands for fixed entities, and an
// entity that takes damage and kill listeners and writes down what it received.
#pragma once

#include "mission/core/trigger_payloads.h"
#include "mission/objects/id_lists.h"
#include "mission_actions/registration.h"
#include "tests/mission/object_fixture.h"
#include "world/objects/damage_messages.h"

#include <vector>

namespace actions_test {

using namespace mission_test;

// Answers `qzGetTriggerTarget` by appending its ids (as a spawner stands for its cars).
class Stand : public qzTrigger {
    QZ_CLASS_NAMED(Stand, qzTrigger, "qzTestStand",
                   QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget))
public:
    void OnGetTriggerTarget(qzGetTriggerTarget* record) {
        record->ids.insert(record->ids.end(), ids.begin(), ids.end());
    }
    std::vector<int32_t> ids;
};

// An entity that can be hurt and killed: it keeps the damage records it was sent and its
// listeners, and stands for itself.
class Victim : public qzEntity {
    QZ_CLASS_NAMED(Victim, qzEntity, "qzTestVictim", QZ_ON(qzMessages::qzDamageMessage, OnDamage),
                   QZ_ON(qzMessages::qzAddEntityListener, OnAddListener),
                   QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget))
public:
    void OnDamage(qzDamageMessageInfo* damage) {
        hits.push_back(*damage);
        damage->absorbed = 1;  // must not reach the next receiver
    }
    void OnAddListener(int32_t* id) { listeners.push_back(*id); }
    void OnGetTriggerTarget(qzGetTriggerTarget* record) { record->ids.push_back(GetEntityId()); }

    // Tells every listener of its death, as a car does.
    void Die(int32_t killer) {
        qzEntityKilledInfo kill{killer, GetEntityId()};
        for (int32_t id : listeners) {
            if (qzEntity* listener = GetManager()->GetEntity(id)) {
                SendMessageTo(listener, qzMessages::qzEntityKilled, &kill);
            }
        }
    }

    std::vector<qzDamageMessageInfo> hits;
    std::vector<int32_t> listeners;
};

class ActionTest : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        RegisterMissionActions();
    }

    Stand* AddStand(std::vector<int32_t> ids) {
        Stand* stand = Add<Stand>();
        stand->ids = std::move(ids);
        return stand;
    }
    Victim* AddVictim() {
        auto* victim = new Victim;
        manager->AddEntity(victim);
        return victim;
    }
};

}  // namespace actions_test
