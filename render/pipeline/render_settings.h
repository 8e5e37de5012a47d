// The render settings stack: the per-view record the lighting renderer draws a frame with.
//
// A `qzRenderSettings` record says how big the image is, which formats the buffer targets of
// the buffer-filling pass use, which optional stages run, and which targets the current frame
// holds. The lighting renderer owns a `qzRenderSettingsStack` whose bottom (base) record
// follows the player's quality variables; every step of a frame reads the top record. Code that
// has the renderer draw a view into a target of its own pushes a record, renders its passes and
// pops it again, around its own target push and pop:
//
//     video->PushRenderTarget(target, 0);
//     video->PushDepthStencil(depth, 0);
//     qzRenderSettings& top = PushRenderSettings(lighting->settings, qzRenderSettings());
//     top.width = 256;  ...  top.ConfigureTargets(*video);
//     // send the view's qzRender passes through the scene
//     PopRenderSettings(lighting->settings);
//     video->PopDepthStencil();
//     video->PopRenderTarget();
//
// Decisions:
// - A push never moves the records below it, so a reference to the top taken by the renderer
//   stays good while a nested view pushes and pops its own.
// - A pop never removes the base record: a pop without its push would otherwise leave the
//   renderer's next frame without a record. Such a pop is reported and changes nothing.
// - A new record is all zeros (no formats, no flags, no frame resources); whoever fills it sets
//   every field before the renderer reads it.
// Main thread only; pushes and pops nest within one render call.
#pragma once

#include "foundation/math/rect.h"

#include <cstdint>
#include <deque>
#include <vector>

class qzTexture;
class qzVideo;

struct qzRenderSettings {
    // Buffer target formats: 8-bit ARGB, or 16-bit float RGBA for high quality.
    static constexpr int32_t kFormatColour = 0;
    static constexpr int32_t kFormatHalfFloat = 9;

    // The targets the lighting renderer takes for one frame and gives back at its end.
    struct FrameResources {
        qzTexture* output = nullptr;  // the render target current when the frame began
        qzTexture* multisampledDepth = nullptr;
        qzTexture* colour = nullptr;
        qzTexture* normal = nullptr;
        qzTexture* material = nullptr;
        qzTexture* lightMask = nullptr;
        qzTexture* light = nullptr;
        qzTexture* final = nullptr;
    };

    // Derives the format list and the multiple-targets flag from the flags and from how many
    // targets the device writes at once: one pass writes them all when there is no
    // anti-aliasing and the device takes every target at once, else each target has a pass.
    void ConfigureTargets(const qzVideo& video);

    qzFloatRect viewport;  // left, top, right, bottom of the area drawn, in pixels
    int32_t width = 0;
    int32_t height = 0;
    // One per buffer target: colour, normal and (with the third target) material.
    std::vector<int32_t> targetFormats;
    uint8_t multipleTargets = 0;  // every target in one pass
    uint8_t localShadows = 0;     // shadows of dynamic lights
    uint8_t globalShadows = 0;    // the global light's shadow
    uint8_t thirdTarget = 0;      // the material target exists
    uint8_t highQuality = 0;      // 16-bit float normals, the _HQ buffer techniques
    uint8_t thirdTargetInSeparatePasses = 0;
    uint8_t postEffects = 0;
    uint8_t motionBlur = 0;
    int32_t antiAliasing = 0;  // multisample level of the light and final targets
    uint8_t secondLayer = 0;   // the second buffer, light and composition sequence
    uint8_t directOutput = 0;  // never an off-screen final target
    FrameResources frame;
    int32_t offScreenFinal = 0;  // decided at pass 1 of every frame
};

// Element 0 is the base record; the last one is the top.
using qzRenderSettingsStack = std::deque<qzRenderSettings>;

// Appends a copy of the record and returns the new top, for the caller to fill.
qzRenderSettings& PushRenderSettings(qzRenderSettingsStack& stack, const qzRenderSettings& record);
// Removes the top record; the base record stays (see the decisions above).
void PopRenderSettings(qzRenderSettingsStack& stack);
// The top record. The stack must hold its base record: an empty stack is reported and gives a
// blank record that belongs to no stack.
qzRenderSettings& TopRenderSettings(qzRenderSettingsStack& stack);

// Render target 0 through the device's target stack, for views that draw into their own
// target; SetColorTarget binds directly at an index.
void PushColorTarget(qzVideo& video, qzTexture* target);
void PopColorTarget(qzVideo& video);
void SetColorTarget(qzVideo& video, qzTexture* target, int32_t index);
