#include "platform/audio/audio_output.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace qz::platform {

struct AudioOutput::State {
    SDL_AudioDeviceID device = 0;
    std::vector<uint8_t> ring;
    std::atomic<int32_t> readPosition{0};
    bool playing = false;  // read and written under the device lock
    int32_t periodBytes = 0;
    std::string driver;
    Tap tap;
};

namespace {

constexpr int32_t kFrameBytes = 4;
// Short periods keep the device's read position moving in small steps, so a mixer writing a
// few tens of milliseconds ahead of it is never overtaken.
constexpr Uint16 kPeriodFrames = 512;

void Pull(void* userData, Uint8* stream, int length) {
    auto* state = static_cast<AudioOutput::State*>(userData);
    if (!state->playing) {
        std::memset(stream, 0, static_cast<size_t>(length));
    } else {
        const auto size = static_cast<int32_t>(state->ring.size());
        int32_t position = state->readPosition.load(std::memory_order_relaxed);
        int32_t done = 0;
        while (done < length) {
            const int32_t part = std::min(length - done, size - position);
            std::memcpy(stream + done, state->ring.data() + position, static_cast<size_t>(part));
            done += part;
            position = (position + part) % size;
        }
        state->readPosition.store(position, std::memory_order_release);
    }
    if (state->tap) {
        state->tap(stream, length);
    }
}

}  // namespace

std::unique_ptr<AudioOutput> AudioOutput::Open(int32_t rate, int32_t ringBytes,
                                               std::string* error) {
    auto fail = [error](const char* why) {
        if (error) {
            *error = why;
        }
        return nullptr;
    };
    ringBytes -= ringBytes % kFrameBytes;
    if (ringBytes <= 0 || rate <= 0) {
        return fail("bad output format");
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return fail(SDL_GetError());
    }
    auto state = std::make_unique<State>();
    state->ring.assign(static_cast<size_t>(ringBytes), 0);
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 2;
    wanted.samples = kPeriodFrames;
    wanted.callback = Pull;
    wanted.userdata = state.get();
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware takes, so the ring's format
    // is fixed whatever the device.
    state->device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (state->device == 0) {
        std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (error) {
            *error = why;
        }
        return nullptr;
    }
    state->periodBytes = static_cast<int32_t>(obtained.samples) * kFrameBytes;
    const char* driver = SDL_GetCurrentAudioDriver();
    state->driver = driver ? driver : "";
    SDL_PauseAudioDevice(state->device, 0);
    return std::unique_ptr<AudioOutput>(new AudioOutput(std::move(state)));
}

AudioOutput::AudioOutput(std::unique_ptr<State> state) : state_(std::move(state)) {}

AudioOutput::~AudioOutput() {
    // Closing waits for the device's thread, so the callback never sees a freed ring.
    SDL_CloseAudioDevice(state_->device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int32_t AudioOutput::Size() const {
    return static_cast<int32_t>(state_->ring.size());
}

int32_t AudioOutput::ReadPosition() const {
    return state_->readPosition.load(std::memory_order_acquire);
}

void AudioOutput::Write(int32_t offset, const void* bytes, int32_t count) {
    const int32_t size = Size();
    if (count <= 0 || offset < 0) {
        return;
    }
    count = std::min(count, size);
    offset %= size;
    const auto* source = static_cast<const uint8_t*>(bytes);
    SDL_LockAudioDevice(state_->device);
    int32_t done = 0;
    while (done < count) {
        const int32_t part = std::min(count - done, size - offset);
        std::memcpy(state_->ring.data() + offset, source + done, static_cast<size_t>(part));
        done += part;
        offset = (offset + part) % size;
    }
    SDL_UnlockAudioDevice(state_->device);
}

void AudioOutput::Play() {
    SDL_LockAudioDevice(state_->device);
    state_->playing = true;
    SDL_UnlockAudioDevice(state_->device);
}

void AudioOutput::Stop() {
    SDL_LockAudioDevice(state_->device);
    state_->playing = false;
    SDL_UnlockAudioDevice(state_->device);
}

int32_t AudioOutput::PeriodBytes() const {
    return state_->periodBytes;
}

std::string AudioOutput::DriverName() const {
    return state_->driver;
}

void AudioOutput::SetTap(Tap tap) {
    SDL_LockAudioDevice(state_->device);
    state_->tap = std::move(tap);
    SDL_UnlockAudioDevice(state_->device);
}

}  // namespace qz::platform
