#include "tools/demo_missions.h"

#include "foundation/entity_manager.h"
#include "foundation/memory_stream.h"
#include "mission/actions/car_spawner.h"
#include "mission/core/serialize_save.h"
#include "mission/core/start_trigger.h"
#include "mission/core/trigger_target.h"
#include "mission/objects/building_trigger.h"
#include "mission/objects/checkpoint.h"
#include "mission/objects/create_ai_driver.h"
#include "mission/objects/create_camera.h"
#include "mission/objects/create_hud.h"
#include "mission/objects/entity_triggers.h"
#include "mission/objects/key_trigger.h"
#include "mission/objects/load_sky.h"
#include "mission/objects/logic_triggers.h"
#include "mission/objects/network_actions.h"
#include "mission/objects/race_end.h"
#include "mission/objects/reset_trigger.h"
#include "mission/objects/rush_create_player.h"
#include "mission/objects/rush_start.h"
#include "mission/objects/script_link.h"
#include "mission/objects/script_parameter.h"
#include "mission/objects/script_sync.h"
#include "mission/objects/spawning_actions.h"
#include "mission/objects/time_trigger.h"
#include "mission/objects/volume_events.h"
#include "mission/objects/volume_trigger.h"
#include "mission_actions/boss_spawn.h"
#include "mission_actions/car_speed_trigger.h"
#include "mission_actions/compare_trigger.h"
#include "mission_actions/create_ai.h"
#include "mission_actions/create_sound.h"
#include "mission_actions/driver_actions.h"
#include "mission_actions/end_game.h"
#include "mission_actions/entity_killed_event.h"
#include "mission_actions/hud_link.h"
#include "mission_actions/hurt_entity.h"
#include "mission_actions/modify_ped.h"
#include "mission_actions/play_music.h"
#include "mission_actions/screen_image.h"
#include "mission_actions/script_notes.h"
#include "mission_actions/show_model.h"
#include "mission_actions/text_message.h"
#include "mission_actions/time_scalar.h"
#include "mission_actions/vehicle_items.h"
#include "pedestrians/ped_spawner.h"
#include "race/camera/entity_camera.h"
#include "race/rules/finish.h"
#include "tools/demo_environment.h"
#include "tools/demo_race_lighting.h"
#include "tools/demo_race_rules.h"
#include "tools/demo_worlds.h"
#include "traffic/spawn_traffic.h"

#include <cmath>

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

namespace {

// The demo race while it is written: its objects in a scratch manager, and the start trigger
// whose targets fire in order when the level starts. Each group of objects has its function.
struct DemoRace {
    Manager* manager = new Manager;
    qzStartTrigger* start = nullptr;

    template <class Class>
    Class* Add(Class* object) {
        manager->AddEntity(object);
        return object;
    }
};

// The players: one race player creation a slot ("Player 1" the human, 2 to 4 the computer
// cars), each firing the car spawner of its grid place. Returns the creators' ids, in slot
// order; `spawners` gets the car spawners', in the same order.
std::vector<int32_t> AddDemoRacePlayers(DemoRace& race, std::vector<int32_t>& spawners) {
    // The quicker cars further up the grid, so that none catches the car ahead at the start.
    static const char16_t* const kCarTypes[] = {u"Runner", u"Runner", u"Hauler", u"Hauler"};
    std::vector<int32_t> creators;
    for (int slot = 0; slot < 4; ++slot) {
        const TrackPoint grid = DemoGridPoint(slot);
        auto* spawner = race.Add(new qzCreateCar);
        spawner->carTypeName = kCarTypes[slot];
        spawner->lights = 1;  // headlights on: the lamps' glows and beams show
        spawner->position = grid.position;
        // A car's forward is -z: turn it about the vertical to face along the road.
        spawner->rotation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f},
                                                    std::atan2(-grid.forward.x, -grid.forward.z));
        auto* creator = race.Add(new qzRushCreatePlayer);
        creator->name = FormatString(u"Player %d", slot + 1);
        creator->Targets() = {spawner->GetEntityId()};
        creators.push_back(creator->GetEntityId());
        spawners.push_back(spawner->GetEntityId());
    }
    return creators;
}

