/*
 * Keeps one race going, from building its racer table to the moment its results are due. A trigger
 * reset rebuilds the table from the mission's racer sources; after that a car's pulse becomes a
 * finish record, handled here first and then sent to the clients by a host. That handler stamps
 * laps, finishes cars and retires their drivers, while the frame update moves the clock, catches
 * dead cars and tests for the end. Menus ask for their colours, texts and images by player index,
 * and the message slots shared by the lap, checkpoint and update code answer them. The last
 * results live at file level, where the continue button finds its targets.
 */
#include "race/rules/finish.h"

#include "app/engine.h"
#include "audio/audio.h"
#include "foundation/file_system.h"
#include "foundation/time_scale.h"
#include "menu/hud_display.h"
#include "menu/live_menu.h"
#include "menu/menu_function.h"
#include "mission/core/mission_factory.h"
#include "mission/objects/id_lists.h"
#include "race/rules/game_mode.h"
#include "race/rules/race_time.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_boost.h"
#include "vehicles/drivers/driver.h"
#include "vehicles/drivers/ghost.h"
#include "vehicles/drivers/human_driver.h"
#include "video/video.h"

#include <algorithm>
#include <cmath>

namespace {

// The HUD lets go of a menu its owner is about to delete or hide.
void ForgetMenu(qzMenu* menu) {
    if (g_HUD != nullptr) {
        g_HUD->RemoveMenu(menu);
    }
}

// These outlive the finish object that fills them, so the end menus and result screens do not
// depend on that object still existing. Readers receive references, so what they hold changes with
// the next publication.
qzRaceResults g_lastResults;
int32_t g_lastResultsSource = 0;
std::vector<int32_t> g_continuationTargets;
qzRaceSummary g_lastSummary;
int32_t g_resultsGeneration = 0;

// "qzRaceContinueFunc": the continue button of the won and lost menus. It fires the race's
// continuation targets (the win or the loss list) and leaves the level for the front menu.
class qzRaceContinueFunc : public qzEntity {
    QZ_CLASS(qzRaceContinueFunc, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage*) {
        qzLevelRuntime* level = g_LevelRuntime;
        if (level == nullptr) {
            return;
        }
        // A copy, because a fired target may lead to new results being published, which would
        // reassign the shared list while it is being walked.
        const std::vector<int32_t> targets = g_continuationTargets;
        SendTriggerMessage(level, level->entityManager, LastResultsSource(), targets, 0);
        // Leaving is requested after the targets have fired, since they are looked up through this
        // level's entity manager.
        level->RequestLeave();
    }
};

// The function-local static is built on first use and keeps one address, so the release takes out
// the same object that was registered.
qzRaceContinueFunc& ContinueFunction() {
    static qzRaceContinueFunc function;
    return function;
}

}  // namespace

const qzRaceResults& LastRaceResults() {
    return g_lastResults;
}

int32_t LastResultsSource() {
    return g_lastResultsSource;
}

const std::vector<int32_t>& ContinuationTargets() {
    return g_continuationTargets;
}

void qzFinish::PublishResults(const qzRaceResults& table, int32_t source,
                              const std::vector<int32_t>& targets) {
    g_lastResults = table;
    g_lastResultsSource = source;
    g_continuationTargets = targets;
    // Raised after the table, source and targets are in place, so a reader that sees a new count
    // also finds the data that belongs to it.
    ++g_resultsGeneration;
}

int32_t RaceResultsGeneration() {
    return g_resultsGeneration;
}

const qzRaceSummary& LastRaceSummary() {
    return g_lastSummary;
}

void RegisterRaceRules() {
    AddMissionObjectCreatorOf<qzFinish>();
    namespace m = qzMessages;
    RegisterMessageName(m::qzFinishMessage);
    RegisterMessageName(m::qzEnterHighScores);
    RegisterMessageName(m::qzRaceResults);
    RegisterMessageName(m::qzRaceCatchUp);
    RegisterRaceObjectMessageNames();
    RegisterMessageName(m::qzBodyInit);
    RegisterMenuFunction(&ContinueFunction());
}

void ReleaseRaceRules() {
    UnregisterMenuFunctionObject(&ContinueFunction());
}

qzFinish::qzFinish() = default;

qzFinish::~qzFinish() {
    // The registry holds a plain pointer to this object, so the entry must go before the object
    // does. OnTriggerDestroy may already have removed it and then cleared the flag, which keeps
    // the removal from happening twice.
    if (registered_) {
        UnregisterMenuFunctionObject(this);
    }
    DeleteMenus();
}

