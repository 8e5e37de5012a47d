// Start-up's choice of input system: with "InputHandler" above 0 and the Wii remote library
// present in the program's folder, the Wii variant (keyboard, mouse and remotes); otherwise the
// plain one (keyboard, mouse and joysticks). Never null; the caller owns the result and calls
// `qzInput::Init` with the main window once the audio device is up.
#pragma once

#include <cstdint>

class qzInput;

qzInput* CreateInputSystem(int32_t handler);
