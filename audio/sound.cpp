/*
 * Puts a mixer voice under the game's control: setters clean their input and store it in the
 * voice's atomics, while Play and Stop move the voice into and out of the mixer's list under its
 * lock. For a streamed sound a second thread repeats FillPass, which asks Room how much of the
 * ring is free and decodes that much. The two sides meet at the position the mixer advances and
 * the write position the feeder advances. Attach has to come before StartFeeder, because the
 * feeder derives its first write position from the attached buffer.
 */
#include "audio/sound.h"

#include "audio/ds8_audio.h"

#include <algorithm>
#include <chrono>

namespace {

// The feeder refills when this many frames have been played since its last write.
constexpr int32_t kLeastRefill = 2049;
constexpr auto kPlayingNap = std::chrono::milliseconds(1);
constexpr auto kStoppedNap = std::chrono::milliseconds(100);

}  // namespace

qzStreamFeeder::qzStreamFeeder(qzSound* sound, std::unique_ptr<qzSoundStream> stream)
    : sound_(sound),
      stream_(std::move(stream)),
      writePosition_(sound->Buffer() ? sound->Buffer()->frameCount / 4 : 0) {
    thread_ = std::thread([this] { Run(); });
}

qzStreamFeeder::~qzStreamFeeder() {
    {
        // The flag changes under the wake mutex so that Run cannot test it, miss the notification
        // and sleep out its nap while the join waits.
        std::lock_guard<std::mutex> guard(wakeMutex_);
        running_.store(false);
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

// Gives one contiguous stretch, never one that wraps. With a ring of 44100 frames, write at 11025
// and played at 0, the room is 33075, up to the ring's end; with write then at 0 and played at
// 3000 it is 3000. Equal positions count as no room.
int32_t qzStreamFeeder::Room() const {
    const qzSampleBuffer* ring = sound_->Buffer();
    if (!ring || ring->frameCount <= 0) {
        return 0;
    }
    // A voice may rest on the ring's end between blocks: it plays frame 0 next.
    const int32_t played = sound_->voice.position.load() % ring->frameCount;
    const int32_t write = writePosition_.load();
    if (played < write) {
        return ring->frameCount - write;
    }
    const int32_t room = played - write;
    return room < kLeastRefill ? 0 : room;
}

void qzStreamFeeder::FillPass() {
    qzSampleBuffer* ring = sound_->Buffer();
    if (!ring || ring->frameCount <= 0) {
        return;
    }
    // Room stops at the ring's end, so going round takes a further pass, and a short read may take
    // another. The limit bounds the retries when a read delivers nothing; Run then naps before
    // trying again.
    for (int pass = 0; pass < 4 && running_.load(); ++pass) {
        const int32_t room = Room();
        if (room == 0) {
            return;
        }
        const int32_t write = writePosition_.load();
        int32_t got = ring->ReadFrames(*stream_, write, room);
        if (got <= 0 && stream_->ended.load()) {
            // A last pass is over: the ring is silenced behind the player instead of going
            // round again with what it held.
            const int32_t channels = ring->stereo ? 2 : 1;
            int16_t* start = ring->samples.data() + static_cast<size_t>(write) * channels;
            std::fill(start, start + static_cast<size_t>(room) * channels, int16_t{0});
            got = room;
        }
        if (got > 0) {
            writePosition_.store((write + got) % ring->frameCount);
        }
    }
}

void qzStreamFeeder::Run() {
    while (running_.load()) {
        FillPass();
        std::unique_lock<std::mutex> lock(wakeMutex_);
        // The predicate ends the nap as soon as the destructor clears the flag.
        wake_.wait_for(lock, sound_->IsPlaying() ? kPlayingNap : kStoppedNap,
                       [this] { return !running_.load(); });
    }
}

void qzStreamFeeder::Seek(float seconds) {
    stream_->Seek(seconds);
    // A playing sound keeps both positions, so what the ring already holds is heard before the new
    // place.
    if (!sound_->IsPlaying() && sound_->Buffer()) {
        sound_->voice.position.store(0);
        writePosition_.store(sound_->Buffer()->frameCount / 4);
    }
}

qzSound::qzSound(qzDS8Audio* device) : device_(device) {}

qzSound::~qzSound() {
    // The feeder goes first, since its thread reads this sound's voice and buffer until it is
    // joined.
    StopFeeder();
    // Never left in the mixer's list: the refill thread would read a freed voice.
    device_->Mixer().Remove(&voice);
    device_->ForgetSound(this);
    Attach(nullptr);
}

void qzSound::Attach(qzSampleBuffer* buffer) {
    if (voice.buffer) {
        voice.buffer->useCount.fetch_sub(1);
    }
    voice.buffer = buffer;
    if (buffer) {
        buffer->useCount.fetch_add(1);
    }
    voice.priority.store(0.0f);
    voice.rate.store(1.0f);
    voice.position.store(0);
    // Comes after the buffer is set, because SetGains picks the mono, stereo or silent routine
    // from it.
    voice.SetGains(1.0f, 0.0f);
}

void qzSound::StartFeeder(std::unique_ptr<qzSoundStream> stream) {
    feeder_ = std::make_unique<qzStreamFeeder>(this, std::move(stream));
}

void qzSound::SetVolume(float volume) {
    // NaN is tested first because clamp would let it through.
    scale_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    effectiveVolume_ = EffectiveScale();
    if (!params3D_) {
        voice.SetGains(effectiveVolume_, voice.pan.load());
    }
    if (feeder_) {
        feeder_->Stream()->SetVolume(effectiveVolume_);
    }
}

// The copy shares the samples and raises their use count. Its voice starts with the values Attach
// sets, and its 3D parameters are fresh ones, not this sound's.
qzSound* qzSound::Clone() {
    auto* copy = new qzSound(device_);
    copy->Attach(voice.buffer);
    copy->name = name.Clone();
    if (params3D_) {
        copy->Enable3D();
    }
    device_->AddSound(copy);
    return copy;
}

void qzSound::Play(bool loop) {
    qzSoundMixer& mixer = device_->Mixer();
    // Held from the playing test to the insertion, so Render cannot retire the voice in between.
    // Add and Remove take the same lock again on this thread, so it must be re-entrant.
    qzLockGuard guard(mixer.Lock());
    if (feeder_) {
        voice.loopCount.store(-1);  // the ring loops; the stream decides when it is over
        feeder_->Stream()->SetLoopCount(loop ? -1 : 1);
    } else {
        voice.loopCount.store(loop ? -1 : 1);
    }
    // On a sound that is already playing, Play changes just the loop count.
    if (!voice.playing.load() && voice.buffer) {
        voice.playing.store(true);
        device_->Update3D(this, 0.0f);
        mixer.Add(&voice);
    }
}

// The position is kept, so a later Play goes on from there; StopAndRewind starts over.
void qzSound::Stop() {
    qzSoundMixer& mixer = device_->Mixer();
    qzLockGuard guard(mixer.Lock());
    mixer.Remove(&voice);
    voice.playing.store(false);
}

void qzSound::SetRate(float rate) {
    rate_ = std::isnan(rate) ? 1.0f : std::clamp(rate, 0.1f, 10.0f);
    if (!params3D_) {
        voice.rate.store(rate_);
    }
}

void qzSound::SetPosition(float seconds) {
    if (feeder_) {
        feeder_->Seek(seconds);
        return;
    }
    // Written as a negated comparison so that NaN also goes to the start.
    if (!voice.buffer || !(seconds > 0.0f)) {
        voice.position.store(0);
        return;
    }
    const double frames = static_cast<double>(voice.buffer->sampleRate) * seconds;
    // The minimum is taken in double before the cast, so a huge time cannot overflow the integer.
    // At 22050 Hz, 1.5 seconds gives frame 33075; a time past the end rests on the frame count.
    voice.position.store(static_cast<int32_t>(std::min<double>(frames, voice.buffer->frameCount)));
}

float qzSound::GetPosition() const {
    // The voice's position wraps with the ring, so the stream has to be asked for the time.
    if (feeder_) {
        return feeder_->Stream()->Tell();
    }
    if (!voice.buffer || voice.buffer->sampleRate <= 0) {
        return 0.0f;
    }
    return static_cast<float>(voice.position.load()) / static_cast<float>(voice.buffer->sampleRate);
}

float qzSound::GetLength() const {
    if (feeder_) {
        return feeder_->Stream()->Length();
    }
    if (!voice.buffer || voice.buffer->sampleRate <= 0) {
        return 0.0f;
    }
    return static_cast<float>(voice.buffer->frameCount) /
           static_cast<float>(voice.buffer->sampleRate);
}

void qzSound::Enable3D() {
    if (!params3D_) {
        params3D_ = std::make_unique<qzSound3D>();
    }
}

void qzSound::SetPan(float pan) {
    pan = std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f);
    if (!params3D_) {
        // The voice's volume already includes the parent scale, so it is passed back unchanged.
        voice.SetGains(voice.volume.load(), pan);
    }
}

void qzSound::SetDistances(float minDistance, float maxDistance) {
    if (params3D_) {
        params3D_->minDistance = minDistance;
        params3D_->maxDistance = maxDistance;
        params3D_->maxDistanceSquared = maxDistance * maxDistance;
    }
}

void qzSound::GetDistances(float& minDistance, float& maxDistance) const {
    // Without 3D parameters the arguments stay untouched, so callers must give them values first.
    if (params3D_) {
        minDistance = params3D_->minDistance;
        maxDistance = params3D_->maxDistance;
    }
}

void qzSound::Set3DPosition(const qzVector3& position, const qzVector3& velocity) {
    if (params3D_) {
        params3D_->position = position;
        params3D_->velocity = velocity;
    }
}

const qzVector3& qzSound::Get3D() const {
    return params3D_ ? params3D_->position : kZeroVector3;
}

void qzSound::SetDoppler(int32_t on) {
    if (params3D_) {
        params3D_->doppler = on;
    }
}

void qzSound::Copy3DState(const qzSound& other) {
    if (params3D_ && other.params3D_) {
        params3D_->storedDistance = other.params3D_->storedDistance;
        params3D_->storedShift = other.params3D_->storedShift;
    }
}