void qzFinish::DeleteMenus() {
    // Takes the pointer by reference so that it can be nulled. The HUD must let go first, or it
    // would keep a pointer to a deleted menu.
    auto drop = [](qzMenu*& menu) {
        if (menu != nullptr) {
            ForgetMenu(menu);
            delete menu;
            menu = nullptr;
        }
    };
    for (qzMenu*& menu : hudMenus) {
        drop(menu);
    }
    for (qzMenu*& menu : finishMenus) {
        drop(menu);
    }
    hudMenus.clear();
    finishMenus.clear();
    drop(wonMenu);
    drop(lostMenu);
}

void qzFinish::Save(qzSerializeSave* writer) {
    // The order of these writes is the record's format and must match Load field for field, with
    // the base trigger's fields last. A new field needs a data version test in Load, as the two
    // below the lap count have.
    writer->WriteInt32(lapCount);
    writer->WriteInt32(trackDirection);
    writer->WriteFloat(aiLookAhead);
    SaveIdList(writer, lossList);
    SaveIdList(writer, lapList);
    SaveIdList(writer, racerSources);
    qzTrigger::Save(writer);
}

void qzFinish::Load(qzSerializeLoad* reader) {
    lapCount = reader->ReadInt32();
    // Older records lack these fields, and reading them anyway would shift everything that
    // follows. A version 43 record keeps the defaults, direction 1 and look-ahead 1.0; a version
    // 44 record supplies the direction alone.
    if (reader->GetDataVersion() >= 44) {
        trackDirection = reader->ReadInt32();
    }
    if (reader->GetDataVersion() >= 45) {
        aiLookAhead = reader->ReadFloat();
    }
    lossList = LoadIdList(reader);
    lapList = LoadIdList(reader);
    racerSources = LoadIdList(reader);
    qzTrigger::Load(reader);
}

qzLevelRuntime* qzFinish::Level() const {
    return dynamic_cast<qzLevelRuntime*>(GetOwner());
}

qzGameRoot* qzFinish::Root() const {
    // Null when the game context is absent or is of another kind, so callers test the result
    // before using session settings.
    return dynamic_cast<qzGameRoot*>(GetGameContext());
}

qzCar* qzFinish::CarById(int32_t id) const {
    qzEntityManager* manager = GetManager();
    // Id 0 stands for no entity. The exact type test below is what permits the static cast; an id
    // that now belongs to something other than a car gives null.
    qzEntity* entity = manager != nullptr && id != 0 ? manager->GetEntity(id) : nullptr;
    return entity != nullptr && entity->GetTypeId() == qzCar::kTypeId ? static_cast<qzCar*>(entity)
                                                                      : nullptr;
}

qzCar* qzFinish::CarOf(const qzRacerState& racer) const {
    return CarById(racer.carId);
}

bool qzFinish::IsNetworked() const {
    qzGameContext* context = GetGameContext();
    if (context == nullptr) {
        return false;
    }
    // The game root's own server and client decide when there is one; another kind of context is
    // asked for its managers instead. Either role counts as networked.
    if (qzGameRoot* root = Root()) {
        return root->Server() != nullptr || root->Client() != nullptr;
    }
    return context->GetServerManager() != nullptr || context->GetClientManager() != nullptr;
}

void qzFinish::SendToClients(int32_t messageId, const void* payload, int32_t size) {
    qzGameContext* context = GetGameContext();
    // Does nothing on a machine without a server manager, so callers need not ask first whether
    // they are the host.
    if (qzGameNetHost* host = context != nullptr ? context->GetServerManager() : nullptr) {
        host->Send(GetEntityId(), messageId, payload, size, 0);
    }
}

// --- Queries ---

int32_t qzFinish::FindRacerByPlace(int32_t place) const {
    for (size_t i = 0; i < racers.size(); ++i) {
        if (racers[i].place == place) {
            return static_cast<int32_t>(i);
        }
    }
    // With no racer at that place the place itself comes back as an index, which gives table order
    // before the first ranking, when places are still -1. It can lie outside the table; the name,
    // lap and time queries below check their index for that reason.
    return place;
}

