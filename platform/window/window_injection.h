// Synthetic host window events, posted as the desktop would send them, for tests and tools:
// nothing of the game calls these. The window's pump picks them up at its next run.
#pragma once

#include "platform/window/native_window.h"

#include <string>
#include <vector>

namespace qz::platform {

// One drop of files on `window`, in the given order (host paths, UTF-8); false when the host
// did not take the events.
bool PostDroppedFiles(const NativeWindow& window, const std::vector<std::string>& hostPaths);

}  // namespace qz::platform
