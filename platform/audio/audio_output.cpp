#include "platform/audio/audio_output.h"

#include <SDL.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/window/sdl_functions.h"  // last: its functions load at first call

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

// Takes what the libraries below SDL write on standard error while it lives: without a sound
// card the sound library prints a line for every card and device it looks for, and the
// program's terminal is the program's own. `Folded` gives the text as one line.
class LibraryChatter {
public:
    LibraryChatter() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = file_ ? ::dup(STDERR_FILENO) : -1;
        if (saved_ >= 0 && ::dup2(::fileno(file_), STDERR_FILENO) < 0) {
            ::close(saved_);
            saved_ = -1;
        }
    }
    ~LibraryChatter() { Restore(); }
    LibraryChatter(const LibraryChatter&) = delete;
    LibraryChatter& operator=(const LibraryChatter&) = delete;

    // Ends the capture; the lines written meanwhile, joined: "first line (and N more lines)".
    std::string Folded() {
        Restore();
        if (!file_) {
            return {};
        }
        std::string text;
        std::rewind(file_);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;) {
            text.append(buffer, n);
        }
        std::fclose(file_);
        file_ = nullptr;
        const size_t end = text.find('\n');
        std::string first = text.substr(0, end);
        size_t more = 0;
        for (size_t at = end; at != std::string::npos && at + 1 < text.size();
             at = text.find('\n', at + 1)) {
            ++more;
        }
        if (more > 0) {
            first += " (and " + std::to_string(more) + " more lines)";
        }
        return first;
    }

private:
    void Restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }

    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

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
    LibraryChatter chatter;
    // A failure's reason carries what the libraries said; after a success it is dropped.
    auto failWithChatter = [&](std::string why) {
        const std::string said = chatter.Folded();
        if (!said.empty()) {
            why += "; the sound library said: " + said;
        }
        if (error) {
            *error = why;
        }
        return nullptr;
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return failWithChatter(SDL_GetError());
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
        return failWithChatter(why);
    }
    chatter.Folded();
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
