/*
 * Holds the cars of a race until a countdown ends. A pulse sets `countdown`, registers the object
 * for menu text and asks each subject for its cars; GiveDriver then makes their drivers, leaves
 * them disabled and keeps their ids in `drivers`. OnUpdate takes the frame time off `countdown`,
 * plays a sound at each whole second passed and calls Release at zero, which enables the kept
 * drivers and fires the targets. OnMenuText reads the same `countdown`, which goes on falling
 * below zero so that the text after the release can end.
 */
#include "mission/objects/rush_start.h"

#include "app/engine.h"
#include "audio/audio.h"
#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/time_scale.h"
#include "menu/menu_function.h"
#include "mission/objects/id_lists.h"
#include "scene/player_camera.h"
#include "vehicles/car/car.h"
#include "vehicles/drivers/driver.h"
#include "vehicles/drivers/human_driver.h"
#include "vehicles/drivers/race_driver.h"

namespace {

// The flag belongs to the caller, so each message has its own and is printed once per run of the
// program, not once per race.
void SayOnce(bool& said, const char* line) {
    if (!said) {
        said = true;
        ConsolePrintf(&g_Console, "%s", line);
    }
}

}  // namespace

void RegisterRushStartNames() {
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzRushStartMessage);
        return true;
    }();
    (void)registered;
}

// Registration hands out this object's pointer, so both ways of ending, Destroy and plain
// deletion, must withdraw it before the object is gone.
qzRushStart::~qzRushStart() {
    UnregisterMenuFunctionObject(this);
}

void qzRushStart::Destroy() {
    UnregisterMenuFunctionObject(this);
    qzTrigger::Destroy();
}

void qzRushStart::Save(qzSerializeSave* writer) {
    SaveIdList(writer, subjects);
    qzTrigger::Save(writer);
}

void qzRushStart::Load(qzSerializeLoad* reader) {
    subjects = LoadIdList(reader);
    qzTrigger::Load(reader);
}

void qzRushStart::OnMenuText(qzMenuTextMsg* request) {
    if (countdown > 0.0f) {
        // The cast drops the fraction: 3.0 gives "Start_3", 2.5 gives "Start_2" and 0.5 gives
        // "Start_0".
        const qzSharedString key = FormatString(u"Start_%d", static_cast<int>(countdown));
        request->text = g_Engine.Language().GetText(key.CStr());
    } else if (countdown > -1.0f) {
        // Covers 0 down to just above -1. The starting value of -1 falls in the last branch, so
        // nothing is shown before the first pulse.
        request->text = g_Engine.Language().GetText(u"Start_Go");
    } else {
        request->text = qzSharedString();
    }
}

void qzRushStart::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    ReplicateToClients(GetEntityId(), sender != nullptr ? *sender : 0);
    countdown = kCountdown;
    RegisterMenuFunction(this);
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return;
    }
    for (int32_t subject : subjects) {
        for (int32_t id : TriggerTargetsOf(manager, subject)) {
            // A subject may report ids that are no cars or no longer exist; the cast turns both
            // away.
            if (auto* car = dynamic_cast<qzCar*>(manager->GetEntity(id))) {
                GiveDriver(*car);
            }
        }
    }
}