int32_t qzFinish::FindRacerByCar(int32_t carId) const {
    for (size_t i = 0; i < racers.size(); ++i) {
        if (racers[i].carId == carId) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

int32_t qzFinish::FindRacerByPlayer(int32_t playerIndex) const {
    const qzLevelMLP* level = GetOwner();
    if (level == nullptr || playerIndex < 0 ||
        playerIndex >= static_cast<int32_t>(level->players.size())) {
        return -1;
    }
    // An entity id of 0 is a player without a car. It must not reach the search, where it could
    // match a racer record whose car id is 0.
    const int32_t id = level->players[static_cast<size_t>(playerIndex)].entityId;
    return id != 0 ? FindRacerByCar(id) : -1;
}

int32_t qzFinish::FindRacerByPlayerCamera(int32_t playerIndex) const {
    qzLevelRuntime* level = Level();
    qzEntityCamera* camera = level != nullptr ? level->GetPlayerCamera(playerIndex) : nullptr;
    if (camera == nullptr || camera->followedId == 0) {
        return -1;
    }
    // Goes by the car the camera follows, which need not be the player's own, so the answer
    // changes with the car being watched.
    return FindRacerByCar(camera->followedId);
}

int32_t qzFinish::FindLeader() const {
    for (size_t i = 0; i < racers.size(); ++i) {
        if (racers[i].place == 0) {
            return static_cast<int32_t>(i);
        }
    }
    // Unlike FindRacerByPlace, this reports a missing leader as -1, as happens between a reset and
    // the first ranking.
    return -1;
}

int32_t qzFinish::GetBestHumanPlace() const {
    // Starts one past the last place, and that value is returned when no local human still in the
    // race has a place: with six racers, 6 means none. Remote humans and racers that are out do
    // not count, but finished ones do.
    int32_t best = static_cast<int32_t>(racers.size());
    for (const qzRacerState& racer : racers) {
        if (racer.human != 0 && racer.out == 0 && racer.remote == 0 && racer.place >= 0 &&
            racer.place < best) {
            best = racer.place;
        }
    }
    return best;
}

qzSharedString qzFinish::GetRacerName(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(racers.size())) {
        return qzSharedString();
    }
    qzCar* car = CarOf(racers[static_cast<size_t>(index)]);
    return car != nullptr ? car->name : qzSharedString();
}

float qzFinish::GetBestLap(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(racers.size())) {
        return 0.0f;
    }
    const std::vector<float>& stamps = racers[static_cast<size_t>(index)].stamps;
    if (stamps.empty()) {
        return 0.0f;
    }
    // Stamps are race clock readings, not lap lengths, so each lap is the difference from the
    // stamp before it, the first being measured from zero. Stamps 62, 121 and 183 give laps of 62,
    // 59 and 62, so the best is 59.
    float best = 100000000.0f;
    float previous = 0.0f;
    for (float stamp : stamps) {
        best = std::min(best, stamp - previous);
        previous = stamp;
    }
    return best;
}

float qzFinish::GetRaceTime(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(racers.size())) {
        return raceClock;
    }
    const qzRacerState& racer = racers[static_cast<size_t>(index)];
    // A finished racer's time stands still at its last stamp, while the others share the running
    // clock. That clock is negative for the first three seconds after a reset.
    return racer.finished != 0 && !racer.stamps.empty() ? racer.stamps.back() : raceClock;
}

float qzFinish::GetCurrentLapTime(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(racers.size())) {
        return raceClock;
    }
    const qzRacerState& racer = racers[static_cast<size_t>(index)];
    if (racer.stamps.empty()) {
        return raceClock;
    }
    if (racer.finished == 0) {
        // The lap under way is the time since the last crossing: with a last stamp of 62 and the
        // clock at 70 it is 8 seconds.
        return raceClock - racer.stamps.back();
    }
    // After the finish the final lap's length is kept: stamps 62 and 121 give 59. A one-lap race
    // has no earlier stamp and measures from zero.
    const size_t n = racer.stamps.size();
    return racer.stamps[n - 1] - (n >= 2 ? racer.stamps[n - 2] : 0.0f);
}

int32_t qzFinish::GetRelativePlace(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(racers.size())) {
        return 0;
    }
    return racers[static_cast<size_t>(index)].relativePlace;
}

qzSharedString qzFinish::GetGapText(int32_t index, const char16_t* format,
                                    bool wholeSeconds) const {
    if (index < 0 || index >= static_cast<int32_t>(racers.size())) {
        return qzSharedString();
    }
    const qzRacerState& racer = racers[static_cast<size_t>(index)];
    const qzSharedString time = FormatRaceTime(racer.gapTime, format, wholeSeconds);
    // The racer in first place gets the bare time; every other place, including the unranked -1,
    // gets a plus sign in front.
    if (racer.place == 0) {
        return time;
    }
    return FormatString(u"+%ls", time.CStr());
}

