/*
 * Plays sounds by mixing them into a ring buffer that the output reads in a loop. CreateSound
 * lists a sound until its owner releases it. A one-shot goes to an idle slot, whose thread decodes
 * the file, starts the voice and moves the sound to the one-shot list; Update deletes it there
 * once it has ended. A refill thread renders ahead of the output's cursor. lock_ guards the lists
 * and the slots' requests, the mixer has a lock of its own, and code that holds both takes lock_
 * first.
 */
#include "audio/ds8_audio.h"

#include "foundation/console.h"
#include "foundation/math/scalar.h"
#include "foundation/thread.h"
#include "foundation/timer.h"
#include "platform/audio/audio_output.h"
#include "platform/os/clock.h"
#include "video/video.h"

#include <algorithm>
#include <cmath>

namespace {

// The host's output.
class qzHostOutputRing final : public qzOutputRing {
public:
    explicit qzHostOutputRing(std::unique_ptr<qz::platform::AudioOutput> output)
        : output_(std::move(output)) {}
    int32_t Size() const override { return output_->Size(); }
    // The host's read position serves as the cursor that the refill loop keeps ahead of.
    int32_t WriteCursor() const override { return output_->ReadPosition(); }
    void Write(int32_t offset, const int16_t* frames, int32_t bytes) override {
        output_->Write(offset, frames, bytes);
    }
    void Play() override { output_->Play(); }
    void Stop() override { output_->Stop(); }
    qz::platform::AudioOutput& Host() { return *output_; }

private:
    std::unique_ptr<qz::platform::AudioOutput> output_;
};

// Stands in for a missing device: its cursor moves at the output rate from Play on, and what is
// written goes nowhere.
class qzSilentOutputRing final : public qzOutputRing {
public:
    explicit qzSilentOutputRing(int32_t size) : size_(size) {}
    int32_t Size() const override { return size_; }
    int32_t WriteCursor() const override {
        const int64_t started = started_.load();
        if (started < 0) {
            return 0;
        }
        const int64_t elapsed = qz::platform::MonotonicCount() - started;
        // Multiplied before it is divided, in 64 bits, so that short times are not rounded away.
        const int64_t frames =
            elapsed * qzSoundMixer::kOutputRate / qz::platform::kMonotonicCountsPerSecond;
        // A frame of 16-bit stereo takes 4 bytes: after 300 frames a ring of 1000 bytes stands at
        // 1200 % 1000 = 200.
        return static_cast<int32_t>((frames * 4) % size_);
    }
    void Write(int32_t, const int16_t*, int32_t) override {}
    void Play() override { started_.store(qz::platform::MonotonicCount()); }
    void Stop() override { started_.store(-1); }

private:
    int32_t size_;
    // Negative means not started, which holds the cursor at 0. It is atomic because Play writes it
    // while the refill thread may already be reading it.
    std::atomic<int64_t> started_{-1};
};

constexpr float kSpeedOfSound = 33000.0f;
constexpr float kHighestShift = 0.1499999762f;
constexpr float kLowestShift = -0.1304347664f;
// Compared with squared distances, so it stands for a distance of 100000.
constexpr float kNoListenerYet = 1e10f;

// The distance measure the Doppler shift compares from frame to frame.
float DopplerMeasure(float distance) {
    // The measure grows faster than the distance: 100 gives about 501, and one unit further adds
    // nearly 7.
    return std::pow(distance, 1.35f);
}

}  // namespace

qzDS8Audio::qzDS8Audio() {
    for (Slot& slot : slots_) {
        // The thread keeps a reference to its slot and a pointer to the device, so neither may
        // move while it runs.
        slot.thread = std::thread([this, &slot] { RunSlot(slot); });
    }
}

