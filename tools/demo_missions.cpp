#include "tools/demo_missions.h"

#include "foundation/entity_manager.h"
#include "foundation/memory_stream.h"
#include "mission/core/serialize_save.h"
#include "mission/core/start_trigger.h"
#include "mission/core/trigger_target.h"
#include "mission/objects/building_trigger.h"
#include "mission/objects/checkpoint.h"
#include "mission/objects/entity_triggers.h"
#include "mission/objects/logic_triggers.h"
#include "mission/objects/network_actions.h"
#include "mission/objects/race_end.h"
#include "mission/objects/reset_trigger.h"
#include "mission/objects/script_parameter.h"
#include "mission/objects/spawning_actions.h"
#include "mission/objects/time_trigger.h"
#include "mission/objects/volume_events.h"
#include "mission/objects/volume_trigger.h"
#include "tools/demo_worlds.h"

namespace {

class Manager final : public qzEntityManager {
public:
    Manager() { SetNextId(3); }
    int32_t NewId() override { return TakeNextId(); }
};

}  // namespace

std::vector<uint8_t> StartTriggerMission(const char16_t* world, const char16_t* loadingMenu) {
    auto* manager = new Manager;
    auto* trigger = new qzStartTrigger;
    if (world != nullptr) {
        trigger->worldFile = world;
    }
    if (loadingMenu != nullptr) {
        trigger->loadingMenu = loadingMenu;
    }
    const int32_t id = manager->AddEntity(trigger);
    qzMemoryOutputStream out;
    qzSerializeSave writer;
    writer.SetEntityManager(manager);
    writer.SetDataVersion(qzStartTrigger::kDataVersion);
    const bool written = writer.WriteDumpTo(out, {id});
    manager->Release();
    return written ? out.TakeBytes() : std::vector<uint8_t>{};
}

std::vector<uint8_t> DemoRaceMission() {
    auto* manager = new Manager;
    auto add = [manager](auto* object) {
        manager->AddEntity(object);
        return object;
    };
    auto* start = add(new qzStartTrigger);
    start->worldFile = u"Maps\\Demo.QZW";
    start->loadingMenu = u"Menu\\Loading.qzMenu";

    // The start gate: three seconds after the start the start zone and its lap line open.
    auto* gate = add(new qzTimeTrigger);
    gate->duration = 3.0f;
    auto* open = add(new qzEnableTrigger);
    // The start zone around the line: each watched car that crosses it is told to the lap line
    // (entering) and collected (leaving).
    auto* zone = add(new qzVolumeTrigger);
    zone->position = DemoTrackPoint(0.0f).position;
    zone->radius = 60.0f;
    auto* lapLine = add(new qzEnterEvent);
    lapLine->Disable();
    auto* leaving = add(new qzLeaveEvent);
    auto* laps = add(new qzCountTrigger);
    laps->limit = 3;
    laps->op = qzCountTrigger::kLess;
    auto* lapDone = add(new qzDummyTrigger);
    auto* seen = add(new qzEntityCache);

    start->Targets() = {gate->GetEntityId()};
    gate->Targets() = {open->GetEntityId(), zone->GetEntityId()};
    open->Targets() = {lapLine->GetEntityId()};
    zone->enterTargets = {lapLine->GetEntityId()};
    zone->leaveTargets = {leaving->GetEntityId()};
    lapLine->Targets() = {laps->GetEntityId()};
    laps->Targets() = {lapDone->GetEntityId()};
    leaving->Targets() = {seen->GetEntityId()};

    qzMemoryOutputStream out;
    qzSerializeSave writer;
    writer.SetEntityManager(manager);
    writer.SetDataVersion(kNewestDataVersion);
    const bool written = writer.WriteDumpTo(out, {start->GetEntityId()});
    manager->Release();
    return written ? out.TakeBytes() : std::vector<uint8_t>{};
}

std::vector<uint8_t> BenchMission() {
    return StartTriggerMission(u"Maps\\Bench.QZW", u"Menu\\Loading.qzMenu");
}

std::vector<uint8_t> NightAtmosphereMission() {
    return StartTriggerMission(nullptr, nullptr);
}

