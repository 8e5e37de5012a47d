/*
 * Holds the engine's one hook table, empty until the program fills it.
 */
#include "app/audio_device_hooks.h"

qzAudioDeviceHooks g_AudioDeviceHooks;