// The threads are stopped before what they use is destroyed: the refill thread before the output,
// the slot threads before the lists. lock_ is taken only after the joins, because a slot thread in
// the middle of a request needs it to finish.
qzDS8Audio::~qzDS8Audio() {
    running_.store(false);
    if (refillThread_.joinable()) {
        refillThread_.join();
    }
    if (output_) {
        output_->Stop();
        output_.reset();
    }
    for (Slot& slot : slots_) {
        // Set before the event, so that the thread sees it when it wakes.
        slot.quit.store(true);
        slot.event.Set();
        if (slot.thread.joinable()) {
            slot.thread.join();
        }
    }
    qzLockGuard guard(lock_);
    for (Slot& slot : slots_) {
        delete slot.sound;  // requested but never started
        slot.sound = nullptr;
        slot.pending.reset();
    }
    for (OneShot& oneShot : oneShots_) {
        if (oneShot.handle) {
            oneShot.handle->sound = nullptr;
        }
        delete oneShot.sound;
    }
    oneShots_.clear();
    // Sounds their owners did not release: their voices and feeders must not outlive the mixer.
    while (!sounds_.empty()) {
        qzSound* sound = sounds_.back();
        sounds_.pop_back();
        delete sound;
    }
    for (qzAudioListener* listener : listeners_) {
        delete listener;
    }
    listeners_.clear();
    // The buffers go after the sounds that were attached to them.
    cache_.clear();
}

qzAudio* CreateDS8Audio(int) {
    return new qzDS8Audio;
}

void qzDS8Audio::Init(int, qzWindow*) {
    // A second call does nothing, so the refill thread is started only once.
    if (output_) {
        return;
    }
    std::string error;
    auto host =
        qz::platform::AudioOutput::Open(qzSoundMixer::kOutputRate, kOutputBufferBytes, &error);
    if (!host) {
        ConsolePrintf(&g_Console, "DS8Audio: Failed initing DirectSound");
        ConsolePrintDebug(&g_Console, "DS8Audio: %s", error.c_str());
        // With a cursor that still moves, the refill loop keeps rendering, and sounds advance and
        // end as they would on a real device.
        output_ = std::make_unique<qzSilentOutputRing>(kOutputBufferBytes);
    } else {
        LogPrintfVerbose(&g_Console, "DS8Audio: DirectSound inited");
        LogPrintfVerbose(&g_Console, "DS8Audio: Primary buffer created");
        LogPrintfVerbose(&g_Console, "DS8Audio: Primary buffer configured");
        LogPrintfVerbose(&g_Console, "DS8Audio: BufferSize = %d", host->Size());
        driverName_ = host->DriverName();
        deviceOutput_ = true;
        // A tap given before the device was opened has waited here, and is set before playback
        // starts.
        if (pendingTap_) {
            host->SetTap(std::move(pendingTap_));
        }
        output_ = std::make_unique<qzHostOutputRing>(std::move(host));
    }
    // Must be true before the thread starts, or its loop could end at once.
    running_.store(true);
    refillThread_ = std::thread([this] { Refill(); });
    output_->Play();
}

void qzDS8Audio::SetOutputTap(std::function<void(const uint8_t*, int32_t)> tap) {
    if (deviceOutput_) {
        // The cast holds because deviceOutput_ is set only where the output made is a
        // qzHostOutputRing.
        static_cast<qzHostOutputRing*>(output_.get())->Host().SetTap(std::move(tap));
    } else {
        pendingTap_ = std::move(tap);
    }
}

// Runs on the refill thread and writes 20 ms at a time, 40 ms ahead of its own position in the
// ring. Each time the cursor has passed that position, the next two blocks are rendered and the
// position moves on by as much. All offsets are in bytes and wrap at the ring's size.
void qzDS8Audio::Refill() {
    qzThread* self = qzThread::Current();
    self->SetPriority(1.0f);
    qzThread::Close(&self);

    constexpr int32_t block = qzSoundMixer::kOutputBytesPerSecond / 100;  // 10 ms
    const int32_t size = output_->Size();
    std::vector<int16_t> staging(block);  // two blocks of 16-bit stereo
    int32_t position = 0;
    while (running_.load()) {
        const int32_t cursor = output_->WriteCursor();
        // When the cursor has wrapped and the position has not, the cursor counts as one ring
        // further on: with a size of 1000, a position of 900 and a cursor of 100, 1100 > 900 makes
        // a write due.
        const bool due = (cursor < size / 2 && position > size / 2) ? cursor + size > position
                                                                    : cursor > position;
        if (!due) {
            SleepSeconds(0.0025f);
            continue;
        }
        const int32_t offset = (position + 4 * block) % size;
        const int32_t first = std::min(2 * block, size - offset);
        // A write across the ring's end is split in two. With a size of 1000, blocks of 40 and a
        // position of 800, the offset is 960, so 40 bytes go there and the other 40 to the start.
        const int32_t parts[2][2] = {{offset, first}, {0, 2 * block - first}};
        for (const auto& part : parts) {
            if (part[1] <= 0) {
                continue;
            }
            {
                // Held for the rendering only, so that the write to the output does not keep other
                // threads from the mixer.
                qzLockGuard guard(mixer_.Lock());
                mixer_.Render(part[1]);
                mixer_.Write(staging.data());
            }
            output_->Write(part[0], staging.data(), part[1]);
        }
        position = (position + 2 * block) % size;
        // Half the time just written, which lets the loop catch up when it has fallen behind.
        SleepSeconds(0.01f);
    }
}

