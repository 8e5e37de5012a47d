/*
 * Starts without a display, so callers test the pointer first.
 */
#include "menu/hud_display.h"

qzHUDDisplay* g_HUD = nullptr;