void qzRushStart::GiveDriver(qzCar& car) {
    // The one caller, OnTriggerMessage, returns early without a manager, so this is set here.
    qzEntityManager* manager = GetManager();
    qzLevelMLP* level = GetOwner();
    qzGameContext* context = GetGameContext();
    const bool hasClient = context != nullptr && context->HasNetworkClient();
    const bool hasServer = context != nullptr && context->GetServerManager() != nullptr;
    if (hasClient) {
        ConsolePrintf(&g_Console, "ClientID = %d", context->NetworkClientId());
        ConsolePrintf(&g_Console, "OwnerID = %d", car.ownerConnection);
    }
    // On a network client with id 2, a car owned by connection 2 is local and one owned by 3 is
    // remote. With neither client nor server every car is local; a server without a client treats
    // every car as remote.
    const bool local = (hasClient && context->NetworkClientId() == car.ownerConnection) ||
                       (!hasClient && !hasServer);
    car.Body().Enable();
    if (!local) {
        auto* remote = new qzRemoteDriver(level);
        remote->Spawn(0);
        remote->Disable();
        drivers.push_back(remote->GetEntityId());
        if (hasServer) {
            static bool said = false;
            SayOnce(said,
                    "Connection filters are not available yet: the transports admit every "
                    "car input already");
        }
        return;
    }
    if (car.computerDriven) {
        auto* racer = new qzRaceDriver(level);
        racer->carId = car.GetEntityId();
        // When the start is refused the racer is deleted and the car stays without a driver; its
        // id is read only after success, so `drivers` never gets an entry for it.
        if (!racer->Start(level != nullptr ? level->roadNetworks[1] : nullptr, 0)) {
            delete racer;
            return;
        }
        racer->Disable();
        drivers.push_back(racer->GetEntityId());
        return;
    }
    if (car.ghost != nullptr) {
        static bool said = false;
        SayOnce(said,
                "Ghost drivers are not started by the race yet: a ghost car gets a human "
                "driver");
    }
    int32_t player = 0;
    if (level != nullptr) {
        for (size_t i = 0; i < level->players.size(); ++i) {
            if (level->players[i].entityId == car.GetEntityId()) {
                player = static_cast<int32_t>(i);
                break;
            }
        }
    }
    auto* human = new qzHumanDriver(level, player);
    human->carId = car.GetEntityId();
    // The driver must be in the manager under an id before that id is stored below, since Release
    // finds drivers by id alone.
    AddEntityUnderFreshId(manager, human);
    human->BindPlayer();
    if (qzPlayerCamera* camera = level != nullptr ? level->GetPlayerCamera(player) : nullptr) {
        camera->Settle();
    }
    human->Disable();
    drivers.push_back(human->GetEntityId());
    // TestAutoPilot: the race driver steers the player's car, so a test or benchmark race runs
    // the same way every time without keys; the player keeps the camera and the HUD. As for
    // the computer cars, a replay drives the car with a pilot of its own again (the pilot sets
    // the car up and steers it from the same state the same way), so its input is not recorded.
    if (g_Variables.Get(u"TestAutoPilot").GetInt(0) != 0) {
        auto* pilot = new qzRaceDriver(level);
        pilot->carId = car.GetEntityId();
        // The human driver gives up the keys only once the pilot has started, so a refused start
        // leaves the player in control.
        if (pilot->Start(level != nullptr ? level->roadNetworks[1] : nullptr, 0)) {
            human->readsKeys = false;
            car.autoPiloted = 1;
            pilot->Disable();
            drivers.push_back(pilot->GetEntityId());
        } else {
            delete pilot;
        }
    }
    qzVariable& showPlayer = g_Variables.Get(u"HUDMapShowPlayer");
    if (showPlayer.IsDefined() && showPlayer.GetInt(0) != 0) {
        static bool said = false;
        SayOnce(said, "The HUD map is not available yet: the player's car is shown on none");
    }
}

void qzRushStart::PlayCountdownSound(const char16_t* name) {
    if (qzAudio* audio = EngineAudio()) {
        audio->PlaySoundVolume(name, g_GameTimeScale.GetScale(), nullptr);
    }
}

void qzRushStart::GameLog(const char*) {
    // No game of this program keeps a game log yet; the dedicated server's will.
}

// The targets are fired after the drivers are enabled, and also when no driver could be found. The
// ids stay in `drivers` afterwards.
void qzRushStart::Release() {
    GameLog("Releasing player controls");
    PlayCountdownSound(u"0.WAV");
    qzEntityManager* manager = GetManager();
    for (int32_t id : drivers) {
        auto* driver =
            dynamic_cast<qzDriver*>(manager != nullptr ? manager->GetEntity(id) : nullptr);
        if (driver != nullptr) {
            driver->Enable();
        }
    }
    FireTargets(0);
}

void qzRushStart::OnUpdate(float* dt) {
    if (countdown > 0.0f) {
        const float previous = countdown;
        countdown -= *dt;
        // Each test is true only in the update that crosses its second. The countdown starts at
        // exactly 3.0, so the first test needs >=. A long frame from 3.0 to 0.5 passes all three
        // tests and plays three sounds at once; a time set to 1.5 by message skips the first two.
        if (previous >= 3.0f && countdown < 3.0f) {
            GameLog("3");
            PlayCountdownSound(u"3.WAV");
        }
        if (previous >= 2.0f && countdown < 2.0f) {
            GameLog("2");
            PlayCountdownSound(u"2.WAV");
        }
        if (previous >= 1.0f && countdown < 1.0f) {
            GameLog("1");
            PlayCountdownSound(u"1.WAV");
        }
        // Happens once per countdown, because the next update finds the value at or below zero and
        // takes the other branch.
        if (countdown <= 0.0f) {
            Release();
        }
    } else {
        countdown -= *dt;
    }
}