qzAudioListener* qzDS8Audio::AddListener(qzAudioListenerSource* source) {
    // Under the lock: slot threads place their sounds from the listeners.
    qzLockGuard guard(lock_);
    auto* listener = new qzAudioListener;
    listener->source = source;
    listeners_.push_back(listener);
    return listener;
}

bool qzDS8Audio::RemoveListener(qzAudioListenerSource* source) {
    qzLockGuard guard(lock_);
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
        // Only the first match is removed, so a source added twice must be removed twice. The
        // listener that AddListener returned is deleted here and must not be used afterwards.
        if ((*it)->source == source) {
            delete *it;
            listeners_.erase(it);
            return true;
        }
    }
    return false;
}

void qzDS8Audio::SetMaxVoices(int count) {
    qzLockGuard guard(mixer_.Lock());
    mixer_.maxVoices.store(count);
}

void qzDS8Audio::SetSoundEnabled(float enabled) {
    mixer_.muted.store(enabled == 0.0f);
}

void qzDS8Audio::SetMasterPitch(float pitch) {
    qzLockGuard guard(mixer_.Lock());
    mixer_.masterPitch.store(pitch);
}

// Finds the decoded buffer for a name or makes it. The caller enters with lock_ held and has it
// again on return, but it is released during decoding, so what was read from the lists or slots
// before the call may have changed. The caller should attach a sound before it lets go of the
// lock, since FreeOneUnusedBuffer may erase a buffer with a use count of 0.
qzSampleBuffer* qzDS8Audio::SharedBuffer(const qzSharedString& name, qzSoundStream& stream,
                                         std::unique_lock<qzLock>& lock) {
    auto find = [&]() -> qzSampleBuffer* {
        for (CacheEntry& entry : cache_) {
            // A streamed entry is filled from one sound's own stream, so it is never shared by
            // name.
            if (!entry.streamed && entry.name.EqualsNoCase(name)) {
                return entry.buffer.get();
            }
        }
        return nullptr;
    };
    if (qzSampleBuffer* found = find()) {
        return found;
    }
    // Decoding a whole file takes a while: the main thread's update must not wait for it.
    lock.unlock();
    auto decoded = std::make_unique<qzSampleBuffer>(stream, false);
    lock.lock();
    if (qzSampleBuffer* found = find()) {
        return found;  // another slot decoded the same file meanwhile
    }
    cache_.push_back({name.Clone(), std::move(decoded), false});
    // The pointer stays good when the cache grows, because the entry owns the buffer through a
    // unique_ptr.
    return cache_.back().buffer.get();
}

// Erases at most one buffer per call, the first with no users, and is called with lock_ held after
// a sound is deleted. Two unused buffers take two calls.
void qzDS8Audio::FreeOneUnusedBuffer() {
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->buffer->useCount.load() == 0) {
            cache_.erase(it);
            return;
        }
    }
}

qzSound* qzDS8Audio::CreateSound(qzSoundDescription& description) {
    if (!description.stream) {
        description.SetDefault();
    }
    std::unique_lock<qzLock> lock(lock_);
    qzSampleBuffer* buffer;
    if (description.streamed) {
        // Each streamed sound gets a new entry, even when the same file is already playing.
        cache_.push_back({description.name.Clone(),
                          std::make_unique<qzSampleBuffer>(*description.stream, true), true});
        buffer = cache_.back().buffer.get();
    } else {
        buffer = SharedBuffer(description.name, *description.stream, lock);
    }
    auto* sound = new qzSound(this);
    sound->name = description.name.Clone();
    sound->Attach(buffer);
    sounds_.push_back(sound);
    lock.unlock();
    if (description.streamed) {
        // The feeder takes the stream over, which leaves the description without one; for a sound
        // decoded whole, the stream stays in the description.
        sound->StartFeeder(std::move(description.stream));
    }
    if (description.positional) {
        sound->Enable3D();
    }
    return sound;
}

