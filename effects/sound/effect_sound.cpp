/*
 * Plays the sounds of effects and of model nodes. Settings are filled in first, by the description
 * handler or by ReadAttributes; scene entry then either fires a one-shot file, to which no handle
 * is kept, or clones a sound from a named container and holds the clone. Orientation messages only
 * store a position, and the next update passes it to the held clone and counts the lifetime down
 * until the component destroys itself. Leaving the scene, starting another container sound and
 * destruction all release the clone through one routine.
 */
#include "effects/sound/effect_sound.h"

#include "audio/audio.h"
#include "audio/sound.h"
#include "effects/sound/sound_container.h"
#include "effects/system/effect_elements.h"
#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/time_scale.h"
#include "model/mesh/advanced_mesh.h"
#include "platform/text/random.h"

#include <memory>
#include <vector>

qzEffectSound::~qzEffectSound() {
    ReleasePlayingSound();
}

// Can be called repeatedly: the pointer is nulled on every path, so a second call returns at once.
// This also holds without a device, where the stale pointer must not be used again.
void qzEffectSound::ReleasePlayingSound() {
    if (playingSound == nullptr) {
        return;
    }
    // Without a device the sound went with it.
    if (qzAudio* audio = EngineAudio()) {
        playingSound->Stop();
        audio->ReleaseSound(playingSound);
    }
    playingSound = nullptr;
}

void qzEffectSound::OnSceneAdd(uint8_t* /*payload*/) {
    qzAudio* audio = EngineAudio();
    // A file pattern takes precedence: when both are set, the container name is never looked up.
    if (!fileName.IsEmpty()) {
        const std::vector<qzSharedString> files = FindDistinctFiles(fileName);
        if (!files.empty()) {
            // The remainder keeps the index inside the list: with 3 files, a draw of 7 picks index
            // 1. The test for an empty list has to come first, since a remainder by zero is
            // undefined.
            const qzSharedString& file =
                files[static_cast<size_t>(qz::platform::Rand()) % files.size()];
            // The scale is read once, because nothing holds the one-shot for later changes. A
            // volume of 0.8 under a scale of 0.5 is passed on as 0.4.
            const float heard = volume * g_EffectSoundTimeScale.GetScale();
            if (audio != nullptr) {
                if (spatial) {
                    audio->PlaySoundEx(file, position, minRange, maxRange, heard, nullptr);
                } else {
                    audio->PlaySoundVolume(file, heard, nullptr);
                }
            }
        } else {
            ConsolePrintf(&g_Console, "FileName %ls not found", fileName.CStr());
        }
        // Set whether or not a file matched. Zero ends the component at its next update, even one
        // of zero time.
        lifetime = 0.0f;
        return;
    }
    qzSoundContainer* container = FindSoundContainer(containerName);
    if (container == nullptr) {
        ConsolePrintf(&g_Console, "SoundContainer %ls not found", containerName.CStr());
        return;
    }
    if (container->sounds.empty()) {
        return;
    }
    ReleasePlayingSound();
    qzSound* source =
        container->sounds[static_cast<size_t>(qz::platform::Rand()) % container->sounds.size()];
    // Position, volume, ranges and priority are set on a copy, so several components can play one
    // source in different places while the container's own sound stays as loaded.
    playingSound = source->Clone();
    g_EffectSoundTimeScale.AddChild(playingSound);
    // Replaces any TTL given: a TTL of 10 gives way to a sound of length 2. A looping sound keeps
    // its TTL.
    if (!looping) {
        lifetime = playingSound->GetLength();
    }
    // Besides placing the sound before it starts, this sets the point from which the first update
    // measures its movement.
    playingSound->Set3DPosition(position, {0.0f, 0.0f, 0.0f});
    // Passed unscaled, unlike the one-shot's volume: the clone hangs under the scale node, so
    // multiplying here would apply the scale twice.
    playingSound->SetVolume(volume);
    playingSound->SetDistances(minRange, maxRange);
    playingSound->SetPriority(container->priority);
    playingSound->Play(looping);
}

void qzEffectSound::OnSceneDel(uint8_t* /*payload*/) {
    ReleasePlayingSound();
}

