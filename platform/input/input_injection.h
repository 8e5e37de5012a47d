// Synthetic host input: events posted as the devices would send them, and virtual joysticks.
// Tests and tools drive the input system with these; nothing of the game calls them.
#pragma once

#include <cstdint>
#include <string>

namespace qz::platform {

// A key by its scan code (the engine's keyboard key code); false when the host has no key for
// the code.
bool PostKey(int32_t code, bool down);
// Movement relative to the last position; `x`, `y` is the new position in screen pixels.
void PostMouseMotion(int32_t x, int32_t y, int32_t dx, int32_t dy);
// `button`: 0 left, 1 right, 2 middle, 3 and 4 the side buttons.
void PostMouseButton(int32_t button, bool down, int32_t x, int32_t y);
// Notches; positive rolls forward (away from the user).
void PostMouseWheel(int32_t steps);
// Typed text, UTF-8.
void PostText(const std::string& utf8);
// Drops every waiting host event (the window pump would otherwise find them later).
void DiscardPostedEvents();

// Attaches a virtual joystick; its enumeration index, or -1.
int32_t AttachVirtualJoystick(int32_t axes, int32_t buttons, int32_t hats);
void DetachVirtualJoystick(int32_t index);
// Values take effect at the host's next joystick update.
void SetVirtualJoystickAxis(int32_t index, int32_t axis, int16_t value);
void SetVirtualJoystickButton(int32_t index, int32_t button, bool down);

}  // namespace qz::platform
