// Sound containers: named sets of loaded sounds that effect sounds play from.
//
// A `qzSoundContainer` is the container element "SoundContainer" of an effect description. It
// loads one sound for every file its "FileName" patterns match (several variants of one impact,
// say) and, while it is in a scene, is found by its name in one process-wide registry (letter
// case ignored). An effect sound (effects/sound/effect_sound.h) that names the container plays
// a copy of one of its sounds, picked at random.
//
//     <SoundContainer Name="Crash" Spatial="1" Priority="0.8" FileName="Audio\FX\Crash*.WAV"/>
//
// Attributes apply in document order: "Spatial" (non-zero: 3D sounds, the default) holds for
// the "FileName" attributes after it, and every "FileName" appends its matches, sorted, each
// with the pattern's folder. A pattern that matches nothing says "<pattern> not found".
// "Priority" (0.5 until given) is the priority of every sound played from the container.
//
// The registry keeps the first container entered under a name: entering a second one under a
// name already present changes nothing. Decisions:
// - Taking a container out of the registry (`Unregister`, and the destructor) removes the entry
//   only when it is this container's own, so that a container which never entered the registry,
//   or entered too late to be kept, cannot take the live one's name with it; and no entry ever
//   points to a deleted container.
// - A folder seen through two mounted sources lists its files twice; each file loads once.
// The destructor releases the sounds through the audio device. Main thread only.
#pragma once

#include "effects/system/description.h"
#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/shared_string.h"

#include <cstdint>
#include <vector>

class qzSound;

class qzSoundContainer : public qzEntity, public qzDescriptionHandler {
    QZ_CLASS(qzSoundContainer, qzEntity, QZ_ON(qzMessages::qzSceneAdd, Register),
             QZ_ON(qzMessages::qzSceneDel, Unregister))
public:
    qzSoundContainer() = default;
    ~qzSoundContainer() override;

    // Enters the container in the registry under its name.
    virtual void Register(uint8_t* payload);
    // Takes its entry out of the registry.
    virtual void Unregister(uint8_t* payload);

    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;

    qzSharedString name;
    std::vector<qzSound*> sounds;  // made by the audio device, released with the container
    float priority = 0.5f;
    bool spatial = true;

private:
    void LoadSounds(const qzSharedString& pattern);
};

// The container registered under the name (letter case ignored), or null.
qzSoundContainer* FindSoundContainer(const qzSharedString& name);
