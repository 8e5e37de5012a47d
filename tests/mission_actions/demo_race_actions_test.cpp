// The demo race's pedestrian change and marker: the onlookers wave at the player's car once the
// cars are released, and a marker floats over the leading computer car.
#include "mission_actions/modify_ped.h"
#include "mission_actions/show_model.h"
#include "pedestrians/ped_spawner.h"
#include "race/rules/finish.h"
#include "tests/mission_actions/action_fixture.h"
#include "tools/demo_missions.h"
#include "traffic/spawn_traffic.h"

namespace actions_test {
namespace {

// Reads the whole demo race through registered creators, gathers its handlers and picks out by
// runtime type the one pedestrian change, which lists three spawners, and the one marker with its
// single target.
TEST_F(ActionTest, TheDemoRaceWavesItsOnlookersAtThePlayerAndMarksTheLeadingRival) {
    // These registrations come before the read, so that the mission's records find creators for
    // their classes.
    RegisterTraffic();
    RegisterPedestrians();
    RegisterRaceRules();
    auto* race = new Manager;
    bool whole = false;
    ReadWithFactory(race, DemoRaceMission(), &game, &whole);
    EXPECT_TRUE(whole);
    std::vector<qzEntity*> all;
    race->CollectHandlers(all, 0);
    std::vector<qzModifyPed*> waves;
    std::vector<qzShowModel*> markers;
    for (qzEntity* entity : all) {
        if (auto* wave = dynamic_cast<qzModifyPed*>(entity)) {
            waves.push_back(wave);
        }
        if (auto* marker = dynamic_cast<qzShowModel*>(entity)) {
            markers.push_back(marker);
        }
    }
    // An assert here, since the lines below index waves[0] and would read past the end of an empty
    // list.
    ASSERT_EQ(waves.size(), 1u);
    EXPECT_EQ(waves[0]->animationName.View(), u"Wave.QZA");
    EXPECT_EQ(waves[0]->setAnimation, 1);
    ASSERT_EQ(waves[0]->targetList.size(), 3u);
    for (int32_t id : waves[0]->targetList) {
        // The cast of a null pointer gives null, so an id that names no entity fails here just
        // like one that names another class.
        EXPECT_NE(dynamic_cast<qzCreatePed*>(race->GetEntity(id)), nullptr);
    }
    EXPECT_NE(race->GetEntity(waves[0]->target), nullptr);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0]->model.View(), u"Models\\Marker.QZM");
    ASSERT_EQ(markers[0]->targets.size(), 1u);
    EXPECT_NE(race->GetEntity(markers[0]->targets[0]), nullptr);
    race->Release();
}

}  // namespace
}  // namespace actions_test