void qzDS8Audio::ReleaseSound(qzSound* sound) {
    qzLockGuard guard(lock_);
    auto listed = std::find(sounds_.begin(), sounds_.end(), sound);
    // The pointer is looked up by address and not followed, so one that was already released does
    // no harm here.
    if (!sound || listed == sounds_.end()) {
        return;  // not made by CreateSound or Clone, or released already
    }
    sounds_.erase(listed);
    sound->Stop();
    delete sound;  // joins a streamed sound's feeder first
    FreeOneUnusedBuffer();
}

void qzDS8Audio::AddSound(qzSound* sound) {
    qzLockGuard guard(lock_);
    sounds_.push_back(sound);
}

// Takes the sound off the list without deleting it; a sound that is not listed is ignored.
void qzDS8Audio::ForgetSound(qzSound* sound) {
    qzLockGuard guard(lock_);
    auto listed = std::find(sounds_.begin(), sounds_.end(), sound);
    if (listed != sounds_.end()) {
        sounds_.erase(listed);
    }
}

// Null when every slot is busy, in which case the callers drop the one-shot instead of queueing
// it. Called with lock_ held.
qzDS8Audio::Slot* qzDS8Audio::FreeSlot() {
    for (Slot& slot : slots_) {
        if (slot.idle.load()) {
            return &slot;
        }
    }
    return nullptr;
}

// Fills an idle slot and wakes its thread; the caller holds lock_ and has checked that there is a
// stream. The sound is not entered in sounds_, so ReleaseSound ignores it: the slot holds it
// first, then the one-shot list. A null position makes a sound that is not positional.
void qzDS8Audio::Request(Slot* slot, qzSoundDescription& description, float volume,
                         qzSoundHandle* handle, const qzVector3* position, float minDistance,
                         float maxDistance) {
    auto* sound = new qzSound(this);
    sound->name = description.name.Clone();
    slot->pending = std::move(description.stream);
    sound->SetVolume(volume);
    if (position) {
        sound->Enable3D();
        sound->Set3DPosition(*position, kZeroVector3);
        sound->SetDistances(minDistance, maxDistance);
    }
    slot->sound = sound;
    slot->handle = handle;
    if (handle) {
        // The holder sees the sound from now on, before the file is decoded.
        handle->sound = sound;
    }
    // Cleared here and not by the slot's thread, so that a second request made before the thread
    // wakes goes to another slot.
    slot->idle.store(false);
    slot->event.Set();
}

void qzDS8Audio::PlayOnFreeSlot3D(qzSoundDescription& description, const qzVector3& position,
                                  float minDistance, float maxDistance, float volume,
                                  qzSoundHandle* handle) {
    qzLockGuard guard(lock_);
    Slot* slot = FreeSlot();
    // When nothing can be played, the handle is left as it was.
    if (slot && description.stream) {
        Request(slot, description, volume, handle, &position, minDistance, maxDistance);
    }
}

void qzDS8Audio::PlayOnFreeSlot(qzSoundDescription& description, float volume,
                                qzSoundHandle* handle) {
    qzLockGuard guard(lock_);
    Slot* slot = FreeSlot();
    if (slot && description.stream) {
        Request(slot, description, volume, handle, nullptr, 0.0f, 0.0f);
    }
}

// Body of a slot thread, serving one request per wake-up. It takes the stream under lock_, gets
// the buffer through SharedBuffer, which gives the lock up while it decodes, then starts the sound
// and hands it to the one-shot list.
void qzDS8Audio::RunSlot(Slot& slot) {
    for (;;) {
        slot.event.Wait();
        // Checked before the request is looked at, so a request still waiting at shutdown is left
        // for the destructor to delete.
        if (slot.quit.load()) {
            return;
        }
        std::unique_lock<qzLock> lock(lock_);
        std::unique_ptr<qzSoundStream> stream = std::move(slot.pending);
        qzSound* sound = slot.sound;
        if (stream && sound) {
            qzSharedString name = stream->Name().Clone();
            qzSampleBuffer* buffer = SharedBuffer(name, *stream, lock);
            stream.reset();
            sound->Attach(buffer);
            sound->voice.SetGains(sound->EffectiveVolume(), sound->voice.pan.load());
            sound->Play(false);
            // Read after the decoding: the holder may have forgotten its handle meanwhile.
            oneShots_.push_back({sound, slot.handle});
            slot.sound = nullptr;
            slot.handle = nullptr;
        }
        // Set last and with lock_ still held, so whoever finds the slot idle under the lock also
        // finds its sound and handle cleared.
        slot.idle.store(true);
    }
}

