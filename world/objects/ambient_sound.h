// Ambient sound areas: the sounds of one place in a level ("SOUND..." markers of the world file).
//
// A set of one file plays it in a loop from load to the end of the level. A set of several files
// plays one of them at random, waits 5 to 10 seconds after it ends, then plays the next; while
// a sound plays the wait stands at 100 seconds, so that a sound whose end is never reported
// does not stop the cycle. The files of set "Birds" are "Audio\Ambient\Birds*.WAV".
//
//     auto* ambient = new qzAmbientSound(world);
//     ambient->position = marker.a;
//     ambient->nearDistance = Length(marker.b - marker.a);
//     ambient->farDistance = 2.0f * ambient->nearDistance;
//     ambient->LoadSoundSet(u"Birds");
//     manager->AddEntity(ambient);
//
// The loop sound hangs under the game's time scale, so it falls silent while the game is
// paused; the random sounds are played at that scale's factor, so none starts while it is 0.
// Without an audio device the object stays silent. The file choice and the pause have a
// generator of their own (the run-time's sequence, seeded by the object): when a sound ends
// depends on the sound device's timing, so drawing from the process's one random sequence would
// make a seeded run differ from its replays.
// Main thread only; the entity manager owns the object.
#pragma once

#include "audio/audio.h"
#include "foundation/engine_class.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "scene/frame_messages.h"

#include <cstdint>
#include <vector>

class qzSound;

class qzAmbientSound : public qzEntity, public qzSoundHandle {
    QZ_CLASS(qzAmbientSound, qzEntity, QZ_ON(qzMessages::qzUpdate, OnUpdate))
public:
    // Seconds of the stand-in wait while a random sound plays.
    static constexpr float kPlayingWait = 100.0f;

    explicit qzAmbientSound(void* owner);
    ~qzAmbientSound() override;

    // Collects the set's files; one file starts looping at once.
    void LoadSoundSet(const qzSharedString& name);
    void OnUpdate(float* elapsed);
    // The sound ended: the next may start after a pause of 5 to 10 seconds.
    void OnSoundEnded() override;

    qzSound* LoopSound() const { return loopSound_; }
    const std::vector<qzSharedString>& SoundFiles() const { return soundFiles_; }
    float Countdown() const { return countdown_; }

    void* owner;
    qzVector3 position{};
    float nearDistance = 0.0f;
    float farDistance = 0.0f;

private:
    qzSound* loopSound_ = nullptr;
    std::vector<qzSharedString> soundFiles_;
    float countdown_ = 0.0f;
    // 0 .. 32767 from the object's own generator.
    int32_t NextChoice();

    uint32_t choice_;
};
