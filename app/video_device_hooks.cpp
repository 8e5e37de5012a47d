/*
 * Defines the one shared hook table, whose pointers all start null, so no video device exists
 * until the program fills it in.
 */
#include "app/video_device_hooks.h"

qzVideoDeviceHooks g_VideoDeviceHooks;
