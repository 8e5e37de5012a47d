// Libraries that only a display, the fonts, a few file formats or the web services need, loaded
// the first time one of their functions is called instead of when the program starts. A
// dedicated server without a window never maps the window system, the sound server, the font
// matcher, the TIF decoder, the program translator, the movie player's media framework or the
// HTTP client (with its TLS, name and compression libraries), and starts in a fraction of the
// time.
//
// A source file that calls such a library includes the library's own header, then, last, the
// list of its functions (platform/window/sdl_functions.h, platform/font/glyph_functions.h,
// platform/image/tiff_functions.h, platform/d3d/spirv_cross_functions.h,
// platform/media/media_functions.h, net/curl_functions.h). Each name in a list is
// a macro that calls through a pointer looked up once, at the first call:
//
//     #include <SDL.h>
//     #include "platform/window/sdl_functions.h"
//     ...
//     SDL_InitSubSystem(SDL_INIT_VIDEO);   // loads the library on the first call
//
// The build gives each library's file name (its soname, read from the library it links against
// at configure time), so the loader finds the same library the program was built with. These
// libraries are installed with the program: one that cannot be loaded, or that lacks a function,
// ends the program with a message naming it, since nothing the caller could do would work
// without it. Look-ups are thread-safe; loaded libraries stay loaded.
#pragma once

namespace qz::platform {

// kMedia is the media framework's application sink, whose dependencies hold the framework
// itself and its object system; kMediaVideo its video helpers.
enum class LazyLibrary {
    kSdl,
    kX11,
    kFreeType,
    kFontconfig,
    kTiff,
    kSpirvCross,
    kMedia,
    kMediaVideo,
    kCurl,
};

// The address of the function `name` of `library`, loading the library on first use.
void* LazyEntry(LazyLibrary library, const char* name);
// Whether `library` has been loaded by a call through its list.
bool LazyLibraryLoaded(LazyLibrary library);

}  // namespace qz::platform

// The function `function` of `library`, as a pointer of the function's own type.
#define QZ_LAZY(library, function)                                                          \
    ([]() -> decltype(&::function) {                                                        \
        static decltype(&::function) const entry = reinterpret_cast<decltype(&::function)>( \
            ::qz::platform::LazyEntry(::qz::platform::LazyLibrary::library, #function));    \
        return entry;                                                                       \
    }())