// The start gate: three seconds after the start the start zone and its lap line open. The start
// zone around the line tells each watched car that crosses it to the lap line (entering) and
// collects it (leaving). Returns the gate's id.
int32_t AddDemoRaceStartGate(DemoRace& race) {
    auto* gate = race.Add(new qzTimeTrigger);
    gate->duration = 3.0f;
    auto* open = race.Add(new qzEnableTrigger);
    auto* zone = race.Add(new qzVolumeTrigger);
    zone->position = DemoTrackPoint(0.0f).position;
    zone->radius = 60.0f;
    auto* lapLine = race.Add(new qzEnterEvent);
    lapLine->Disable();
    auto* leaving = race.Add(new qzLeaveEvent);
    auto* laps = race.Add(new qzCountTrigger);
    laps->limit = 3;
    laps->op = qzCountTrigger::kLess;
    auto* lapDone = race.Add(new qzDummyTrigger);
    auto* seen = race.Add(new qzEntityCache);

    gate->Targets() = {open->GetEntityId(), zone->GetEntityId()};
    open->Targets() = {lapLine->GetEntityId()};
    zone->enterTargets = {lapLine->GetEntityId()};
    zone->leaveTargets = {leaving->GetEntityId()};
    lapLine->Targets() = {laps->GetEntityId()};
    laps->Targets() = {lapDone->GetEntityId()};
    leaving->Targets() = {seen->GetEntityId()};
    return gate->GetEntityId();
}

// The hazard: a patch of road a little past the start line, right across the track, that hurts
// every car driving into it (forced damage of 200 a time: a Runner, 500 strong, is wrecked on
// its third pass, a Hauler holds out one pass longer); the player is told on the HUD when their
// car is hit. The computer cars are watched from their spawn, and every car from its first pass:
// a wreck shows "CAR WRECKED" for three seconds. Wrecked cars drive on. Returns the hazard's id,
// which the race start arms once the cars are released.
int32_t AddDemoRaceHazard(DemoRace& race, const std::vector<int32_t>& spawners) {
    const TrackPoint spot = DemoTrackPoint(700.0f);
    auto* zone = race.Add(new qzVolumeTrigger);
    zone->position = spot.position;
    zone->radius = 150.0f;
    zone->subjects = spawners;
    auto* entered = race.Add(new qzEnterEvent);
    zone->enterTargets = {entered->GetEntityId()};

    auto* wrecked = race.Add(new qzEntityKilledEvent);
    auto* wreckedMessage = race.Add(new qzCreateHUD);
    wreckedMessage->menuFile = u"Menu\\Wrecked.qzMenu";
    wreckedMessage->activeTime = 3.0f;
    wreckedMessage->removeTime = 0.5f;
    wrecked->Targets() = {wreckedMessage->GetEntityId()};
    for (size_t slot = 1; slot < spawners.size(); ++slot) {
        static_cast<qzTrigger*>(race.manager->GetEntity(spawners[slot]))
            ->Targets()
            .push_back(wrecked->GetEntityId());
    }

    auto* hurt = race.Add(new qzHurtEntity);
    hurt->kind = kDamageKindHit;
    hurt->amount = 200.0f;
    auto* isPlayer = race.Add(new qzCompareTrigger);
    isPlayer->targetList = {entered->GetEntityId()};
    isPlayer->subjectList = {spawners.front()};
    auto* hitMessage = race.Add(new qzCreateHUD);
    hitMessage->menuFile = u"Menu\\Hazard.qzMenu";
    hitMessage->activeTime = 2.0f;
    hitMessage->removeTime = 0.5f;
    isPlayer->Targets() = {hitMessage->GetEntityId()};
    hurt->Targets() = {isPlayer->GetEntityId()};
    // The watch first, so that the blow that wrecks a car is seen.
    entered->Targets() = {wrecked->GetEntityId(), hurt->GetEntityId()};
    return zone->GetEntityId();
}

// The race start: the countdown on the head-up display, and the race start, which gives every
// player's car its driver, counts three seconds down and then releases the cars and fires the
// targets. Returns the ids the start trigger fires: the display, then the race start.
std::vector<int32_t> AddDemoRaceCountdown(DemoRace& race, const std::vector<int32_t>& players,
                                          const std::vector<int32_t>& afterRelease) {
    auto* countdown = race.Add(new qzCreateHUD);
    countdown->menuFile = u"Menu\\Countdown.qzMenu";
    countdown->activeTime = qzRushStart::kCountdown + 1.0f;  // "GO!" for a second
    countdown->removeTime = 0.5f;
    auto* start = race.Add(new qzRushStart);
    start->subjects = players;
    start->Targets() = afterRelease;
    return {countdown->GetEntityId(), start->GetEntityId()};
}

