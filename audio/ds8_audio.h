// The audio device of this system: a software mixer that writes into one looping output
// buffer, which the host's sound output plays (platform/audio/audio_output.h).
//
// Sounds are decoded into shared sample buffers held in a buffer cache (by file name, letter
// case ignored; streamed sounds get a ring of their own), mixed by `qzSoundMixer` with a voice
// limit and priorities, and placed from the nearest listener: volume falls off between a
// sound's minimum and maximum distance, pan follows the side it is on, and its rate follows its
// approach or retreat (Doppler). A refill thread mixes 20 ms at a time, 40 to 60 ms ahead of
// the output's read position. Four slot threads decode and start fire-and-forget sounds; a
// request that finds every slot busy is dropped. Finished one-shots are retired by Update, in
// the frame they are found. Placement gives no not-a-number (equal minimum and maximum
// distances, a sound at the listener) and keeps source rates to 0..100 x 44.1 kHz; the listener
// offset turns with the listener.
//
// With no sound device the output is a silent stand-in that keeps the same pace, so sounds
// still advance and end, one-shots are retired and nothing waits on a device.
//
// Threads: the main thread (every `qzAudio` call), the refill thread (mixer only), four slot
// threads, one feeder per streamed sound. Locks: the device lock (cache, one-shot list, slots,
// sound list, listeners) before the mixer lock. The device joins every thread it started before
// it goes, and releases the sounds still listed (streams included).
#pragma once

#include "audio/audio.h"
#include "audio/sample_buffer.h"
#include "audio/sound.h"
#include "audio/sound_mixer.h"
#include "foundation/event.h"
#include "foundation/lock.h"
#include "foundation/math/matrix3.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct qzAudioListener {
    qzAudioListenerSource* source = nullptr;
    qzVector3 position{0.0f, 0.0f, 0.0f};
    qzMatrix3 rotation = kIdentityMatrix3;
    qzVector3 velocity{0.0f, 0.0f, 0.0f};
};

// Where the refill thread writes: the host's output, or a silent stand-in.
class qzOutputRing {
public:
    virtual ~qzOutputRing() = default;
    virtual int32_t Size() const = 0;
    // The offset the output reads next; the mixer writes ahead of it.
    virtual int32_t WriteCursor() const = 0;
    virtual void Write(int32_t offset, const int16_t* frames, int32_t bytes) = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;
};

class qzDS8Audio final : public qzAudio {
public:
    static constexpr int32_t kOutputBufferBytes = 0x8000;
    static constexpr int kSlotCount = 4;

    qzDS8Audio();
    ~qzDS8Audio() override;

    void Init(int unused, qzWindow* window) override;
    qzAudioListener* AddListener(qzAudioListenerSource* source) override;
    bool RemoveListener(qzAudioListenerSource* source) override;
    void BeginFrame() override {}
    void Update(float frameTime) override;
    void EndFrame() override {}
    void SetMaxVoices(int count) override;
    qzSound* CreateSound(qzSoundDescription& description) override;
    void ReleaseSound(qzSound* sound) override;
    void PlayOnFreeSlot3D(qzSoundDescription& description, const qzVector3& position,
                          float minDistance, float maxDistance, float volume,
                          qzSoundHandle* handle) override;
    void PlayOnFreeSlot(qzSoundDescription& description, float volume,
                        qzSoundHandle* handle) override;
    void ForgetSoundHandle(qzSoundHandle* handle) override;
    void SetSoundEnabled(float enabled) override;
    void SetMasterPitch(float pitch) override;
    void StopAll() override;
    // One line: voices, sounds, one-shots, cached buffers and the output in use.
    void PrintStats() override;

    // Places a positional sound from the nearest listener (others are left alone).
    void Update3D(qzSound* sound, float frameTime);

    qzSoundMixer& Mixer() { return mixer_; }
    // Guards the cache, the one-shot list, the slots, the sound list and the listeners.
    qzLock& DeviceLock() { return lock_; }
    // Sound list upkeep for sounds made or deleted outside CreateSound and ReleaseSound.
    void AddSound(qzSound* sound);
    void ForgetSound(qzSound* sound);

    // Inspection, for statistics and tests.
    size_t SoundCount();
    size_t OneShotCount();
    size_t CachedBufferCount();
    bool HasDeviceOutput() const { return deviceOutput_; }
    // "" before Init and for the silent stand-in.
    std::string OutputDriverName() const { return driverName_; }
    // Whether every slot waits for a request.
    bool SlotsIdle();
    // Gets each period the device plays (on the device's thread); host output only.
    void SetOutputTap(std::function<void(const uint8_t*, int32_t)> tap);

private:
    struct CacheEntry {
        qzSharedString name;
        std::unique_ptr<qzSampleBuffer> buffer;
        bool streamed = false;
    };
    struct OneShot {
        qzSound* sound;
        qzSoundHandle* handle;
    };
    struct Slot {
        qzSound* sound = nullptr;
        std::unique_ptr<qzSoundStream> pending;
        qzEvent event{true};
        qzSoundHandle* handle = nullptr;
        std::atomic<bool> idle{true};
        std::atomic<bool> quit{false};
        std::thread thread;
    };

    // The shared buffer of a file, decoded whole when no sound has it yet (outside the device
    // lock, which the caller holds when it calls and holds again on return).
    qzSampleBuffer* SharedBuffer(const qzSharedString& name, qzSoundStream& stream,
                                 std::unique_lock<qzLock>& lock);
    void FreeOneUnusedBuffer();
    void Refill();
    void RunSlot(Slot& slot);
    void Request(Slot* slot, qzSoundDescription& description, float volume, qzSoundHandle* handle,
                 const qzVector3* position, float minDistance, float maxDistance);
    Slot* FreeSlot();

    qzLock lock_;  // the device lock
    std::vector<CacheEntry> cache_;
    std::vector<OneShot> oneShots_;
    Slot slots_[kSlotCount];
    std::vector<qzAudioListener*> listeners_;
    std::atomic<bool> running_{false};
    qzSoundMixer mixer_;
    std::vector<qzSound*> sounds_;
    std::unique_ptr<qzOutputRing> output_;
    std::thread refillThread_;
    bool deviceOutput_ = false;
    std::string driverName_;
    std::function<void(const uint8_t*, int32_t)> pendingTap_;
};

// A new, not yet initialised device; the argument is not used.
qzAudio* CreateDS8Audio(int unused);
