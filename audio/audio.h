// The audio device: every sound of the game is played through one `qzAudio`.
//
// Start-up creates the device (`CreateDS8Audio`, audio/ds8_audio.h), hands it to the engine and
// calls Init with the main window; the engine drives it as its `qzAudioDevice`
// (app/engine_interfaces.h): Update at the end of each input step, BeginFrame and EndFrame
// around the video scene. Game objects play sounds by file name:
//
//     // A sound of one's own, driven every frame and released when done:
//     qzSound* engine = g_Audio->PlaySound(u"Engine.wav", true, false, false);
//     engine->Play(true);
//     ...
//     g_Audio->ReleaseSound(engine);
//     // Fire and forget: decoded and started on one of four slot threads.
//     audio->PlaySoundVolume(u"Click.wav", 0.8f, nullptr);
//     audio->PlaySoundEx(u"Crash.ogg", position, 5.0f, 80.0f, 1.0f, nullptr);
//
// Names are resolved against the "SoundFactory" folders and decoded by extension. A missing or
// undecodable file makes `PlaySound` give one second of silence (so the caller still gets a
// sound to drive) and the one-shot players play nothing.
//
// Positional sounds are heard from the nearest listener: an object (the entity camera) that
// tells its position, velocity and orientation and that `AddListener` registers. A one-shot's
// `qzSoundHandle` learns of the sound while it plays and is told when it ended; a holder that
// goes away first calls `ForgetSoundHandle`.
//
// All calls belong to the main thread.
#pragma once

#include "app/engine_interfaces.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"

class qzSound;
class qzSoundDescription;
class qzWindow;
struct qzAudioListener;

// What a listener is made from; read once per frame.
class qzAudioListenerSource {
public:
    virtual ~qzAudioListenerSource() = default;
    virtual qzVector3 GetListenerPosition() = 0;
    virtual qzVector3 GetListenerVelocity() = 0;
    virtual qzQuaternion GetListenerOrientation() = 0;
};

// The caller's view of a one-shot: `sound` while it plays, then OnSoundEnded and null.
class qzSoundHandle {
public:
    virtual ~qzSoundHandle() = default;
    virtual void OnSoundEnded() {}
    qzSound* sound = nullptr;
};

class qzAudio : public qzAudioDevice {
public:
    ~qzAudio() override = default;

    // Opens the output for the window; the first argument is not used.
    virtual void Init(int unused, qzWindow* window) = 0;
    virtual qzAudioListener* AddListener(qzAudioListenerSource* source) = 0;
    // False when the source has no listener.
    virtual bool RemoveListener(qzAudioListenerSource* source) = 0;
    void BeginFrame() override = 0;
    void Update(float frameTime) override = 0;
    void EndFrame() override = 0;
    virtual void SetMaxVoices(int count) = 0;
    // A stopped sound for the description (whose stream it takes when streamed); the caller
    // plays it and gives it back to ReleaseSound.
    virtual qzSound* CreateSound(qzSoundDescription& description) = 0;
    virtual void ReleaseSound(qzSound* sound) = 0;
    virtual void PlayOnFreeSlot3D(qzSoundDescription& description, const qzVector3& position,
                                  float minDistance, float maxDistance, float volume,
                                  qzSoundHandle* handle) = 0;
    // Nothing when volume <= 0 or the file cannot be played.
    virtual void PlaySoundEx(const qzSharedString& name, const qzVector3& position,
                             float minDistance, float maxDistance, float volume,
                             qzSoundHandle* handle);
    virtual void PlayOnFreeSlot(qzSoundDescription& description, float volume,
                                qzSoundHandle* handle) = 0;
    virtual void PlaySoundVolume(const qzSharedString& name, float volume, qzSoundHandle* handle);
    virtual void ForgetSoundHandle(qzSoundHandle* handle) = 0;
    // 0 mutes the output (sounds keep their time); anything else un-mutes it.
    virtual void SetSoundEnabled(float enabled) = 0;
    virtual void SetMasterPitch(float pitch) = 0;
    // Stops and rewinds every one-shot.
    virtual void StopAll() = 0;
    virtual void PrintStats() = 0;

    qzSound* PlaySound(const qzSharedString& name, bool positional, bool streamed, bool thirdFlag);
};

// The engine's sound device, or null when the engine runs without one (or with a sound device
// that is not this interface). Subsystems reach it this way, never by casting the engine's.
qzAudio* EngineAudio();