// The start fly-by: a scripted camera swooping down from high behind the grid and over the
// infield to just behind it, then the countdown. Any key skips it: the key trigger armed half a
// second into the fly-by stops the camera (a reset) and goes on at once; a fly-by that ends first
// disarms the key trigger. Returns the ids the start trigger fires: the camera, then the timer
// that arms the key.
std::vector<int32_t> AddDemoRaceFlyBy(DemoRace& race, const std::vector<int32_t>& afterwards) {
    const TrackPoint grid = DemoGridPoint(0);
    const qzVector3 up{0.0f, 1.0f, 0.0f};
    auto* camera = race.Add(new qzCreateCamera);
    camera->startPosition =
        grid.position - grid.forward * 2200.0f + grid.inside * 400.0f + up * 900.0f;
    camera->startRotation =
        LookOrientation(grid.position + grid.forward * 300.0f - camera->startPosition);
    // Where the race's camera looks from before the countdown: behind the grid, along the road.
    camera->endPosition = grid.position - grid.forward * 300.0f + up * 120.0f;
    camera->endRotation = LookOrientation(grid.forward * 900.0f - up * 120.0f);
    camera->startFov = 3.1415927f * (1.0f / 180.0f) * 55.0f;
    camera->positionBlend = camera->rotationBlend = camera->fovBlend = kDemoFlyByTime;
    for (int channel = 0; channel < 3; ++channel) {
        camera->smoothStart[channel] = 1;
        camera->smoothEnd[channel] = 1;
    }
    auto* skip = race.Add(new qzKeyTrigger);
    skip->keyName = u"Any";
    // Armed a moment after the start, so that the key that started the race does not skip it.
    auto* arm = race.Add(new qzTimeTrigger);
    arm->duration = 0.5f;
    arm->Targets() = {skip->GetEntityId()};
    auto* go = race.Add(new qzDummyTrigger);
    go->Targets() = afterwards;
    auto* stopCamera = race.Add(new qzResetTrigger);
    stopCamera->Targets() = {camera->GetEntityId()};
    auto* disarmSkip = race.Add(new qzResetTrigger);
    disarmSkip->Targets() = {skip->GetEntityId()};
    camera->Targets() = {disarmSkip->GetEntityId(), go->GetEntityId()};
    skip->Targets() = {stopCamera->GetEntityId(), go->GetEntityId()};
    return {camera->GetEntityId(), arm->GetEntityId()};
}

// The race's sounds and music: the music from the "Music" folders, quiet under the engines, and
// the horn as the countdown releases the cars. Returns the music's id (fired at the start) and
// the horn's (fired at the release).
std::pair<int32_t, int32_t> AddDemoRaceSounds(DemoRace& race) {
    auto* music = race.Add(new qzPlayMusic);
    music->volume = 0.5f;
    auto* horn = race.Add(new qzCreateSound);
    horn->name = u"Horn.wav";
    return {music->GetEntityId(), horn->GetEntityId()};
}

// Slow motion as the player's car crosses the line at the end of its last lap: a start zone of
// its own watches the player's car alone (the car of the first grid place, whose spawner stands
// for it), opened with the start gate once the cars have left the line; its third entry is the
// finish. The game slows to 0.3 over 0.3 s, holds for 1.5 s and speeds up again. Returns the id
// the start gate opens.
int32_t AddDemoFinishSlowMotion(DemoRace& race, int32_t playerSpawner, int32_t laps) {
    auto* zone = race.Add(new qzVolumeTrigger);
    zone->position = DemoTrackPoint(0.0f).position;
    zone->radius = 60.0f;
    zone->subjects = {playerSpawner};
    auto* line = race.Add(new qzEnterEvent);
    auto* last = race.Add(new qzCountTrigger);
    last->limit = laps - 1;
    last->op = qzCountTrigger::kEqual;
    auto* slow = race.Add(new qzTimeScalar);
    slow->scalar = 0.3f;
    slow->fadeIn = 0.3f;
    slow->wait = 1.5f;
    slow->fadeOut = 0.5f;
    zone->enterTargets = {line->GetEntityId()};
    line->Targets() = {last->GetEntityId()};
    last->Targets() = {slow->GetEntityId()};
    return zone->GetEntityId();
}

// Ambient traffic on the demo track's traffic lanes, both ways round: a handful of cars of the
// demo types kept on the road out of the players' sight, and the cars parked at the world's
// "PARKED" markers. It starts with the race, so that no car is on the road at the grid before.
int32_t AddDemoTraffic(DemoRace& race) {
    auto* traffic = race.Add(new qzSpawnTraffic);
    traffic->count = 4;
    return traffic->GetEntityId();
}

// The level opens out of black: the screen is black at the start and clears over 1.2 s, while
// the fly-by begins. Returns the id the start trigger fires.
int32_t AddDemoOpeningFade(DemoRace& race) {
    auto* fade = race.Add(new qzScreenImage);
    fade->colour[0] = fade->colour[1] = fade->colour[2] = 0.0f;
    fade->fadeIn = 0.0f;
    fade->wait = 0.3f;
    fade->fadeOut = 1.2f;
    return fade->GetEntityId();
}