std::vector<uint8_t> MissionObjectsSampleMission() {
    auto* manager = new Manager;
    auto add = [manager](auto* object) {
        manager->AddEntity(object);
        return object;
    };
    auto* start = add(new qzStartTrigger);
    start->worldFile = u"Maps\\Demo.QZW";
    // Every class hangs off a script parameter, which passes no pulse on: the script loads them
    // all and fires none.
    auto* catalogue = add(new qzScriptParameter);
    catalogue->name = u"Catalogue";
    start->Targets() = {catalogue->GetEntityId()};

    auto* place = add(new qzTriggerTarget);
    place->position = DemoTrackPoint(0.0f).position;
    auto* count = add(new qzCountTrigger);
    count->limit = 3;
    auto* random = add(new qzRandomTrigger);
    auto* timer = add(new qzTimeTrigger);
    timer->duration = 90.0f;
    auto* parameter = add(new qzScriptParameter);
    parameter->name = u"Laps";
    auto* enter = add(new qzEnterEvent);
    auto* leave = add(new qzLeaveEvent);
    auto* zone = add(new qzVolumeTrigger);
    zone->position = place->position;
    zone->enterTargets = {enter->GetEntityId()};
    zone->leaveTargets = {leave->GetEntityId()};
    auto* cache = add(new qzEntityCache);
    auto* createCar = add(new qzMPCreateCar);
    createCar->startPoints = {place->GetEntityId()};
    auto* action = add(new qzMPAction);
    action->source = cache->GetEntityId();
    auto* building = add(new qzBuildingTrigger);
    building->namePrefix = u"Gantry";
    auto* chopper = add(new qzCreateChopper);
    chopper->data.typeName = u"Hawk";
    chopper->data.position = place->position;
    auto* ship = add(new qzCreateShip);
    auto* airplane = add(new qzCreateAirplane);
    auto* character = add(new qzCreateCharacter);
    auto* damage = add(new qzDamageTrigger);
    auto* respawn = add(new qzRespawnEntity);
    respawn->targetLinks = {cache->GetEntityId()};
    respawn->subjectLinks = {place->GetEntityId()};
    auto* remove = add(new qzRemoveEntity);
    remove->subjectLinks = {cache->GetEntityId()};
    auto* hide = add(new qzHideEntity);
    hide->targetLinks = {building->GetEntityId()};
    random->Targets() = {count->GetEntityId(), timer->GetEntityId()};

    catalogue->Targets() = {place->GetEntityId(),
                            count->GetEntityId(),
                            random->GetEntityId(),
                            add(new qzDummyTrigger)->GetEntityId(),
                            add(new qzDelayTrigger)->GetEntityId(),
                            add(new qzEnableTrigger)->GetEntityId(),
                            add(new qzDisableTrigger)->GetEntityId(),
                            timer->GetEntityId(),
                            parameter->GetEntityId(),
                            zone->GetEntityId(),
                            cache->GetEntityId(),
                            createCar->GetEntityId(),
                            action->GetEntityId(),
                            building->GetEntityId(),
                            chopper->GetEntityId(),
                            ship->GetEntityId(),
                            airplane->GetEntityId(),
                            character->GetEntityId(),
                            damage->GetEntityId(),
                            respawn->GetEntityId(),
                            remove->GetEntityId(),
                            hide->GetEntityId(),
                            add(new qzCheckpoint)->GetEntityId(),
                            add(new qzRushEndGame)->GetEntityId(),
                            add(new qzResetTrigger)->GetEntityId()};

    qzMemoryOutputStream out;
    qzSerializeSave writer;
    writer.SetEntityManager(manager);
    writer.SetDataVersion(kNewestDataVersion);
    const bool written = writer.WriteDumpTo(out, {start->GetEntityId()});
    manager->Release();
    return written ? out.TakeBytes() : std::vector<uint8_t>{};
}

const qzDemoMission* DemoMissions(int32_t& count) {
    static const qzDemoMission kMissions[] = {
        {"Scripts/Demo.qzScript", &DemoRaceMission},
        {"Scripts/Bench.qzScript", &BenchMission},
        {"Scripts/Atmosphere/Night.qzScript", &NightAtmosphereMission},
        {"Scripts/MissionObjects.qzScript", &MissionObjectsSampleMission},
    };
    count = static_cast<int32_t>(sizeof(kMissions) / sizeof(kMissions[0]));
    return kMissions;
}