// --- Menus ---

void qzFinish::OnTriggerPreCache(uint8_t*) {
    // The race's menus are drawn over the scene: none without a video device.
    qzGameRoot* root = Root();
    if (EngineVideo() == nullptr || root == nullptr) {
        return;
    }
    // A repeated pre-cache would otherwise leak the earlier menus or leave them on the HUD. Both
    // lists are emptied before new menus are added, so they keep matching each other entry for
    // entry.
    for (qzMenu* menu : hudMenus) {
        ForgetMenu(menu);
        delete menu;
    }
    for (qzMenu* menu : finishMenus) {
        ForgetMenu(menu);
        delete menu;
    }
    hudMenus.clear();
    finishMenus.clear();
    const qzSharedString& prefix = root->hudPrefix;
    // A network game's slots all name their connection: this machine's own are the slots of
    // its client's connection, and each takes its place among them, as the level's player list
    // counts only this machine's players.
    const bool network = root->HasNetworkClient();
    const int32_t ownConnection = root->NetworkClientId();
    int localCount = 0;
    for (size_t i = 0; i < root->players.size(); ++i) {
        const qzPlayerSlot& slot = root->players[i];
        // Computer drivers and the players of other machines get no menus here. A remote id of 0
        // marks a slot without a connection, which is kept.
        if (slot.aiFlag != 0 || (slot.remoteId != 0 && slot.remoteId != ownConnection)) {
            continue;
        }
        // If this machine's connection is 7 and the slots name connections 4, 7 and 7, the first
        // is skipped and the other two become players 0 and 1. Without a network client the slot
        // number serves directly.
        const int index = network ? localCount++ : static_cast<int>(i);
        qzPropertyList parameters;
        // The menu hands this parameter back with its colour, text and image requests, where
        // PlayerIndexParameter turns it into a message slot.
        parameters.Set(u"PlayerIndex", FormatString(u"%d", index));
        hudMenus.push_back(new qzMenu(FormatString(u"%lsRacingHUD%d.qzMenu", prefix.CStr(), index),
                                      false, parameters, false));
        finishMenus.push_back(
            new qzMenu(FormatString(u"%lsRacing_Finish%d.qzMenu", prefix.CStr(), index), false,
                       parameters, true));
    }
    // The fresh menu is already built when this runs; the old one is taken off the HUD and deleted
    // before its pointer is overwritten.
    auto replace = [](qzMenu*& menu, qzMenu* fresh) {
        if (menu != nullptr) {
            ForgetMenu(menu);
            delete menu;
        }
        menu = fresh;
    };
    replace(wonMenu, new qzMenu(FormatString(u"%lsRacing_End_Won.qzMenu", prefix.CStr()), false,
                                qzPropertyList(), true));
    replace(lostMenu, new qzMenu(FormatString(u"%lsRacing_End_Lost.qzMenu", prefix.CStr()), false,
                                 qzPropertyList(), true));
}

void qzFinish::ShowMenu(qzMenu* menu) {
    if (menu == nullptr) {
        return;
    }
    if (g_HUD != nullptr) {
        g_HUD->AddMenu(menu);
    }
}

void qzFinish::HideMenu(qzMenu* menu) {
    if (menu == nullptr) {
        return;
    }
    // Hiding does not delete: the finish still owns the menu and can show it again or free it
    // later.
    ForgetMenu(menu);
    menu->visible = 0;
}

namespace {

int32_t PlayerIndexParameter(const qzPropertyList& parameters) {
    const int32_t p = parameters.Get(u"PlayerIndex").GetInt(0);
    // The index comes from menu data and is used directly on the message arrays, so values outside
    // 0 to 7 become -1.
    return p >= 0 && p < qzFinish::kMessageSlots ? p : -1;
}

}  // namespace

void qzFinish::OnMenuColor(qzMenuColorMsg* request) {
    const int32_t p = PlayerIndexParameter(request->parameters);
    if (p < 0) {
        return;
    }
    const float alpha = messageAlpha[p];
    // The message stays opaque while its level is at least 0.75 and then fades evenly: 0.375 gives
    // an alpha of 0.5. As a level of 1 runs down in three seconds, that is 0.75 seconds solid and
    // 2.25 seconds fading. The clamp also catches the small negative value the last fade step can
    // leave.
    request->colour.a = alpha >= 0.75f ? 1.0f : std::clamp(alpha * 4.0f / 3.0f, 0.0f, 1.0f);
}

