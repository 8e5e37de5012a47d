// Hands the engine (app/) the operations it needs of the video device: the program calls
// `InstallVideoDevice` once before `RunEngine`, and the start-up then creates the device
// through `g_VideoDeviceHooks` (app/video_device_hooks.h).
#pragma once

void InstallVideoDevice();
