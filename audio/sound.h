// One playable sound of the audio device: a voice over a shared sample buffer, with volume,
// pan, rate, priority, looping, position and, for positional sounds, 3D parameters.
//
// Sounds are made by `qzAudio::CreateSound` (and by the one-shot slots and `Clone`), start
// stopped at position 0, and go back through `qzAudio::ReleaseSound`. Their own volume is a
// time-scale factor (`qzTimeScaled`): hung under a scale node (music under the music scale) the
// voice plays at own volume x the node's scale. A positional sound's volume, pan and rate are
// set by the device every frame from the nearest listener; SetPan and the voice part of SetRate
// then do nothing.
//
// A streamed sound plays a one-second ring that its `qzStreamFeeder` refills from the decoder
// on a thread of its own, a quarter of a second ahead of its start, keeping just behind the
// mixer's position. The feeder's thread is joined when the sound is released.
//
// Main thread, except where noted; Play and Stop take the mixer's lock.
#pragma once

#include "audio/sound_mixer.h"
#include "audio/sound_stream.h"
#include "foundation/math/vector3.h"
#include "foundation/time_scale.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class qzDS8Audio;
class qzSound;

struct qzSound3D {
    qzVector3 position{0.0f, 0.0f, 0.0f};
    qzVector3 velocity{0.0f, 0.0f, 0.0f};
    float minDistance = 0.0f;
    float maxDistance = 1.0f;
    float maxDistanceSquared = 1.0f;
    float storedDistance = 0.0f;  // the distance measure of the last update, for Doppler
    float storedShift = 0.0f;     // the smoothed Doppler rate shift
    int32_t doppler = 1;
};

class qzStreamFeeder {
public:
    // Starts the thread (normal priority).
    qzStreamFeeder(qzSound* sound, std::unique_ptr<qzSoundStream> stream);
    // Stops and joins the thread; the stream goes with the feeder.
    ~qzStreamFeeder();

    qzSoundStream* Stream() const { return stream_.get(); }
    // Moves the stream; a sound that is not playing restarts its ring.
    void Seek(float seconds);
    // Frames the feeder could fill now; below 2049 it waits (tests wait on it).
    int32_t Room() const;

private:
    void Run();
    void FillPass();

    qzSound* sound_;
    std::unique_ptr<qzSoundStream> stream_;
    std::atomic<int32_t> writePosition_;
    std::atomic<bool> running_{true};
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    std::thread thread_;
};

class qzSound : public qzTimeScaled {
public:
    explicit qzSound(qzDS8Audio* device);
    ~qzSound() override;

    // The scaled node's two operations.
    void SetScale(float factor) override { SetVolume(factor); }
    float GetScale() const override { return GetVolume(); }

    // Own volume clamped to 0..1; the voice plays it times the parent scale.
    void SetVolume(float volume);
    float GetVolume() const { return OwnScale(); }
    // A new stopped sound on the same buffer and device, positional when this one is.
    qzSound* Clone();
    qzSoundStream* GetStream() const { return feeder_ ? feeder_->Stream() : nullptr; }
    void Play(bool loop);
    void Stop();
    void Rewind() { voice.position.store(0); }
    void StopAndRewind() {
        Stop();
        Rewind();
    }
    // Clamped to 0.1..10.
    void SetRate(float rate);
    void SetPitchExempt(bool exempt) { voice.pitchExempt.store(exempt); }
    void SetPriority(float priority) { voice.priority.store(priority); }
    // A negative position plays from the start.
    void SetPosition(float seconds);
    float GetPosition() const;
    float GetLength() const;
    bool IsPlaying() const { return voice.playing.load(); }
    void Disable3D() { params3D_.reset(); }
    void Enable3D();
    // Clamped to -1..1.
    void SetPan(float pan);
    void SetDistances(float minDistance, float maxDistance);
    void GetDistances(float& minDistance, float& maxDistance) const;
    void Set3DPosition(const qzVector3& position, const qzVector3& velocity);
    // The 3D parameters' position, or the origin.
    const qzVector3& Get3D() const;
    void SetDoppler(int32_t on);
    void Copy3DState(const qzSound& other);

    // Device side.
    // Takes a use of the buffer (and drops the old one): priority 0, rate 1, position 0, full
    // volume in the middle.
    void Attach(qzSampleBuffer* buffer);
    void StartFeeder(std::unique_ptr<qzSoundStream> stream);
    // Joins the feeder's thread (before the sound is deleted).
    void StopFeeder() { feeder_.reset(); }
    qzStreamFeeder* Feeder() const { return feeder_.get(); }
    qzSound3D* Params3D() const { return params3D_.get(); }
    float EffectiveVolume() const { return effectiveVolume_; }
    float Rate() const { return rate_; }
    bool IsStreamed() const { return feeder_ != nullptr; }
    qzDS8Audio* Device() const { return device_; }
    qzSampleBuffer* Buffer() const { return voice.buffer; }

    qzVoice voice;
    qzSharedString name;

private:
    qzDS8Audio* device_;
    std::unique_ptr<qzStreamFeeder> feeder_;
    float effectiveVolume_ = 1.0f;
    float rate_ = 1.0f;
    std::unique_ptr<qzSound3D> params3D_;
};