bool qzDS8Audio::SlotsIdle() {
    qzLockGuard guard(lock_);
    return std::all_of(std::begin(slots_), std::end(slots_),
                       [](const Slot& slot) { return slot.idle.load(); });
}

// The sound itself plays on to its end; it just has no one to report to.
void qzDS8Audio::ForgetSoundHandle(qzSoundHandle* handle) {
    qzLockGuard guard(lock_);
    for (OneShot& oneShot : oneShots_) {
        if (oneShot.handle == handle) {
            oneShot.handle = nullptr;
        }
    }
    // A request still being decoded would otherwise report to a handle that is gone.
    for (Slot& slot : slots_) {
        if (slot.handle == handle) {
            slot.handle = nullptr;
        }
    }
}

// Deletes nothing and tells no handle: the next Update finds the one-shots no longer playing,
// reports them and frees them. Sounds made by CreateSound are not touched.
void qzDS8Audio::StopAll() {
    qzLockGuard guard(lock_);
    qzLockGuard mixerGuard(mixer_.Lock());
    for (OneShot& oneShot : oneShots_) {
        oneShot.sound->StopAndRewind();
    }
}

void qzDS8Audio::Update(float frameTime) {
    qzLockGuard guard(lock_);
    qzLockGuard mixerGuard(mixer_.Lock());
    // Listeners are read first, because the sounds below are placed against these positions.
    for (qzAudioListener* listener : listeners_) {
        qzAudioListenerSource* source = listener->source;
        listener->position = source->GetListenerPosition();
        listener->rotation = Matrix3FromQuaternion(source->GetListenerOrientation());
        listener->velocity = source->GetListenerVelocity();
    }
    for (qzSound* sound : sounds_) {
        if (sound->IsPlaying()) {
            Update3D(sound, frameTime);
        }
    }
    // Every finished one-shot goes in the frame it is found, so the list cannot outgrow what
    // is actually playing.
    for (size_t i = 0; i < oneShots_.size();) {
        // Copied, because the entry is erased before its handle is told.
        OneShot oneShot = oneShots_[i];
        if (oneShot.sound->IsPlaying()) {
            Update3D(oneShot.sound, frameTime);
            ++i;
            continue;
        }
        // The next entry moves into this index, so i is not advanced on this path.
        oneShots_.erase(oneShots_.begin() + static_cast<ptrdiff_t>(i));
        if (oneShot.handle) {
            // Runs with both locks held and with the handle's sound still set. The handle must
            // survive the call, as it is written to right after.
            oneShot.handle->OnSoundEnded();
            oneShot.handle->sound = nullptr;
        }
        delete oneShot.sound;
        FreeOneUnusedBuffer();
    }
}

