// The race start: `qzRushStart` gives every car of the race a driver, all of them disabled,
// counts three seconds down with the sounds "3.WAV", "2.WAV", "1.WAV" and "0.WAV", then
// enables the drivers ("Releasing player controls" in the game log) and fires its targets.
//
// Its subjects are mission objects (as a rule the race player creations of
// mission/objects/rush_create_player.h) that it asks for their cars with `qzGetTriggerTarget`.
// Each car gets, in this order of tests: a remote driver (a car of another machine), a race
// driver (a local computer-driven car), a ghost driver (a local car with a ghost record), or a
// human driver bound to the player-list entry that holds the car (entry 0 when none does):
//
//     race start (subjects: the four players' creations; targets: the start gate)
//     pulse -> drivers made and disabled, countdown 3
//     3.0 -> 2.5: "3.WAV" ... 1.0 -> 0.5: "1.WAV"; 0.5 -> 0.0: "0.WAV", drivers enabled, fire
//
// While it counts it serves the HUD as the menu function `qzRushStart`: an element bound to it
// shows the language text of "Start_%d" with the whole seconds left (so "Start_2" from 3 down to
// 2), then "Start_Go" for a second after the release, then nothing. A further pulse makes another
// set of drivers and counts down again; every driver made so far is enabled at the release.
//
// Record (own fields first, then the base's): the subject count and each subject as an object
// reference. `qzRushStartMessage` (a float) sets the time left.
//
// Decisions:
// - With the variable `TestAutoPilot` set, the player's car gets a race driver besides its human
//   driver (which keeps the camera but reads no keys): a facility for display tests and
//   benchmarks that must see the same race on every run.
// - The drivers are kept by entity id: one that has left its manager (every driver goes at a
//   game reset) is skipped at the release, never enabled through a stale pointer.
// - Stand-ins for parts not built yet, each said once on the console when it would act: the
//   socket server's per-connection filters (the loopback transports admit every message
//   already); the HUD map; the game log (no game
//   of this program keeps one yet, so its lines are skipped as the Part allows).
// Main thread only.
#pragma once

#include "menu/menu_messages.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "scene/frame_messages.h"

#include <cstdint>
#include <vector>

class qzCar;

namespace qzMessages {
// The seconds left until the release.
inline constexpr qzMessageKind<float> qzRushStartMessage{"qzRushStartMessage"};
}  // namespace qzMessages

class qzRushStart : public qzTrigger {
    QZ_CLASS(qzRushStart, qzTrigger, QZ_ON(qzMessages::qzTriggerDestroy, Destroy),
             QZ_ON(qzMessages::qzMenuText, OnMenuText),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzRushStartMessage, OnRushStartMessage),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzSerializeLoad, Load),
             QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    static constexpr float kCountdown = 3.0f;

    ~qzRushStart() override;

    // Removes the menu-function registration, then itself.
    void Destroy() override;
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnMenuText(qzMenuTextMsg* request);
    void OnTriggerMessage(int32_t* sender);
    void OnRushStartMessage(float* seconds) { countdown = *seconds; }
    void OnUpdate(float* dt);

    float countdown = -1.0f;
    std::vector<int32_t> drivers;  // entity ids, in creation order
    std::vector<int32_t> subjects;

private:
    void GiveDriver(qzCar& car);
    void Release();
    // Plays the sound at the game time scale's volume; nothing without an audio device.
    void PlayCountdownSound(const char16_t* name);
    // A line to the game context's game log; none keeps one yet.
    void GameLog(const char* line);
};

// Enters the message name in the message-name map, once.
void RegisterRushStartNames();
