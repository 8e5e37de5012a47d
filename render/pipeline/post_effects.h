// Post effects: a message-driven post-processing path beside the lighting renderers' own bloom.
//
// The client world makes one `qzPostEffects` manager per world and adds it to the level's
// entity manager; effect entities (`qzPostBloom`, `qzPostCartoon`) are made by a mission trigger
// when it fires and live until the next `qzGameReset`. On pass 20 of the main view (context 0,
// no technique override), when "PostFX" is set and at least one effect exists, the manager
// captures the view's finished image into a pooled texture (the arm) and sends
// `qzPostRenderMessage` with itself to every effect, which draws its effect from that image onto
// the current target; then it disarms and gives the texture back. The lighting renderers have
// composed the frame onto the target by then (they come before the manager in the scene), and
// the menus of pass 30 draw over the result.
//
//     auto* effects = new qzPostEffects(&sceneVariables);
//     manager->AddEntity(effects);                 // qzSceneAdd: the effect group attaches
//     manager->AddEntity(new qzPostCartoon);       // drawn on every armed frame
//
// The capture is a copy of the current target (the back buffer, or a device render target)
// made on pass 20 itself, so the manager pushes no render target across the passes of a frame:
// a view that stops before pass 20 leaves the target stack as it found it. The manager never
// pops a target it did not push. Its effect group is attached to the entity manager while the
// manager is in the scene and detached when it leaves (or is deleted), so no listener outlives
// it; its video listener is removed with it.
//
// Effects draw with the sprite renderer; their shaders ("qzPostBloom.QZS",
// "qzPostBloomBlurH.QZS", "qzPostBloomBlurV.QZS", "qzPostCartoon.QZS") are effect files of the
// data tree. The bloom works on two render targets of 256 x 256 whatever the screen size.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/message_group.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "video/video.h"

#include <cstdint>
#include <memory>

class qzPostEffects;
class qzShaderInstance;
class qzShaderVarSet;
class qzTexture;

namespace qzMessages {
// The manager's captured image is ready: draw the effect from it onto the current target.
inline constexpr qzMessageKind<::qzPostEffects*> qzPostRenderMessage{"qzPostRenderMessage"};
}  // namespace qzMessages

class qzPostEffects : public qzEntity, public qzVideoListener {
    QZ_CLASS(qzPostEffects, qzEntity, QZ_ON(qzMessages::qzRender, OnRender),
             QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd), QZ_ON(qzMessages::qzSceneDel, OnSceneDel))
public:
    static constexpr int32_t kPass = 20;

    explicit qzPostEffects(qzShaderVarSet* sceneVariables);
    ~qzPostEffects() override;

    void OnRender(qzRender* message);
    void OnSceneAdd(uint8_t* unused);
    void OnSceneDel(uint8_t* unused);

    void OnDeviceLost(qzVideo* video) override;
    void OnDeviceReset(qzVideo*) override {}

    // The image the effects draw from while armed (null otherwise), and its size.
    qzTexture* CapturedImage() const { return captured_; }
    qzFloatRect CapturedRect() const { return capturedRect_; }
    bool IsArmed() const { return armed_ != 0; }
    const qzMessageGroup& Effects() const { return effects_; }

    // The manager made last, or null once it is deleted.
    static qzPostEffects* Current();

private:
    bool Arm(qzVideo& video);
    void ReleaseCapture();

    qzShaderVarSet* sceneVariables_;
    uint8_t armed_ = 0;
    qzTexture* captured_ = nullptr;  // from the device's pool, for one frame
    qzFloatRect capturedRect_;
    qzMessageGroup effects_;
};

// Thresholds the captured image into a 256 x 256 target, blurs it into a second one and adds
// the blur back over the image.
class qzPostBloom : public qzEntity {
    QZ_CLASS(qzPostBloom, qzEntity, QZ_ON(qzMessages::qzPostRenderMessage, Render),
             QZ_ON(qzMessages::qzGameReset, DestroyViaEntity))
public:
    static constexpr int32_t kTargetSize = 256;

    qzPostBloom();
    ~qzPostBloom() override;
    void Render(qzPostEffects** manager);

private:
    std::unique_ptr<qzTexture> sceneTarget_;
    std::unique_ptr<qzTexture> blurTarget_;
    std::unique_ptr<qzShaderInstance> bloom_;
    std::unique_ptr<qzShaderInstance> blurH_;
    std::unique_ptr<qzShaderInstance> blurV_;
};

// Redraws the captured image in flat bands of colour with dark outlines.
class qzPostCartoon : public qzEntity {
    QZ_CLASS(qzPostCartoon, qzEntity, QZ_ON(qzMessages::qzPostRenderMessage, Render),
             QZ_ON(qzMessages::qzGameReset, DestroyViaEntity))
public:
    qzPostCartoon();
    ~qzPostCartoon() override;
    void Render(qzPostEffects** manager);

private:
    std::unique_ptr<qzShaderInstance> cartoon_;
};
