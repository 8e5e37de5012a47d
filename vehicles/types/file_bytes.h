// Whole-file reads and reported writes for the vehicle type files, through the mounted file
// systems. Readers take the whole file into memory first, so every count they read can be
// measured against the bytes that are really there.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>
#include <vector>

// The file's bytes; false when no mounted file system has the file (the stream's size -1).
bool ReadVehicleFile(const qzSharedString& path, std::vector<uint8_t>& bytes);
// Writes the bytes under the write folder. False, with the console line "Failed writing
// <path>", when not every byte reached the file.
bool WriteVehicleFile(const qzSharedString& path, const std::vector<uint8_t>& bytes);
