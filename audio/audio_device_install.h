// Hands the engine (app/) the audio device: the program calls `InstallAudioDevice` once before
// `RunEngine`. It appends the sound decoders to the "SoundFactory", registers the audio
// commands, and fills `g_AudioDeviceHooks` (app/audio_device_hooks.h), through which the
// start-up creates the device with the game window and the engine drives it every frame.
//
// The demo's start sound: when the variable "StartSound" names a sound file, the device plays
// it once as soon as it is up.
#pragma once

void InstallAudioDevice();