void qzFinish::OnMenuText(qzMenuTextMsg* request) {
    const int32_t p = PlayerIndexParameter(request->parameters);
    // The countdown is answered before the slot is checked, so it works for a menu without a valid
    // player index. The translated text serves as the format for the seconds left: a wait of 30
    // with 12.5 gone passes 17.5.
    if (request->parameters.Get(u"FinishTime").GetInt(0) != 0) {
        const qzSharedString format = g_Engine.Language().GetText(request->textKey.CStr());
        request->text.Format(format.CStr(), static_cast<double>(finishWaitTime - finishTimer));
        return;
    }
    if (p >= 0) {
        request->text = messageText[p];
    }
}

void qzFinish::OnMenuImage(qzMenuImageMsg* request) {
    const int32_t p = PlayerIndexParameter(request->parameters);
    if (p >= 0) {
        request->texture = messageImage[p];
    }
}

void qzFinish::OnRaceMessage(qzRaceMessageRecord* record) {
    const int32_t p = record->playerIndex;
    if (p < 0 || p >= kMessageSlots) {
        return;
    }
    // A player whose car has finished and drives on passes checkpoints that no longer count.
    if (const qzLevelMLP* level = GetOwner();
        level != nullptr && static_cast<size_t>(p) < level->players.size()) {
        const int32_t index = FindRacerByCar(level->players[static_cast<size_t>(p)].entityId);
        if (index >= 0 && racers[static_cast<size_t>(index)].finished != 0) {
            return;
        }
    }
    // The sender's timer becomes the starting level, so it sets how long the message lasts:
    // OnUpdate takes away one third per second.
    messageAlpha[p] = record->timer;
    messageText[p] = record->text;
    messageImage[p] = record->image;
}

// --- The race ---

void qzFinish::OnTriggerDestroy() {
    if (registered_) {
        UnregisterMenuFunctionObject(this);
        registered_ = false;
    }
    qzTrigger::Destroy();
}

void qzFinish::OnTriggerReset(uint8_t*) {
    if (EngineVideo() != nullptr && !registered_) {
        RegisterMenuFunction(this);
        // Checks that the registry really holds this object, so that a finish whose registration
        // did not take effect never removes another object's entry.
        registered_ = FindMenuFunction(kTypeId) == this;
    }
    if (qzGameRoot* root = Root()) {
        maximumGameTime = root->maximumGameTime;
        finishWaitTime = root->finishWaitTime;
        // An override of -1 means that the mission's own lap count stands.
        if (root->lapOverride != -1) {
            lapCount = root->lapOverride;
        }
    }
    progressNetwork = GetOwner() != nullptr ? GetOwner()->roadNetworks[1] : nullptr;
    // The clock starts three seconds below zero, so the first lap is timed from the moment it
    // reaches zero and not from the reset.
    raceClock = -3.0f;
    finishTimer = 0.0f;
    finishedCount = 0;
    humansFinished = 0;
    racers.clear();
    for (int32_t source : racerSources) {
        // One source can stand for several cars, and each id gets its own record, in the order of
        // the lists. An id that is not a car at this moment still gets one, marked neither human
        // nor remote.
        for (int32_t id : TriggerTargetsOf(GetManager(), source)) {
            qzRacerState racer;
            racer.carId = id;
            if (qzCar* car = CarById(id)) {
                racer.human = car->computerDriven ? 0 : 1;
                racer.remote = car->ownerConnection != 0 ? 1 : 0;
            }
            racers.push_back(racer);
        }
    }
    running = 1;
    // The race HUD of every local player is shown while the race runs.
    for (qzMenu* menu : hudMenus) {
        ShowMenu(menu);
    }
}

void qzFinish::OnTriggerMessage(int32_t* sender) {
    // A disabled finish ignores pulses. In a networked game it also ignores those that arrive
    // while the race is not running.
    if (!IsEnabledFlag() || (IsNetworked() && running == 0)) {
        return;
    }
    // The clock is read once into the record, so the clients stamp the host's time and not their
    // own clock's reading.
    qzFinishMessageRecord record{*sender, raceClock, finishWaitTime - finishTimer};
    SendMessageTo(this, qzMessages::qzFinishMessage, &record);
    qzGameContext* context = GetGameContext();
    // During a replay the pulse still counts locally but is not sent on.
    if (context != nullptr && !context->IsReplayPlaying()) {
        SendToClients(qzMessages::qzFinishMessage.Id(), &record, sizeof(record));
    }
}

