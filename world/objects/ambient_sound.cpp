/*
 * Plays the sounds of one place, sharing one countdown between update and sound callback. Position
 * and distances must be set before LoadSoundSet, which hands them to a looping sound once.
 * OnUpdate starts a random sound when the countdown falls below zero, and OnSoundEnded replaces
 * the long wait with a short pause.
 */
#include "world/objects/ambient_sound.h"

#include "audio/sound.h"
#include "foundation/file_system.h"
#include "foundation/time_scale.h"

#include <algorithm>

qzAmbientSound::qzAmbientSound(void* owner)
    : owner(owner), choice_(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this) >> 4)) {}

qzAmbientSound::~qzAmbientSound() {
    if (qzAudio* audio = EngineAudio()) {
        // A random sound still playing must not report to a deleted object.
        audio->ForgetSoundHandle(this);
        if (loopSound_ != nullptr) {
            audio->ReleaseSound(loopSound_);
        }
    }
    loopSound_ = nullptr;
}

void qzAmbientSound::LoadSoundSet(const qzSharedString& name) {
    // One file is one sound, however many mounted sources show it.
    soundFiles_ = FindDistinctFiles(FormatString(u"Audio\\Ambient\\%ls*.WAV", name.CStr()));
    qzAudio* audio = EngineAudio();
    // The null check keeps a second call from overwriting the pointer to a loop already running.
    if (soundFiles_.size() == 1 && audio != nullptr && loopSound_ == nullptr) {
        loopSound_ = audio->PlaySound(soundFiles_[0], true, false, false);
        if (loopSound_ != nullptr) {
            loopSound_->SetDistances(nearDistance, farDistance);
            loopSound_->Set3DPosition(position, {0.0f, 0.0f, 0.0f});
            loopSound_->SetDoppler(0);
            g_GameTimeScale.AddChild(loopSound_);
            loopSound_->Play(true);
        }
    }
    countdown_ = 0.0f;
}

void qzAmbientSound::OnUpdate(float* elapsed) {
    if (soundFiles_.empty() || loopSound_ != nullptr) {
        return;
    }
    countdown_ -= elapsed != nullptr ? *elapsed : 0.0f;
    // Zero still waits, so an update with no elapsed time starts nothing after loading.
    if (countdown_ >= 0.0f) {
        return;
    }
    countdown_ = kPlayingWait;
    const size_t index = static_cast<size_t>(NextChoice()) % soundFiles_.size();
    if (qzAudio* audio = EngineAudio()) {
        audio->PlaySoundEx(soundFiles_[index], position, nearDistance, farDistance,
                           g_GameTimeScale.GetScale(), this);
    }
}

void qzAmbientSound::OnSoundEnded() {
    // A draw of 0 gives 5 seconds, 16384 about 7.5 and 32767 gives 10.
    countdown_ = 5.0f + 5.0f * static_cast<float>(NextChoice()) / 32767.0f;
}

int32_t qzAmbientSound::NextChoice() {
    // Unsigned arithmetic wraps on overflow; from state 0 the result is 2531011 >> 16 = 38.
    choice_ = choice_ * 214013u + 2531011u;
    return static_cast<int32_t>((choice_ >> 16) & 0x7FFFu);
}
