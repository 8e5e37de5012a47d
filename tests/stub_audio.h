// The least audio device for tests that need one to exist: every call does nothing and makes no
// sound. Tests derive from it and keep only what they watch.
#pragma once

#include "audio/audio.h"

class StubAudio : public qzAudio {
public:
    void Init(int, qzWindow*) override {}
    qzAudioListener* AddListener(qzAudioListenerSource*) override { return nullptr; }
    bool RemoveListener(qzAudioListenerSource*) override { return false; }
    void BeginFrame() override {}
    void Update(float) override {}
    void EndFrame() override {}
    void SetMaxVoices(int) override {}
    qzSound* CreateSound(qzSoundDescription&) override { return nullptr; }
    void ReleaseSound(qzSound*) override {}
    void PlayOnFreeSlot3D(qzSoundDescription&, const qzVector3&, float, float, float,
                          qzSoundHandle*) override {}
    void PlayOnFreeSlot(qzSoundDescription&, float, qzSoundHandle*) override {}
    void ForgetSoundHandle(qzSoundHandle*) override {}
    void SetSoundEnabled(float) override {}
    void SetMasterPitch(float) override {}
    void StopAll() override {}
    void PrintStats() override {}
};