void qzFinish::HaltCar(qzCar* car) {
    car->ResetSpecials();
    // Both brakes are set fully on before input is refused, so no later input from the driver can
    // release them.
    car->brake = 1.0f;
    car->handbrake = 1.0f;
    car->acceptsInput = false;
}

void qzFinish::DriveOn(qzCar& car) {
    car.ResetSpecials();
    // The player's input drives it no more, and the replay drives it with a driver of its own
    // again from the same moment, so what it is sent now is not recorded.
    car.autoPiloted = 1;
    qzLevelMLP* level = GetOwner();
    qzCarNet* network = level != nullptr ? level->roadNetworks[1] : nullptr;
    auto* driver = network != nullptr ? new qzRaceDriver(level) : nullptr;
    if (driver != nullptr) {
        driver->carId = car.GetEntityId();
    }
    // No network, or a driver that cannot start on it, ends in a halted car. The unused driver is
    // deleted here, and deleting null is harmless.
    if (driver == nullptr || !driver->Start(network, 0)) {
        delete driver;
        car.ClearCheckpoints();
        HaltCar(&car);
        return;
    }
    // The car is already moving, so its new driver must not wait as it would at the start of a
    // race.
    driver->startDelay = 0.0f;
}

void qzFinish::OnFinishMessage(qzFinishMessageRecord* record) {
    const int32_t index = FindRacerByCar(record->carId);
    if (index < 0) {
        return;  // a car that is not racing here, from the wire or a stray pulse
    }
    qzRacerState& racer = racers[static_cast<size_t>(index)];
    if (racer.finished != 0) {
        return;  // a finished car keeps its time and place
    }
    // The stamp goes in before the lap count and the best lap are worked out, since GetBestLap
    // must see the lap just completed.
    racer.stamps.push_back(record->time);
    racer.laps += 1;
    const int32_t p = GetOwner() != nullptr ? [&] {
        const auto& players = GetOwner()->players;
        for (size_t i = 0; i < players.size(); ++i) {
            if (players[i].entityId == record->carId) {
                return static_cast<int32_t>(i);
            }
        }
        return -1;
    }()
                                            : -1;
    const bool message = p >= 0 && p < kMessageSlots;
    if (message) {
        const float best = GetBestLap(index);
        // Holds when one lap remains: in a three-lap race, at the second crossing. A one-lap race
        // never gets here, as the count is already 1 at the first crossing.
        if (racer.laps == lapCount - 1) {
            if (qzAudio* audio = EngineAudio()) {
                audio->PlaySoundVolume(u"FinalLap.WAV", g_GameTimeScale.GetScale(), nullptr);
            }
        }
        // A record of 0 means none yet, so the first lap sets it silently at the end of this block
        // and later ones must beat it to be announced. A new fastest lap takes the text from the
        // final lap notice, though the final lap sound still plays.
        if (fastestLap > best) {
            messageAlpha[p] = 1.0f;
            messageText[p] = g_Engine.Language().GetText(u"FastestLap");
            messageImage[p] = nullptr;
        } else if (racer.laps == lapCount - 1) {
            messageAlpha[p] = 1.0f;
            messageText[p] = g_Engine.Language().GetText(u"FinalLap");
            messageImage[p] = nullptr;
        }
        if (fastestLap > best || fastestLap == 0.0f) {
            fastestLap = best;
        }
    }
    // The lap list fires for each completed lap except the last, with the crossing car as the
    // sender. The finishing lap goes on below instead.
    if (racer.laps != lapCount) {
        FireTargetListAs(record->carId, lapList, 0);
        return;
    }
    // The finish flag and the raised count must be set before RetireRacer, whose summary reads
    // both. The place is the count before raising, so the first car home gets 0 and the second 1.
    racer.finished = 1;
    racer.place = finishedCount;
    finishedCount += 1;
    if (racer.human != 0) {
        humansFinished += 1;
    }
    // A finished car of a local game drives on under a race driver of its own, so that it never
    // stands on the racing line in the way of the cars still racing; a car of a networked game
    // is halted, as every machine of the game can then halt it alike.
    qzCar* car = CarOf(racer);
    const bool drivesOn = car != nullptr && !IsNetworked() && racer.remote == 0;
    if (car != nullptr && !drivesOn) {
        car->ClearCheckpoints();
        HaltCar(car);
        car->steering = 0.0f;
    }
    // Retiring comes before DriveOn because it destroys the car's current driver; the other way
    // round it would destroy the new race driver.
    qzGhostHandOver ghost = RetireRacer(index);
    if (drivesOn) {
        DriveOn(*car);
    }
    if (ghost.given != 0 && ghost.save) {
        qzGameRoot* root = Root();
        const qzSharedString path = root != nullptr ? root->ghostFile : qzSharedString();
        if (path.Length() > 0) {
            float stored = 0.0f;
            const bool exists = FileExists(path);
            // The ghost file is replaced when there is none yet or the stored time is slower: a
            // stored 92.5 gives way to a 90.0 but stays against a 95.0. Equal times keep the old
            // file.
            const bool better =
                !exists ||
                (ghost.readStoredTime && ghost.readStoredTime(path, stored) && stored > ghost.time);
            if (better) {
                ghost.save(path, GetBestLap(index));
            }
        }
    }
    if (message) {
        if (fastestTrack > record->time) {
            messageAlpha[p] = 1.0f;
            messageText[p] = g_Engine.Language().GetText(u"FastestTrack");
        } else {
            // Without a new track record the slot is emptied, so that a lap or checkpoint message
            // does not linger over the finish.
            messageAlpha[p] = 0.0f;
            messageText[p] = qzSharedString();
        }
        messageImage[p] = nullptr;
        if (record->time < fastestTrack || fastestTrack == 0.0f) {
            fastestTrack = record->time;
        }
    }
}

