// How the engine reaches the audio device, which is built above it (audio/ depends on app/).
//
// The program fills `g_AudioDeviceHooks` before `RunEngine` (program/main.cpp calls
// `InstallAudioDevice`, audio/audio_device_install.h); the start-up creates the device with the
// window and the engine drives it each frame only through these. Without hooks the engine runs
// without sound.
#pragma once

class qzAudio;
class qzWindow;

struct qzAudioDeviceHooks {
    // Creates and initialises the device for the window.
    qzAudio* (*create)(qzWindow* window) = nullptr;
    void (*beginFrame)(qzAudio* audio) = nullptr;
    // With the frame time, at the very end of the frame.
    void (*update)(qzAudio* audio, float frameTime) = nullptr;
    void (*endFrame)(qzAudio* audio) = nullptr;
    void (*destroy)(qzAudio* audio) = nullptr;
};

extern qzAudioDeviceHooks g_AudioDeviceHooks;