// Sets a voice's volume, pan and rate from the nearest listener, and keeps the distance measure
// and pitch shift for the next frame. Called with lock_ held, which keeps the listeners in place.
// A sound without 3D parameters is left as it is.
void qzDS8Audio::Update3D(qzSound* sound, float frameTime) {
    qzSound3D* params = sound->Params3D();
    if (!params) {
        return;
    }
    qzVoice& voice = sound->voice;
    if (listeners_.empty()) {
        // With no one to hear it the sound is silent, but it keeps its normal rate and so its
        // place in time.
        voice.SetGains(0.0f, 0.0f);
        voice.rate.store(sound->Rate());
        params->storedDistance = 0.0f;
        return;
    }
    const qzAudioListener* nearest = listeners_.front();
    float nearestSquared = kNoListenerYet;
    bool found = false;
    for (const qzAudioListener* listener : listeners_) {
        const float squared =
            Vector3LengthSquared(Vector3Subtract(params->position, listener->position));
        if (squared < nearestSquared) {
            nearestSquared = squared;
            nearest = listener;
            found = true;
        }
    }
    if (!found) {
        // Every listener is further away than the search starts from: measure the first.
        nearestSquared = Vector3LengthSquared(Vector3Subtract(params->position, nearest->position));
    }
    const float distance = 1.0f / FastInverseSqrt(nearestSquared);
    // The negated test also sends a NaN distance down the silent path.
    if (!(nearestSquared <= params->maxDistanceSquared)) {
        voice.SetGains(0.0f, 0.0f);
        voice.rate.store(sound->Rate());
        // Kept in the Doppler measure, so that coming back into range is no jump in speed.
        params->storedDistance = DopplerMeasure(distance);
        return;
    }
    const qzVector3 offset =
        Vector3Rotate(Vector3Subtract(params->position, nearest->position), nearest->rotation);
    const float range = params->maxDistance - params->minDistance;
    float falloff;
    if (range > 0.0f) {
        // Volume falls in a straight line: with distances 5 and 80, a sound at 20 has a falloff of
        // 15 / 75 = 0.2 and plays at 80 percent.
        falloff = std::clamp((distance - params->minDistance) / range, 0.0f, 1.0f);
    } else {
        // Equal distances: full volume inside, silent from the edge on.
        falloff = distance >= params->maxDistance ? 1.0f : 0.0f;
    }
    // The sideways share of the turned offset: an x of 3 at a distance of 5 gives 0.6. A sound
    // right at the listener has no direction and stays in the centre.
    const float pan = distance > 0.0f && std::isfinite(distance) ? offset.x / distance : 0.0f;
    voice.SetGains((1.0f - falloff) * sound->EffectiveVolume(), pan);
    voice.rate.store(sound->Rate());

    const float measure = DopplerMeasure(distance);
    // A zero step cannot be divided by. The measure is still stored, so that the next frame
    // compares with the current place.
    if (frameTime == 0.0f || params->doppler == 0) {
        params->storedShift = 0.0f;
        params->storedDistance = measure;
        return;
    }
    // Positive when the sound comes closer: a measure going from 520 to 500 in 0.02 s gives 1000.
    // The shift is then 33000 / 32000 - 1 = 0.031, and a quarter of that, 0.0078, is kept. Moving
    // away at the same speed gives -0.029, of which half is kept.
    const float speed = (measure - params->storedDistance) / -frameTime;
    float shift = kSpeedOfSound / (kSpeedOfSound - speed) - 1.0f;
    shift *= shift > 0.0f ? 0.25f : 0.5f;
    // NaN is tested for first because std::clamp would let it through, and it would then stay in
    // storedShift.
    shift = std::isnan(shift) ? 0.0f : std::clamp(shift, kLowestShift, kHighestShift);
    // At a step of 0.02 s the shift moves a tenth of the way to its target, which softens jumps;
    // at 0.2 s the factor reaches 1.
    const float smoothed = LerpClamped(params->storedShift, shift, frameTime * 5.0f);
    voice.rate.store(sound->Rate() + smoothed);
    params->storedDistance = measure;
    params->storedShift = smoothed;
}

size_t qzDS8Audio::SoundCount() {
    qzLockGuard guard(lock_);
    // Counts the sounds that have owners; one-shots are counted apart.
    return sounds_.size();
}

size_t qzDS8Audio::OneShotCount() {
    qzLockGuard guard(lock_);
    return oneShots_.size();
}

size_t qzDS8Audio::CachedBufferCount() {
    qzLockGuard guard(lock_);
    return cache_.size();
}

void qzDS8Audio::PrintStats() {
    size_t active, mixed;
    {
        // Released before lock_ is taken. Holding both here would nest them in the reverse of the
        // order in Update and StopAll, which can deadlock between threads.
        qzLockGuard guard(mixer_.Lock());
        active = mixer_.ActiveCount();
        mixed = static_cast<size_t>(mixer_.LastMixedCount());
    }
    qzLockGuard guard(lock_);
    const std::string output = deviceOutput_ ? driverName_ : std::string("none (silent)");
    // The counts are cast because %d expects an int and size_t may be wider.
    ConsolePrintf(
        &g_Console,
        "DS8Audio: %d voices playing, %d mixed in the last block, %d sounds, %d one-shots, "
        "%d buffers cached, output %s",
        static_cast<int>(active), static_cast<int>(mixed), static_cast<int>(sounds_.size()),
        static_cast<int>(oneShots_.size()), static_cast<int>(cache_.size()), output.c_str());
}
