// Process-wide switches set from the command line before the program body runs.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>

// The configuration file of console commands that start-up runs; "Autoexec.cfg" by default,
// replaced by a command-line item ending in ".CFG".
extern qzSharedString g_ConfigFileName;

// The configuration file that graphics detection writes and start-up reads: "Config.cfg".
extern const qzSharedString g_SavedConfigFileName;

// Set by "OutputFiles=1": every file read from disk is also copied under "Output\".
extern uint8_t g_OutputFiles;