// The computer cars as yellow blips on the HUD's minimap, over their red racer dots: a map link
// to their spawners, each of which stands for the car it made. Returns the id the start fires.
int32_t AddDemoRivalBlips(DemoRace& race, const std::vector<int32_t>& rivalSpawners) {
    auto* blips = race.Add(new qzHUDLink);
    blips->mode = qzHUDLink::kModeMap;
    blips->colour[0] = 1.0f;
    blips->colour[1] = 0.85f;
    blips->colour[2] = 0.1f;
    blips->targetList = rivalSpawners;
    return blips->GetEntityId();
}

int32_t AddDemoSky(DemoRace& race) {
    auto* sky = race.Add(new qzLoadSky);
    sky->skyName = kDemoSkyName;
    sky->rainTexture = u"Rain.QZT";
    sky->density = 6000.0f;
    sky->fallMagnitude = 900.0f;
    sky->windMagnitude = 150.0f;
    return sky->GetEntityId();
}

// Onlookers on the grass outside the main straight, just past the start line, facing the road:
// three walkers who stand and turn to follow the car they watch while they can see it (the
// first two the player's, the third the first rival's). Returns the ids the start trigger
// fires, after the players' cars exist.
std::vector<int32_t> AddDemoPedestrians(DemoRace& race, const std::vector<int32_t>& spawners) {
    std::vector<int32_t> ids;
    const float along[] = {100.0f, 200.0f, 300.0f};
    for (int i = 0; i < 3; ++i) {
        const TrackPoint p = DemoTrackPoint(along[i]);
        auto* ped = race.Add(new qzCreatePed);
        ped->typeName = u"Walker";
        // 23 m out from the centre line, on the grass just past the kerb (one unit below the
        // road).
        ped->position = p.position - p.inside * 230.0f + qzVector3{0.0f, -1.0f, 0.0f};
        // Facing the road: forward (+z of the figure) towards the inside.
        ped->rotation =
            QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, std::atan2(p.inside.x, p.inside.z));
        ped->targetObject = spawners[i < 2 ? 0 : 1];
        ids.push_back(ped->GetEntityId());
    }
    return ids;
}

// When the countdown releases the cars the onlookers wave and all watch the player's car: a
// pedestrian change over their spawners, playing the walker's "Wave" and naming the player's car
// spawner as their target. Returns the id the race start fires.
int32_t AddDemoOnlookersWave(DemoRace& race, const std::vector<int32_t>& onlookers,
                             int32_t playerSpawner) {
    auto* wave = race.Add(new qzModifyPed);
    wave->setAnimation = 1;
    wave->animationName = u"Wave.QZA";
    wave->target = playerSpawner;
    wave->targetList = onlookers;
    return wave->GetEntityId();
}

// A yellow marker floating over the leading computer car (the rival at the front of the grid)
// for the whole race: the car to beat. Returns the id the start trigger fires.
int32_t AddDemoRivalMarker(DemoRace& race, int32_t rivalSpawner) {
    auto* marker = race.Add(new qzShowModel);
    marker->model = u"Models\\Marker.QZM";
    marker->position = {0.0f, 40.0f, 0.0f};
    marker->targets = {rivalSpawner};
    return marker->GetEntityId();
}

// Gives every object a box in the mission editor's graph: rows of six in creation order, each
// box the size of a node with two description lines.
void LayOutEditorBoxes(qzEntityManager* manager) {
    int32_t index = 0;
    for (int32_t id = 3; id < manager->NextId(); ++id) {
        qzEntity* entity = manager->GetEntity(id);
        if (!entity) {
            continue;
        }
        const int32_t left = 100 + (index % 6) * 200;
        const int32_t top = 100 + (index / 6) * 100;
        const qzIntRect box{left, top, left + 150, top + 53};
        if (auto* trigger = dynamic_cast<qzTrigger*>(entity)) {
            trigger->SetBoxRect(box);
        } else if (auto* volume = dynamic_cast<qzVolumeTrigger*>(entity)) {
            volume->boxRect = box;
        }
        ++index;
    }
}

std::vector<uint8_t> WriteDemoRace(DemoRace& race) {
    LayOutEditorBoxes(race.manager);
    qzMemoryOutputStream out;
    qzSerializeSave writer;
    writer.SetEntityManager(race.manager);
    writer.SetDataVersion(kNewestDataVersion);
    const bool written = writer.WriteDumpTo(out, {race.start->GetEntityId()});
    race.manager->Release();
    return written ? out.TakeBytes() : std::vector<uint8_t>{};
}

}  // namespace