void qzEffectSound::Update(float* elapsed) {
    // A null time counts as zero: the clone gets no velocity and the lifetime stays as it is,
    // though one already at zero still ends the component.
    const float seconds = elapsed != nullptr ? *elapsed : 0.0f;
    if (playingSound != nullptr) {
        qzVector3 velocity{0.0f, 0.0f, 0.0f};
        if (seconds > 0.0f) {
            // The clone still holds the position of the previous update, so the velocity must be
            // worked out before the new position is set. Moving from x = 2 to x = 3 in 0.5 seconds
            // gives 2 units per second.
            velocity =
                Vector3Scale(Vector3Subtract(position, playingSound->Get3D()), 1.0f / seconds);
        }
        playingSound->Set3DPosition(position, velocity);
    }
    lifetime -= seconds;
    if (lifetime <= 0.0f) {
        Destroy(0);  // may delete this object at once when no manager owns it
    }
}

// With an unrotated placement at (10, 0, 0), an offset of (0, 0.5, 0) gives (10, 0.5, 0). A null
// payload keeps the last position.
void qzEffectSound::OnUpdateOrientation(qzUpdateOrientationMsg* payload) {
    if (payload != nullptr) {
        position = payload->placement.TransformPoint(offset);
    }
}

void qzEffectSound::OnEffectVar(qzUpdateEffectVarMsg* /*payload*/) {}

void qzEffectSound::OnDescriptionElement(qzDescriptionStack& stack, const char* element,
                                         const char** attributes) {
    // Pushed for every element, recognised or not. The nested Pos and Volume elements arrive in
    // this same handler, which is why it tells three names apart.
    stack.Push(this);
    if (DescriptionNameIs(element, "Sound")) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "Container")) {
                containerName = DescriptionText(value);
            } else if (DescriptionNameIs(key, "FileName")) {
                fileName = DescriptionText(value);
            } else if (DescriptionNameIs(key, "TTL")) {
                lifetime = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "Looping")) {
                looping = DescriptionInt(value) != 0;
            } else if (DescriptionNameIs(key, "Spatial")) {
                spatial = DescriptionInt(value) != 0;
            }
        });
    } else if (DescriptionNameIs(element, "Pos")) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "OffsetX")) {
                offset.x = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "OffsetY")) {
                offset.y = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "OffsetZ")) {
                offset.z = DescriptionFloat(value);
            }
        });
    } else if (DescriptionNameIs(element, "Volume")) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "Value")) {
                volume = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "MinRange")) {
                minRange = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "MaxRange")) {
                maxRange = DescriptionFloat(value);
            }
        });
    }
}

// Overwrites the member defaults, so a missing TTL leaves 0 here and not 1e12. No file name is
// read, so an attachment takes the container path.
void qzEffectSound::ReadAttributes(const qzPropertyList& properties) {
    containerName = properties.Get(u"Container").Text();
    offset.x = properties.Get(u"OffsetX").GetFloat(0.0f);
    offset.y = properties.Get(u"OffsetY").GetFloat(0.0f);
    offset.z = properties.Get(u"OffsetZ").GetFloat(0.0f);
    lifetime = properties.Get(u"TTL").GetFloat(0.0f);
    looping = properties.Get(u"Looping").GetInt(0) != 0;
    volume = properties.Get(u"Volume").GetFloat(0.0f);
    minRange = properties.Get(u"Min").GetFloat(0.0f);
    maxRange = properties.Get(u"Max").GetFloat(0.0f);
}

namespace {

class qzSoundAttachmentFactory : public qzAttachmentFactory {
public:
    qzEntity* CreateNodeEntity(qzAdvancedMesh* /*mesh*/, qzSubmesh* /*submesh*/,
                               const qzPropertyList& properties, bool* /*attach*/) override {
        auto* sound = new qzEffectSound;
        sound->volume = 1.0f;
        sound->looping = false;
        sound->ReadAttributes(properties);
        return sound;  // follows its node: the keep flag stays set
    }
};

}  // namespace

// "Sound" goes into two separate tables that create the same class: node attachments, set up from
// properties, and effect elements, set up by the description handler.
void RegisterEffectSounds() {
    NodeAttachmentFactories().Register(u"Sound", std::make_unique<qzSoundAttachmentFactory>());
    RegisterEffectElement(u"SoundContainer", qzEffectElementKind::kContainer,
                          [](qzEffectSystem&, const char*) -> qzEffectElementObject {
                              auto* container = new qzSoundContainer;
                              return {container, container};
                          });
    RegisterEffectElement(u"Sound", qzEffectElementKind::kComponent,
                          [](qzEffectSystem&, const char*) -> qzEffectElementObject {
                              auto* sound = new qzEffectSound;
                              return {sound, sound};
                          });
}
