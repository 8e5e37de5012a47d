// The audio subsystem's part of the start-up: `RegisterAudio` appends the sound decoders to the
// "SoundFactory" and registers the audio commands, before the configuration runs;
// `CreateAudioDevice` makes the device for the game window (silent when the host has no sound
// device), which the program then hands to the engine.
//
// The demo's start sound: when the variable "StartSound" names a sound file, the device plays
// it once as soon as it is up.
#pragma once

class qzAudio;
class qzEngine;
class qzWindow;

void RegisterAudio(qzEngine& engine);
qzAudio* CreateAudioDevice(qzWindow* window);