namespace {

// A human driver's recording, ready for the ghost file: its recorded time, how to read the time
// of the ghost stored in a file, and how to save it with its best lap.
qzGhostHandOver HandOver(std::unique_ptr<qzGhost> recording) {
    qzGhostHandOver ghost;
    if (recording == nullptr) {
        return ghost;
    }
    // Shared ownership, because std::function needs a copyable callable. The recording lives as
    // long as a copy of the save function does, even after its driver is destroyed.
    std::shared_ptr<qzGhost> shared(recording.release());
    ghost.given = 1;
    ghost.time = shared->recordedTime;
    ghost.readStoredTime = [](const qzSharedString& path, float& storedTime) {
        qzGhost stored;
        stored.LoadHeader(path);
        storedTime = stored.recordedTime;
        return true;
    };
    ghost.save = [shared](const qzSharedString& path, float bestLap) {
        shared->raceTime = bestLap;
        return shared->Save(path);
    };
    return ghost;
}

}  // namespace

void qzFinish::GetRaceEntries(std::vector<qzRaceStandings::Entry>& entries) const {
    entries.clear();
    for (const qzRacerState& racer : racers) {
        entries.push_back({racer.carId, racer.place, racer.finished});
    }
}

qzGhostHandOver qzFinish::RetireRacer(int32_t index) {
    qzGhostHandOver ghost;
    qzRacerState& racer = racers[static_cast<size_t>(index)];
    qzCar* car = CarOf(racer);
    if (car == nullptr) {
        return ghost;
    }
    if (qzEntity* driver = car->GetDriver()) {
        if (auto* human = dynamic_cast<qzHumanDriver*>(driver)) {
            // The ghost and the summary are taken while the driver still exists; it is destroyed
            // just below.
            ghost = HandOver(human->TakeGhost());
            // The caller has already counted this car, so the winner sees a count of 1 here.
            g_lastSummary.firstPlace = finishedCount == 1 ? 1 : 0;
            g_lastSummary.health = car->maxHealth > 0.0f ? car->health / car->maxHealth : 0.0f;
            g_lastSummary.boost = car->GetBoost() != nullptr ? car->GetBoost()->fuel : 0.0f;
            g_lastSummary.unused = 0.0f;
            g_lastSummary.totalTime = GetRaceTime(index);
            g_lastSummary.bestLap = GetBestLap(index);
        }
        driver->Destroy(1);
        car->raceRankFactor = 0.0f;
    }
    qzGameContext* context = GetGameContext();
    // In a replay the driver is still taken off, but the finish menu and the camera change are
    // left out.
    if (context != nullptr && context->IsReplayPlaying()) {
        return ghost;
    }
    qzLevelMLP* level = GetOwner();
    int32_t p = -1;
    if (level != nullptr) {
        for (size_t i = 0; i < level->players.size(); ++i) {
            if (level->players[i].entityId == racer.carId) {
                p = static_cast<int32_t>(i);
            }
        }
    }
    // A car that belongs to no player of this level, such as a computer driver's, gets no finish
    // menu and no camera change.
    if (p >= 0) {
        if (p < static_cast<int32_t>(finishMenus.size())) {
            ShowMenu(finishMenus[static_cast<size_t>(p)]);
        }
        if (qzLevelRuntime* runtime = Level()) {
            if (qzEntityCamera* camera = runtime->GetPlayerCamera(p)) {
                camera->SetMode(9);
                camera->repositionAllowed = 0;
                camera->collisionAllowed = 0;
            }
        }
    }
    return ghost;
}