std::vector<uint8_t> DemoRaceMission() {
    DemoRace race;
    race.start = race.Add(new qzStartTrigger);
    race.start->worldFile = u"Maps\\Demo.QZW";
    race.start->loadingMenu = u"Menu\\Loading.qzMenu";
    // The cars first, so that they stand on the grid before anything watches them; the start
    // gate opens once the countdown has released them.
    std::vector<int32_t> spawners;
    const std::vector<int32_t> players = AddDemoRacePlayers(race, spawners);
    // The laps: the finish races the spawners' cars over three laps. Each new car is sent to the
    // first checkpoint by its spawner. The countdown's start resets the finish, whose race clock
    // starts at -3 and so passes 0 with "GO!".
    const qzDemoRaceRules rules = AddDemoRaceRules(race.manager, spawners, 3);
    for (int32_t id : spawners) {
        static_cast<qzTrigger*>(race.manager->GetEntity(id))
            ->Targets()
            .push_back(rules.checkpoints.front());
    }
    // Won or lost, the race ends in a glow over the results (drawn while "PostFX" is set).
    auto* finish = static_cast<qzFinish*>(race.manager->GetEntity(rules.finish));
    const int32_t glow = AddDemoFinishGlow(race.manager);
    finish->Targets().push_back(glow);
    finish->lossList.push_back(glow);
    std::vector<int32_t> targets = AddDemoRaceLighting(race.manager);
    targets.insert(targets.end(), players.begin(), players.end());
    const auto [music, horn] = AddDemoRaceSounds(race);
    targets.push_back(music);
    const int32_t gate = AddDemoRaceStartGate(race);
    static_cast<qzTrigger*>(race.manager->GetEntity(gate))
        ->Targets()
        .push_back(AddDemoFinishSlowMotion(race, spawners.front(), 3));
    std::vector<int32_t> countdown = AddDemoRaceCountdown(
        race, players, {gate, rules.checkpoints.front(), AddDemoRaceHazard(race, spawners), horn});
    countdown.push_back(rules.reset);
    for (int32_t id : AddDemoRaceFlyBy(race, countdown)) {
        targets.push_back(id);
    }
    // The sky first: the afternoon sky set, with its rain ready for the "Rain" variable.
    targets.insert(targets.begin(), AddDemoSky(race));
    race.start->Targets() = targets;
    // Added last, so that the ids of the objects above stay as they were. The traffic hangs
    // off the release through a clean and a note, as the editor shows them.
    auto* clean = race.Add(new qzScriptClean);
    auto* note = race.Add(new qzTextNote);
    note->text = u"Ambient traffic joins once the countdown releases the cars";
    clean->Targets() = {note->GetEntityId()};
    note->Targets() = {AddDemoTraffic(race)};
    static_cast<qzTrigger*>(race.manager->GetEntity(countdown[1]))
        ->Targets()
        .push_back(clean->GetEntityId());
    race.start->Targets().push_back(AddDemoOpeningFade(race));
    race.start->Targets().push_back(
        AddDemoRivalBlips(race, std::vector<int32_t>(spawners.begin() + 1, spawners.end())));
    const std::vector<int32_t> onlookers = AddDemoPedestrians(race, spawners);
    for (int32_t id : onlookers) {
        race.start->Targets().push_back(id);
    }
    static_cast<qzTrigger*>(race.manager->GetEntity(countdown[1]))
        ->Targets()
        .push_back(AddDemoOnlookersWave(race, onlookers, spawners.front()));
    race.start->Targets().push_back(AddDemoRivalMarker(race, spawners[1]));
    return WriteDemoRace(race);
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
    chopper->data.typeName = u"Gunship";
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
    auto* carSpawner = add(new qzCreateCar);
    carSpawner->carTypeName = u"Runner";
    carSpawner->position = place->position;
    auto* racePlayer = add(new qzRushCreatePlayer);
    racePlayer->Targets() = {carSpawner->GetEntityId()};
    auto* raceStart = add(new qzRushStart);
    raceStart->subjects = {racePlayer->GetEntityId()};
    auto* hud = add(new qzCreateHUD);
    hud->menuFile = u"Menu\\Countdown.qzMenu";
    auto* sync = add(new qzScriptSync);
    sync->time = 2.0f;
    auto* link = add(new qzScriptLink);
    link->scriptName = u"Demo";
    auto* key = add(new qzKeyTrigger);
    key->keyName = u"Any";
    auto* shot = add(new qzCreateCamera);
    shot->target = place->GetEntityId();
    shot->endPosition = place->position;
    random->Targets() = {count->GetEntityId(), timer->GetEntityId()};

    catalogue->Targets() = {place->GetEntityId(),
                            count->GetEntityId(),
                            random->GetEntityId(),
                            add(new qzDummyTrigger)->GetEntityId(),
                            add(new qzLoadSky)->GetEntityId(),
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
                            carSpawner->GetEntityId(),
                            racePlayer->GetEntityId(),
                            raceStart->GetEntityId(),
                            hud->GetEntityId(),
                            sync->GetEntityId(),
                            link->GetEntityId(),
                            key->GetEntityId(),
                            shot->GetEntityId(),
                            add(new qzCheckpoint)->GetEntityId(),
                            add(new qzRushEndGame)->GetEntityId(),
                            add(new qzResetTrigger)->GetEntityId(),
                            add(new qzCreateAIDriver)->GetEntityId()};
    for (int32_t id : LightingMissionSamples(manager)) {
        catalogue->Targets().push_back(id);
    }

    qzMemoryOutputStream out;
    qzSerializeSave writer;
    writer.SetEntityManager(manager);
    writer.SetDataVersion(kNewestDataVersion);
    const bool written = writer.WriteDumpTo(out, {start->GetEntityId()});
    manager->Release();
    return written ? out.TakeBytes() : std::vector<uint8_t>{};
}

