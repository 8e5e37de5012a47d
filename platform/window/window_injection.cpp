#include "platform/window/window_injection.h"

#include <SDL.h>

#include "platform/window/sdl_functions.h"  // last: its functions load at first call

namespace qz::platform {

bool PostDroppedFiles(const NativeWindow& window, const std::vector<std::string>& hostPaths) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        return false;
    }
    const uint32_t windowId = SDL_GetWindowID(static_cast<SDL_Window*>(window.HostHandle()));
    auto post = [windowId](uint32_t type, const std::string* path) {
        SDL_Event event{};
        event.type = type;
        event.drop.windowID = windowId;
        // The pump frees each file name with the host's allocator, as it does the desktop's.
        event.drop.file = path ? SDL_strdup(path->c_str()) : nullptr;
        if (SDL_PushEvent(&event) == 1) {
            return true;
        }
        SDL_free(event.drop.file);
        return false;
    };
    bool posted = post(SDL_DROPBEGIN, nullptr);
    for (const std::string& path : hostPaths) {
        posted = posted && post(SDL_DROPFILE, &path);
    }
    return posted && post(SDL_DROPCOMPLETE, nullptr);
}

}  // namespace qz::platform
