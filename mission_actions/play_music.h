// `qzPlayMusic`: the mission action that starts the background music. It plays one named file,
// or a track from the music folders of the data tree: "Music" and every folder below it when the
// player's preference (the variable `MusicPreference`) is "Random", else the one folder the
// preference names.
//
//     auto* music = new qzPlayMusic;        // no track: from the music folders
//     music->volume = 0.5f;
//     start->Targets().push_back(music->GetEntityId());
//
// The track list and the position in it are shared by every music action of the process, so a
// second music action goes on with the track after the first one's; a list of one scanned track
// is scanned again at every choice. When a track ends the next one of the list starts (a named
// track starts again). A track plays streamed, in a loop, under the music volume node
// (`g_MusicTimeScale`), so its loudness is its own volume times the music volume; the music goes
// on while the game is paused. `RefreshAllPlayers` rebuilds the list from the current preference
// and restarts every playing music action with a new track (for a music option that changes).
//
// The sound device plays what it is given: without a track in the folders the list holds one
// empty path, which plays silence. Without a device the action only fires its targets.
//
// Record: track (string), volume (float), immediate stop (byte, only from data version 69 on;
// stored, never acted on), then the trigger's part. The sound is not saved.
//
// Decisions:
// - An unset or empty preference means every music folder, as "Random" does: an empty folder
//   name would scan from the top of the file system. A preference that is rooted or climbs out
//   of the data tree ("..") says so once and plays every music folder too.
// - The destructor releases a remaining sound and leaves the list of playing actions, so a level
//   torn down without destroy messages leaves no music playing and no dangling entry.
// Main thread only.
#pragma once

#include "foundation/shared_string.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "scene/frame_messages.h"

#include <vector>

class qzSound;

class qzPlayMusic : public qzTrigger {
    QZ_CLASS(qzPlayMusic, qzTrigger, QZ_ON(qzMessages::qzUserInput, OnUserInput),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzTriggerDestroy, Destroy),
             QZ_ON(qzMessages::qzTriggerReset, OnReset),
             QZ_ON(qzMessages::qzTriggerMessage, OnTrigger),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    // The first data version whose records hold the immediate stop flag.
    static constexpr int32_t kImmediateStopVersion = 69;

    ~qzPlayMusic() override;

    void Destroy() override;
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    virtual void OnUserInput(float* frameTime);
    virtual void OnUpdate(float* frameTime);
    virtual void OnReset(uint8_t* payload);
    virtual void OnTrigger(int32_t* sender);

    // Chooses the track (scanning the folders when the list holds at most one entry) and
    // starts it in place of the sound playing now.
    void SelectTrack();
    // Every playing music action, in the order they started: a fresh list and a new track each.
    static void RefreshAllPlayers();

    // The shared state.
    static std::vector<qzSharedString>& TrackList();
    static int32_t& CurrentTrack();
    static const std::vector<qzPlayMusic*>& LivePlayers();

    qzSound* Sound() const { return sound_; }

    int32_t senderId = 0;
    qzSharedString track;
    float volume = 1.0f;
    uint8_t immediateStop = 0;

private:
    // Stops and releases the sound and moves the shared position on by one.
    void ReleaseAndAdvance();

    qzSound* sound_ = nullptr;
};