std::vector<uint8_t> ChaseMission() {
    DemoRace race;
    race.start = race.Add(new qzStartTrigger);
    race.start->worldFile = u"Maps\\Demo.QZW";
    race.start->loadingMenu = u"Menu\\Loading.qzMenu";
    auto spawner = [&race](const char16_t* type, const TrackPoint& place) {
        auto* car = race.Add(new qzCreateCar);
        car->carTypeName = type;
        car->position = place.position;
        car->rotation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f},
                                                std::atan2(-place.forward.x, -place.forward.z));
        return car;
    };
    // The player's coupe at the front of the grid; the hunter 80 m further back.
    auto* playerCar = spawner(u"Runner", DemoGridPoint(0));
    auto* player = race.Add(new qzRushCreatePlayer);
    player->name = u"Player 1";
    player->Targets() = {playerCar->GetEntityId()};
    auto* hunterCar = spawner(u"Hauler", DemoTrackPoint(-920.0f));
    hunterCar->driver = u"Driver";  // the demo's character type at the pickup's wheel
    auto* hunt = race.Add(new qzCreateAIDriver);
    hunt->targetList = {hunterCar->GetEntityId()};
    hunt->subjectList = {playerCar->GetEntityId()};
    hunt->maxVelocity = 600.0f;
    hunt->maxAcceleration = 0.9f;
    hunt->lightsOn = 1;
    // Driving faster than 80 km/h the first time says "TOO FAST!" on the HUD and sends the
    // pickup after the player with its boost: the player's spawner starts the watch.
    auto* tooFast = race.Add(new qzPlayerCarTrigger);
    tooFast->speed = 80.0f;
    auto* warning = race.Add(new qzCreateHUD);
    warning->menuFile = u"Menu\\TooFast.qzMenu";
    warning->activeTime = 2.0f;
    warning->removeTime = 0.5f;
    auto* chaseBoost = race.Add(new qzControlItem);
    chaseBoost->targetList = {hunterCar->GetEntityId()};
    chaseBoost->control = qzControlItem::kBoost;
    chaseBoost->state = qzControlItem::kStart;
    tooFast->Targets() = {warning->GetEntityId(), chaseBoost->GetEntityId()};
    playerCar->Targets() = {tooFast->GetEntityId()};
    // A coupe ahead on the road, driven as road-following traffic from the release.
    auto* trafficCar = spawner(u"Runner", DemoTrackPoint(900.0f));
    auto* traffic = race.Add(new qzCreateAIDriver);
    traffic->targetList = {trafficCar->GetEntityId()};
    traffic->followPath = 1;
    // The hunt ends after a minute and a half: the pickup loses its driver and stays put.
    auto* huntTime = race.Add(new qzTimeTrigger);
    huntTime->duration = 90.0f;
    auto* endHunt = race.Add(new qzDestroyAIDriver);
    endHunt->keepCar = 1;
    endHunt->Targets() = {hunt->GetEntityId()};
    huntTime->Targets() = {endHunt->GetEntityId()};
    std::vector<int32_t> targets = AddDemoRaceLighting(race.manager);
    targets.insert(targets.begin(), AddDemoSky(race));
    targets.push_back(player->GetEntityId());
    targets.push_back(hunterCar->GetEntityId());
    targets.push_back(trafficCar->GetEntityId());
    for (int32_t id : AddDemoRaceCountdown(
             race, {player->GetEntityId()},
             {hunt->GetEntityId(), traffic->GetEntityId(), huntTime->GetEntityId()})) {
        targets.push_back(id);
    }
    // An orange arrow at the top right of the view points the way to the hunter.
    auto* arrow = race.Add(new qzHUDLink);
    arrow->mode = qzHUDLink::kModeArrow;
    arrow->targetList = {hunterCar->GetEntityId()};
    targets.push_back(arrow->GetEntityId());
    // Three seconds in, a boulder drops onto the front edge of the grandstand's roof, 35 m
    // ahead of the grid: the edge throws it towards the track, and it rolls off the roof,
    // across the road and on into the field, crushing whatever it meets.
    auto* boulderTime = race.Add(new qzTimeTrigger);
    boulderTime->duration = 3.0f;
    auto* boulder = race.Add(new qzSpawnBoss);
    boulder->kind = u"Rock";
    boulder->position = {100.0f, 650.0f, -1545.0f};
    boulderTime->Targets() = {boulder->GetEntityId()};
    targets.push_back(boulderTime->GetEntityId());
    // A gunship hovers 15 m over the grass in front of the grandstand, 55 m ahead of the grid,
    // broadside to the road: a target for the weapons, and it explodes when shot down.
    auto* gunship = race.Add(new qzCreateChopper);
    gunship->data.typeName = u"Gunship";
    gunship->data.health = 300.0f;
    gunship->data.maxHealth = 300.0f;
    gunship->data.position = {-60.0f, 150.0f, -1470.0f};
    gunship->data.rotation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 3.14159265f);
    targets.push_back(gunship->GetEntityId());
    // A bomber crosses the sky from the start: 80 m up, 120 m ahead of the start line, flying
    // along the road (the demo type "Planes\Bomber", tools/demo_planes.h).
    const TrackPoint skyline = DemoTrackPoint(2400.0f);
    auto* bomber = race.Add(new qzCreateAirplane);
    bomber->data.typeName = u"Bomber";
    bomber->data.health = 400.0f;
    bomber->data.maxHealth = 400.0f;
    bomber->data.position = skyline.position + qzVector3{0.0f, 80.0f * 20.0f, 0.0f};
    bomber->data.rotation = QuaternionFromAxisAngle(
        {0.0f, 1.0f, 0.0f}, std::atan2(-skyline.forward.x, -skyline.forward.z));
    targets.push_back(bomber->GetEntityId());
    // Its AI turns it round onto the player's coupe for bombing runs.
    AddVehicleAI(race.manager, bomber->GetEntityId(), {playerCar->GetEntityId()});
    // A harbour launch on the pond inside the loop (the demo type "Ships\Launch"), afloat at the
    // water's height with its bow along the pond's length. Its AI steers it toward the player's
    // coupe when it has the coupe in sight (from the water it seldom has: the line of sight ends
    // at the foot of the car, which the ground by the road hides), else toward the bomber
    // overhead; its probe ray turns it away from the bank.
    auto* launch = race.Add(new qzCreateShip);
    launch->data.typeName = u"Launch";
    launch->data.health = 200.0f;
    launch->data.maxHealth = 200.0f;
    launch->data.position = kDemoPondCentre;
    launch->data.rotation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, -3.14159265f / 2.0f);
    targets.push_back(launch->GetEntityId());
    AddVehicleAI(race.manager, launch->GetEntityId(),
                 {playerCar->GetEntityId(), bomber->GetEntityId()});
    race.start->Targets() = targets;
    return WriteDemoRace(race);
}

