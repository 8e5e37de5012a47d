/*
 * Turns a file name into an opened stream and a sound description, then leaves the playing to the
 * device's virtual functions. PlaySound returns a sound the caller drives, while the other two
 * pass a one-shot to a free slot.
 */
#include "audio/audio.h"

#include "app/engine.h"
#include "audio/sound_decoders.h"

qzAudio* EngineAudio() {
    return dynamic_cast<qzAudio*>(g_Engine.Audio());
}

qzSound* qzAudio::PlaySound(const qzSharedString& name, bool positional, bool streamed,
                            bool thirdFlag) {
    qzSoundDescription description(name, positional, streamed, thirdFlag);
    qzSharedString path;
    description.stream = OpenSoundStream(name, path);
    if (description.stream) {
        // The resolved path replaces the name given, and the device looks up its shared buffers by
        // it.
        description.name = path;
    } else {
        description.SetDefault();
    }
    return CreateSound(description);
}

void qzAudio::PlaySoundEx(const qzSharedString& name, const qzVector3& position, float minDistance,
                          float maxDistance, float volume, qzSoundHandle* handle) {
    // Written as a negation so that a NaN volume is turned away along with zero and negative ones.
    if (!(volume > 0.0f)) {
        return;
    }
    qzSoundDescription description(name, true);
    qzSharedString path;
    description.stream = OpenSoundStream(name, path);
    if (description.stream) {
        description.name = path;
        PlayOnFreeSlot3D(description, position, minDistance, maxDistance, volume, handle);
    }
}

void qzAudio::PlaySoundVolume(const qzSharedString& name, float volume, qzSoundHandle* handle) {
    if (!(volume > 0.0f)) {
        return;
    }
    qzSoundDescription description(name);
    qzSharedString path;
    description.stream = OpenSoundStream(name, path);
    if (description.stream) {
        description.name = path;
        PlayOnFreeSlot(description, volume, handle);
    }
}
