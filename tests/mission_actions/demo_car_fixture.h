// Mission actions on real demo cars on the demo track: every mission class registered, the
// mission log emptied around each test, and helpers that add a mission object to the level and
// pulse it as a trigger would.
#pragma once

#include "mission/core/trigger_messages.h"
#include "mission_actions/registration.h"
#include "tests/mission_actions/action_fixture.h"
#include "tests/vehicles/demo_track_fixture.h"

class DemoCarActionsTest : public DemoTrackCarTest {
protected:
    void SetUp() override {
        DemoTrackCarTest::SetUp();
        level.entityManager = context.manager;
        RegisterMissionActions();
        mission_test::Log().clear();
    }
    void TearDown() override {
        mission_test::Log().clear();
        DemoTrackCarTest::TearDown();
    }

    template <class Class>
    Class* Add() {
        auto* object = new Class;
        object->SetOwner(&level);
        context.manager->AddEntity(object);
        return object;
    }
    static void Pulse(qzEntity* object, int32_t sender) {
        SendMessageTo(object, qzMessages::qzTriggerMessage, &sender);
    }
};
