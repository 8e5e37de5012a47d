// The audio device's console commands, created once and registered in the engine's command
// map at start-up: PRINTAUDIOSTATS prints the device's statistics (nothing without a device).
#pragma once

#include "foundation/console_command.h"

#include <memory>
#include <vector>

std::vector<std::unique_ptr<qzConsoleCommand>> CreateAudioCommands();
