// Whole-file reads and writes by engine path, for the loaders and writers that need nothing
// more than the bytes. Reads look in the data folder (the current directory); writes go under
// the write folder named by the variable `WritePath` (the current directory when it is unset).
#pragma once

#include "foundation/shared_string.h"

#include <vector>

bool ReadEngineFile(const qzSharedString& path, std::vector<char>& bytes);
bool WriteEngineFile(const qzSharedString& path, const void* data, size_t size);