int32_t AddVehicleAI(qzEntityManager* manager, int32_t vehicleSpawner,
                     const std::vector<int32_t>& quarry) {
    auto* ai = new qzCreateAI;
    ai->targetList = {vehicleSpawner};
    ai->subjectList = quarry;
    ai->shoot = 1;
    const int32_t id = manager->AddEntity(ai);
    if (auto* spawner = dynamic_cast<qzTrigger*>(manager->GetEntity(vehicleSpawner))) {
        spawner->Targets().push_back(id);
    }
    return id;
}

std::vector<uint8_t> FinaleMission() {
    DemoRace race;
    race.start = race.Add(new qzStartTrigger);
    race.start->worldFile = u"Maps\\Demo.QZW";
    race.start->loadingMenu = u"Menu\\Loading.qzMenu";
    const TrackPoint grid = DemoGridPoint(0);
    auto* car = race.Add(new qzCreateCar);
    car->carTypeName = u"Runner";
    car->position = grid.position;
    car->rotation =
        QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, std::atan2(-grid.forward.x, -grid.forward.z));
    auto* player = race.Add(new qzRushCreatePlayer);
    player->name = u"Player 1";
    player->Targets() = {car->GetEntityId()};
    const auto [music, horn] = AddDemoRaceSounds(race);
    // The crowd cheers from the release until the end, looped, from the grandstand by the line.
    auto* crowd = race.Add(new qzCreateSound);
    crowd->name = u"Ambient\\Crowd.WAV";
    crowd->looped = 1;
    crowd->spatial = 1;
    crowd->offset = DemoTrackPoint(0.0f).position;
    crowd->minDistance = 200.0f;
    crowd->maxDistance = 4000.0f;
    auto* hush = race.Add(new qzDestroySound);
    hush->Targets() = {crowd->GetEntityId()};
    // The end: twenty seconds after the release, the bars and the closing text are set, the
    // crowd is stopped and the end-game menu holds the game.
    auto* timer = race.Add(new qzTimeTrigger);
    timer->duration = 20.0f;
    auto* bars = race.Add(new qzCutSceneBars);
    auto* text = race.Add(new qzCreateTextMessage);
    text->iconName = u"Flag";
    auto* end = race.Add(new qzEndGame);
    end->success = 1;
    end->menu = u"Menu\\Mission_End.qzMenu";
    timer->Targets() = {bars->GetEntityId(), hush->GetEntityId()};
    bars->Targets() = {text->GetEntityId()};
    text->Targets() = {end->GetEntityId()};
    std::vector<int32_t> targets = AddDemoRaceLighting(race.manager);
    targets.insert(targets.begin(), AddDemoSky(race));
    targets.push_back(player->GetEntityId());
    targets.push_back(music);
    for (int32_t id : AddDemoRaceCountdown(race, {player->GetEntityId()},
                                           {horn, crowd->GetEntityId(), timer->GetEntityId()})) {
        targets.push_back(id);
    }
    race.start->Targets() = targets;
    return WriteDemoRace(race);
}