bool qzFinish::RaceIsOver() const {
    if (IsNetworked() && raceClock >= maximumGameTime) {
        return true;
    }
    // A finished human sets this timer going, so the cars still racing have a limited time to come
    // in, 30 seconds by default.
    if (finishTimer >= finishWaitTime) {
        return true;
    }
    if (finishedCount == static_cast<int32_t>(racers.size())) {
        return true;
    }
    const qzLevelMLP* level = GetOwner();
    const int32_t players = level != nullptr ? static_cast<int32_t>(level->players.size()) : 0;
    // With two players the race ends as soon as both are home. A single player is excepted, so
    // that the others may still finish within the wait time.
    if (players != 1 && humansFinished == players) {
        return true;
    }
    if (qzGameRoot* root = Root()) {
        // A host whose last connection has gone ends the race at once and does not wait for the
        // timers.
        if (root->Server() != nullptr && root->Server()->ConnectionCount() == 0) {
            return true;
        }
    }
    return false;
}

void qzFinish::OnUpdate(float* dtPointer) {
    const float dt = *dtPointer;
    for (float& alpha : messageAlpha) {
        if (alpha > 0.0f) {
            // A full message fades out in three seconds, and this also runs when the race does
            // not.
            alpha -= dt / 3.0f;
        }
    }
    UpdateCatchUp(dt);
    if (running != 0) {
        raceClock += dt;
        for (size_t i = 0; i < racers.size(); ++i) {
            qzRacerState& racer = racers[i];
            if (racer.human != 0 && racer.finished != 0) {
                finishTimer += dt;
            }
            if (racer.finished != 0 || racer.out != 0) {
                continue;
            }
            qzCar* car = CarOf(racer);
            if (car == nullptr || car->health > 0.0f) {
                continue;
            }
            // With respawning on, a dead car stays in the race and its message is set to full
            // again each frame, so it starts to fade once the car has health. Otherwise the racer
            // is marked out first, which keeps later frames from retiring it again.
            if (g_Variables.Get(u"DeathRespawn").GetInt(0) != 0) {
                for (size_t k = 0; GetOwner() != nullptr && k < GetOwner()->players.size() &&
                                   k < static_cast<size_t>(kMessageSlots);
                     ++k) {
                    if (GetOwner()->players[k].entityId == racer.carId) {
                        messageAlpha[k] = 1.0f;
                        messageText[k] = g_Engine.Language().GetText(u"Dead");
                        messageImage[k] = nullptr;
                    }
                }
            } else {
                racer.out = 1;
                RetireRacer(static_cast<int32_t>(i));
            }
        }
        if (RaceIsOver()) {
            uint8_t force = 0;
            SendMessageTo(this, qzMessages::qzEnterHighScores, &force);
            // The race is over, so nothing below may rank or boost the cars again in this frame
            // after the results were requested.
            return;
        }
        if (EngineVideo() == nullptr) {
            return;
        }
        // Computer drivers start as soon as a human engages a gear.
        bool humanGoes = false;
        for (const qzRacerState& racer : racers) {
            // Gear 0 counts as not yet under way. One human in gear is enough to release every
            // computer driver that still has a car and a driver.
            qzCar* car = racer.human != 0 ? CarOf(racer) : nullptr;
            humanGoes = humanGoes || (car != nullptr && car->gear != 0);
        }
        if (humanGoes) {
            for (qzRacerState& racer : racers) {
                qzCar* car = racer.human == 0 ? CarOf(racer) : nullptr;
                qzEntity* driver = car != nullptr ? car->GetDriver() : nullptr;
                if (driver == nullptr) {
                    continue;
                }
                if (racer.out != 0) {
                    if (auto* base = dynamic_cast<qzDriver*>(driver)) {
                        base->Disable();
                    }
                }
                racer.catchUp.startDelayCleared = 1;
            }
        }
        // The order matters: progress is measured before the cars are ranked by it, and the boost
        // for the cars behind needs the places just assigned.
        UpdateProgress(dt);
        AssignPlaces();
        GiveBoostCatchUp(dt);
        UpdateLeaderTrail();
    }
    // The gaps serve the display, so they are left out without video, but they are still updated
    // when the race is not running.
    if (EngineVideo() != nullptr) {
        UpdateGaps();
    }
}
