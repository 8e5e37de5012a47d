/*
 * Makes GL 4.5 core contexts behind one interface, either without any surface through EGL or on an
 * existing SDL window. Both creation functions wrap the raw context first, then make it current,
 * then test for clip control, since GL can only be queried through a current context. A failure at
 * either of those last two steps drops the wrapper, whose destructor frees the context. Headless
 * contexts share one process-wide EGL display, while a window context borrows its window.
 */
#include "platform/window/gl_context.h"

#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <mutex>

#include "platform/window/sdl_functions.h"  // last: its functions load at first call

namespace qz::platform::d3d {

namespace {

// Every device of the process shares one surfaceless display; it is initialised once and
// stays, as the driver keeps per-display state that is costly to rebuild.
EGLDisplay SurfacelessDisplay(std::string* reason) {
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::string failure;
    static std::once_flag once;
    std::call_once(once, [] {
        // Passing no display asks for client extensions, which can be read before any display
        // exists.
        if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
            failure = "EGL has no surfaceless platform";
            return;
        }
        EGLDisplay candidate =
            eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (candidate == EGL_NO_DISPLAY || !eglInitialize(candidate, &major, &minor)) {
            failure = "EGL surfaceless display cannot be initialised";
            return;
        }
        // Stored only after initialisation succeeds, so EGL_NO_DISPLAY also serves as the failure
        // flag. The outcome is final: later calls skip the block and get the same display or the
        // same failure text.
        display = candidate;
    });
    if (display == EGL_NO_DISPLAY && reason) {
        *reason = failure;
    }
    return display;
}

bool HasClipControl(std::string* reason) {
    // Epoxy gives the version as major times ten plus minor, so 4.5 reads as 45, where clip
    // control is core. A 4.4 context reads as 44 and passes only with the extension.
    if (epoxy_gl_version() < 45 && !epoxy_has_gl_extension("GL_ARB_clip_control")) {
        if (reason) {
            *reason = "GL has no clip control";
        }
        return false;
    }
    return true;
}

class HeadlessContext : public GlContext {
public:
    HeadlessContext(EGLDisplay display, EGLContext context)
        : display_(display), context_(context) {}
    ~HeadlessContext() override {
        // Unbinds only if this context is the calling thread's current one, so another device's
        // binding survives.
        if (eglGetCurrentContext() == context_) {
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        eglDestroyContext(display_, context_);
    }
    bool MakeCurrent() override {
        // Skips the driver call when the context is already current on this thread.
        return eglGetCurrentContext() == context_ ||
               eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
    }
    void Swap() override { glFinish(); }
    void SetSwapInterval(int) override {}
    void DrawableSize(int32_t& width, int32_t& height) const override { width = height = 0; }
    bool Headless() const override { return true; }

private:
    // Shared with the other headless contexts, so the destructor leaves it initialised.
    EGLDisplay display_;
    EGLContext context_;
};

class WindowContext : public GlContext {
public:
    WindowContext(SDL_Window* window, SDL_GLContext context) : window_(window), context_(context) {}
    ~WindowContext() override {
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
    }
    bool MakeCurrent() override {
        return SDL_GL_GetCurrentContext() == context_ || SDL_GL_MakeCurrent(window_, context_) == 0;
    }
    void Swap() override { SDL_GL_SwapWindow(window_); }
    void SetSwapInterval(int interval) override {
        // Hosts that cannot wait for more than one blank wait for one.
        if (SDL_GL_SetSwapInterval(interval) != 0 && interval > 1) {
            // A refused 2 becomes 1, while a refused 0 or 1 is not retried.
            SDL_GL_SetSwapInterval(1);
        }
    }
    void DrawableSize(int32_t& width, int32_t& height) const override {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        width = w;
        height = h;
    }
    bool Headless() const override { return false; }

private:
    // Not owned, but used by the destructor, so the window must outlive this object.
    SDL_Window* window_;
    SDL_GLContext context_;
};

}  // namespace

std::unique_ptr<GlContext> CreateHeadlessContext(std::string* reason) {
    EGLDisplay display = SurfacelessDisplay(reason);
    if (display == EGL_NO_DISPLAY) {
        return nullptr;
    }
    // EGL keeps the bound API per thread and starts with OpenGL ES, so this must precede context
    // creation.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        if (reason) {
            *reason = "EGL cannot bind desktop OpenGL";
        }
        return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 4,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                 EGL_NONE};
    // No config is needed because the context is never bound to a surface.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        if (reason) {
            *reason = "EGL cannot make a GL 4.5 core context";
        }
        return nullptr;
    }
    auto result = std::make_unique<HeadlessContext>(display, context);
    if (!result->MakeCurrent() || !HasClipControl(reason)) {
        if (reason && reason->empty()) {
            *reason = "EGL cannot make the context current";
        }
        return nullptr;
    }
    return result;
}

std::unique_ptr<GlContext> CreateWindowContext(NativeWindow& window, std::string* reason) {
    auto* host = static_cast<SDL_Window*>(window.HostHandle());
    SDL_GLContext context = SDL_GL_CreateContext(host);
    if (!context) {
        if (reason) {
            *reason = SDL_GetError();
        }
        return nullptr;
    }
    auto result = std::make_unique<WindowContext>(host, context);
    if (!result->MakeCurrent() || !HasClipControl(reason)) {
        return nullptr;
    }
    return result;
}

}  // namespace qz::platform::d3d