std::vector<uint8_t> WalkMission() {
    DemoRace race;
    race.start = race.Add(new qzStartTrigger);
    race.start->worldFile = u"Maps\\Demo.QZW";
    race.start->loadingMenu = u"Menu\\Loading.qzMenu";
    // The driver on foot on the grass inside the main straight, facing across the road to the
    // grandstand (its model's face is -z), dropped from a metre up onto the ground. Its walk and
    // run carry it by their root motion; at scale 0.85 it stands 1.8 m tall.
    auto* figure = race.Add(new qzCreateCharacter);
    figure->data.typeName = u"Driver";
    figure->data.health = 150.0f;
    figure->data.maxHealth = 150.0f;
    figure->data.position = kDemoWalkStart;
    figure->data.scale = 0.85f;
    figure->data.allowOffsets = 1;
    // The player takes the figure that the spawner made: the keys and the mouse reach it, and
    // the player's camera follows it.
    auto* player = race.Add(new qzCreateHumanDriver);
    player->targetList = {figure->GetEntityId()};
    figure->Targets() = {player->GetEntityId()};
    std::vector<int32_t> targets = AddDemoRaceLighting(race.manager);
    targets.insert(targets.begin(), AddDemoSky(race));
    targets.push_back(figure->GetEntityId());
    race.start->Targets() = targets;
    return WriteDemoRace(race);
}

const qzDemoMission* DemoMissions(int32_t& count) {
    static const qzDemoMission kMissions[] = {
        {"Scripts/Demo.qzScript", &DemoRaceMission},
        {"Scripts/Bench.qzScript", &BenchMission},
        {"Scripts/Atmosphere/Night.qzScript", &NightAtmosphereMission},
        {"Scripts/MissionObjects.qzScript", &MissionObjectsSampleMission},
        {"Scripts/Chase.qzScript", &ChaseMission},
        {"Scripts/Finale.qzScript", &FinaleMission},
        {"Scripts/Walk.qzScript", &WalkMission},
        // The single race's tracks: the demo race as track 1 and as the ghost track 5, the
        // benchmark level's race as track 2 (tracks 3 and 4 are not in the demo).
        {"Scripts/Vantorel_TRACK1.qzScript", &DemoRaceMission},
        {"Scripts/Vantorel_TRACK2.qzScript", &BenchMission},
        {"Scripts/Vantorel_TRACK5.qzScript", &DemoRaceMission},
    };
    count = static_cast<int32_t>(sizeof(kMissions) / sizeof(kMissions[0]));
    return kMissions;
}
