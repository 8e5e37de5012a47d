// Effect sounds: the component of an effect that makes its noise, and the "Sound" attachment
// of models.
//
// A `qzEffectSound` plays in one of two ways when it enters the scene:
// - with a file-name pattern ("FileName"): one matching file, picked at random, as a one-shot
//   that the audio device plays to its end on its own (3D at the sound's position unless
//   "Spatial" is 0); the component is then finished at its next update;
// - else from the sound container it names ("Container", effects/sound/sound_container.h): a
//   copy of one of the container's sounds, picked at random, placed in 3D at the sound's
//   position and moved with it every update (its velocity from the distance moved), at the
//   container's priority, looping when "Looping" is non-zero. A sound that does not loop lives
//   as long as the sound lasts; a looping one until its "TTL" runs out or the effect ends it.
//
//     <Sound Container="Crash" Looping="0">
//       <Pos OffsetX="0" OffsetY="0.5" OffsetZ="1.5"/>
//       <Volume Value="0.9" MinRange="8" MaxRange="120"/>
//     </Sound>
//     <Sound FileName="Audio\FX\Pickup.WAV" Spatial="0"/>
//
// Every sound plays at its volume times the effect-sound volume node `g_EffectSoundTimeScale`
// (foundation/time_scale.h), which hangs under the game's time scale: a paused game silences
// the container sounds at once and starts no one-shot. A missing container or pattern says
// "SoundContainer <name> not found" or "FileName <pattern> not found" and the component lives
// out its lifetime silently. Ranges default to 0 and looping to off when not given.
//
// Models attach a container sound to a node with the properties "ENTITY Sound", "Container",
// "OffsetX", "OffsetY", "OffsetZ", "TTL", "Looping", "Volume", "Min" and "Max" (each missing
// value reads as 0, so a missing "Volume" is silent); `RegisterEffectSounds` installs that
// attachment at start-up.
//
// Decisions:
// - An update of zero time gives the sound no velocity (rather than dividing by zero).
// - A sound still held when the component is deleted without leaving the scene is released then,
//   and a second scene entry releases the sound of the first before playing again, so that no
//   copy keeps playing with nobody to stop it.
// Main thread only.
#pragma once

#include "effects/system/description.h"
#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/math/vector3.h"
#include "foundation/property_list.h"
#include "foundation/shared_string.h"
#include "model/mesh/mesh_messages.h"
#include "scene/frame_messages.h"

#include <cstdint>

class qzSound;

class qzEffectSound : public qzEntity, public qzDescriptionHandler {
    QZ_CLASS(qzEffectSound, qzEntity, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzUpdate, Update),
             QZ_ON(qzMessages::qzUpdateOrientation, OnUpdateOrientation),
             QZ_ON(qzMessages::qzUpdateEffectVar, OnEffectVar))
public:
    qzEffectSound() = default;
    ~qzEffectSound() override;

    // Starts the one-shot or the container sound.
    virtual void OnSceneAdd(uint8_t* payload);
    // Stops and releases the container sound.
    virtual void OnSceneDel(uint8_t* payload);
    // Moves the container sound along; destroys the component when its lifetime is over.
    virtual void Update(float* elapsed);
    // The position: the placement applied to the offset.
    virtual void OnUpdateOrientation(qzUpdateOrientationMsg* payload);
    // Effect variables mean nothing to a sound.
    virtual void OnEffectVar(qzUpdateEffectVarMsg* payload);

    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;
    // The model attachment's properties.
    void ReadAttributes(const qzPropertyList& properties);

    qzSharedString containerName;
    qzSharedString fileName;
    qzSound* playingSound = nullptr;  // a copy of a container's sound, while it plays
    float lifetime = 1e12f;           // seconds
    qzVector3 offset{};
    float volume = 1.0f;
    float minRange = 0.0f;
    float maxRange = 0.0f;
    bool looping = false;
    qzVector3 position{};
    bool spatial = true;

private:
    void ReleasePlayingSound();
};

// Installs the model attachment "Sound" (a container sound that follows its node) and enters
// "SoundContainer" and "Sound" in the effect system's element table.
void RegisterEffectSounds();
