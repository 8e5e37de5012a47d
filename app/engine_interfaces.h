// The small interfaces through which the engine drives what is built above it.
//
// The engine (app/) sits below the devices: the video device (video/), the input system
// (input/) and the audio device (audio/) each derive from the interface here that says what the
// engine calls of them, and program/ creates them and hands them to `qzEngine::Attach`, which
// owns them from then on. Subsystems that need a tick every frame add a `qzFrameListener`;
// typed characters reach the input system through the engine's window hook, as a
// `qzCharReceiver`. One frame calls them in this order:
//
//     input Update, processes' input, input callbacks, audio Update   (the engine's input step)
//     processes' Update, frameListeners, ..., tickListeners           (qzEngine::UpdateMLPs)
//     audio BeginFrame, video BeginScene, render, EndScene, Present, audio EndFrame
//
// Every interface here may be missing: the dedicated server runs with none.
#pragma once

#include "foundation/math/colour.h"

#include <cstdint>
#include <vector>

enum qzClearFlags : uint32_t {
    kClearColour = 1,
    kClearDepth = 2,
    kClearStencil = 4,
};

// The device each frame is drawn on: the engine brackets the processes' rendering with it.
class qzFrameDevice {
public:
    virtual ~qzFrameDevice() = default;
    virtual void BeginScene() = 0;
    // Clears the current target (flags of qzClearFlags).
    virtual void Clear(uint32_t flags, const qzColour& colour, float depth, uint32_t stencil) = 0;
    virtual void EndScene() = 0;
    // Shows the finished frame; a device that cannot present does nothing.
    virtual void Present() {}
    // Whole frames drawn as lines (the WIREFRAME command); a device without it ignores it.
    virtual bool IsWireframe() const { return false; }
    virtual void SetWireframe(bool on) { (void)on; }
    // The picture last shown, rows from the top, as A8R8G8B8 values; false when it cannot be
    // read (then the outputs say nothing).
    virtual bool CaptureFrontBuffer(std::vector<uint32_t>& pixels, int32_t& width,
                                    int32_t& height) {
        (void)pixels, (void)width, (void)height;
        return false;
    }
    // The resource report (TEXDUMP): flag 1 also writes the keyed textures, flag 2 the unkeyed
    // ones, as PNG files under "TexDump" in the write folder.
    virtual void PrintResourceStats(uint32_t flags) { (void)flags; }
};

// Drawn by the engine over every frame after the processes and the console: the statistics
// overlay, which reads the engine flags (bits 2 to 8) and the engine's FPS figure.
class qzFrameOverlay {
public:
    virtual ~qzFrameOverlay() = default;
    virtual void Render(uint32_t engineFlags, float fps) = 0;
};

// Takes typed characters (UTF-16 code units) once the window's hook has filtered them.
class qzCharReceiver {
public:
    virtual ~qzCharReceiver() = default;
    virtual void ReceiveChar(uint32_t character) = 0;
};

// The input system as the engine drives it: updated first in every input step, and the
// receiver of the characters typed into the main window.
class qzInputDevice : public qzCharReceiver {
public:
    // Polls the devices; the key states then hold for the rest of the frame.
    virtual void Update(float frameTime) = 0;
    // Whether the key (an input key code) went down in this frame; the engine asks it for the
    // console key.
    virtual bool WasPressed(int32_t code) { return false; }
};

// The audio device as the engine drives it: its frame brackets the video scene, and it is
// updated last in every input step.
class qzAudioDevice {
public:
    virtual ~qzAudioDevice() = default;
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void Update(float frameTime) = 0;
};

// Hears the frame time once per frame, at the point of the list it was added to.
class qzFrameListener {
public:
    virtual ~qzFrameListener() = default;
    virtual void OnFrame(float frameTime) = 0;
};

// Runs after the current process's input step (the key bindings).
class qzInputCallback {
public:
    virtual ~qzInputCallback() = default;
    virtual void OnInput(float frameTime) = 0;
};
