// Plugs the input system into the engine: start-up creates it in the device branch, the main
// window's typed characters go to its text receivers, and BIND and UNBIND join the engine's
// commands. The program calls it once, before the engine starts.
#pragma once

void InstallInputSystem();
