// The firing rules of the driver, vehicle control, item, speed, clean and note actions with
// stand-ins for the objects they ask: who they fire as, what they mirror to clients, what a
// disabled action does, and what they answer. What they do to real cars is car_actions_test.cpp.
#include "mission_actions/car_speed_trigger.h"
#include "mission_actions/driver_actions.h"
#include "mission_actions/script_notes.h"
#include "mission_actions/vehicle_items.h"
#include "tests/mission_actions/action_fixture.h"

namespace actions_test {
namespace {

class DriverItemActionTest : public ActionTest {
protected:
    // A probe named for the log, as the one target of `action`.
    void Told(qzTrigger* action, const std::string& name) {
        action->Targets() = {Add<Probe>(name)->GetEntityId()};
    }
    // The messages mirrored to the clients, as "<target> <sender>".
    std::vector<std::string> Mirrored() const {
        std::vector<std::string> lines;
        for (const Game::Sent& sent : game.sent) {
            lines.push_back(std::to_string(sent.target) + " " + std::to_string(sent.sender));
        }
        return lines;
    }
};

TEST_F(DriverItemActionTest, EachActionFiresAsItsRuleSaysAndADisabledOneFiresNothing) {
    const int32_t sender = 0x4321;
    auto* stand = AddStand({});
    auto* controlOwn = Add<qzControlItem>();
    Told(controlOwn, "control");
    auto* controlListed = Add<qzControlItem>();
    controlListed->targetList = {stand->GetEntityId()};
    Told(controlListed, "control listed");
    auto* giveOwn = Add<qzGiveItem>();
    Told(giveOwn, "give");
    auto* giveListed = Add<qzGiveItem>();
    giveListed->targetList = {stand->GetEntityId()};
    Told(giveListed, "give listed");
    auto* note = Add<qzTextNote>();
    Told(note, "note");
    auto* clean = Add<qzScriptClean>();
    Told(clean, "clean");
    auto* human = Add<qzCreateHumanDriver>();  // no car anywhere: still fires
    Told(human, "human");
    auto* removal = Add<qzDestroyAIDriver>();  // its targets are asked, never fired
    removal->Targets() = {Add<Probe>("removal")->GetEntityId()};
    auto* speed = Add<qzPlayerCarTrigger>();  // a pulse only starts a watch
    Told(speed, "speed");

    const std::vector<qzTrigger*> all = {controlOwn, controlListed, giveOwn, giveListed, note,
                                         clean,      human,         removal, speed};
    for (qzTrigger* action : all) {
        Pulse(action, sender);
    }
    const std::string as = " pulse " + std::to_string(sender);
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         "control" + as, "control listed" + as, "give" + as,
                         "give listed pulse " + std::to_string(giveListed->GetEntityId()),
                         "note" + as, "clean pulse " + std::to_string(clean->GetEntityId()),
                         "human pulse " + std::to_string(human->GetEntityId())}));
    EXPECT_EQ(speed->watched, std::vector<int32_t>{sender});

    Log().clear();
    for (qzTrigger* action : all) {
        action->Disable();
        Pulse(action, sender);
    }
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(speed->watched, std::vector<int32_t>{sender});  // no new watch
}

TEST_F(DriverItemActionTest, OnAHostTheNoteCleanAndRemovalMirrorTheirPulsesAndTheOthersDoNot) {
    game.server = true;
    auto* note = Add<qzTextNote>();
    auto* clean = Add<qzScriptClean>();
    auto* removal = Add<qzDestroyAIDriver>();
    for (qzTrigger* action : std::vector<qzTrigger*>{
             Add<qzControlItem>(), Add<qzGiveItem>(), Add<qzCreateHumanDriver>(),
             Add<qzPlayerCarTrigger>(), note, clean, removal}) {
        Pulse(action, 9);
    }
    EXPECT_EQ(Mirrored(),
              (std::vector<std::string>{std::to_string(note->GetEntityId()) + " 9",
                                        std::to_string(clean->GetEntityId()) + " 9",
                                        std::to_string(removal->GetEntityId()) + " 9"}));
}

TEST_F(DriverItemActionTest, ItemActionStandsForItsTargetsAndALoopBackAddsNothing) {
    auto* first = AddStand({7});
    auto* second = AddStand({9, 11});
    auto* give = Add<qzGiveItem>();
    give->targetList = {first->GetEntityId(), 0x7777 /* gone */, second->GetEntityId()};
    qzGetTriggerTarget query;
    query.ids = {1};  // the asker's record is passed on, not replaced
    SendMessageTo(give, qzMessages::qzGetTriggerTarget, &query);
    EXPECT_EQ(query.ids, (std::vector<int32_t>{1, 7, 9, 11}));

    auto* other = Add<qzGiveItem>();
    other->targetList = {give->GetEntityId()};
    give->targetList = {give->GetEntityId(), other->GetEntityId(), first->GetEntityId()};
    EXPECT_EQ(TargetsOf(give), (std::vector<int32_t>{7}));
}

TEST_F(DriverItemActionTest, HumanDriverActionStandsForPlayerZero) {
    auto* human = Add<qzCreateHumanDriver>();
    EXPECT_TRUE(TargetsOf(human).empty());  // no players
    auto* stand = AddStand({});
    game.players.resize(2);
    game.players[0].entityId = stand->GetEntityId();
    game.players[1].entityId = human->GetEntityId();
    EXPECT_EQ(TargetsOf(human), std::vector<int32_t>{stand->GetEntityId()});
    game.players[0].entityId = 0x7777;  // gone
    EXPECT_TRUE(TargetsOf(human).empty());
}

TEST_F(DriverItemActionTest, NoteBetweenATriggerAndAnActionPassesTheFirstSenderOn) {
    auto* relay = Add<Relay>();
    auto* note = Add<qzTextNote>();
    auto* control = Add<qzControlItem>();
    relay->Targets() = {note->GetEntityId()};
    note->Targets() = {control->GetEntityId()};
    Told(control, "after");
    Pulse(relay, 3);
    EXPECT_EQ(Log(),
              std::vector<std::string>{"after pulse " + std::to_string(relay->GetEntityId())});
}

TEST_F(DriverItemActionTest, SpeedTriggerAcceptsTheVolumeMessagesAndWatchesNothingWithoutCars) {
    auto* speed = Add<qzPlayerCarTrigger>();
    Told(speed, "fast");
    qzVolumeReport report{};
    qzVolumeNearInfo near{1, 2};
    EXPECT_EQ(SendMessageTo(speed, qzMessages::qzVolumeEnter, &report), 1);
    EXPECT_EQ(SendMessageTo(speed, qzMessages::qzVolumeNear, &near), 1);
    EXPECT_EQ(SendMessageTo(speed, qzMessages::qzVolumeLeave, &report), 1);
    // A stand-in answers ids that are no cars; a gone sender stays watched.
    auto* stand = AddStand({AddStand({})->GetEntityId()});
    Pulse(speed, stand->GetEntityId());
    Pulse(speed, 0x7777);
    float elapsed = 0.1f;
    SendMessageTo(speed, qzMessages::qzUpdate, &elapsed);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(speed->watched, (std::vector<int32_t>{stand->GetEntityId(), 0x7777}));
}

}  // namespace
}  // namespace actions_test
