// The real-time cube reflection: the cube map that shiny surfaces (above all the player's car)
// reflect, which the shaders find in the scene variable "RealtimeReflectionTex".
//
// `qzReflection` keeps that variable filled. Below "ReflectionQuality" 3 it points it at the
// current sky's reflection texture (world/environment/sky.h); from 3 up, the first pass-0
// message of a frame without a technique override renders the scene into the reflection's own
// 256 x 256 cube target, face by face, from a point above the player's car (or the camera's
// position when the view belongs to no car), through the deferred lighting renderer with a
// settings record of its own pushed. Every other message leaves the variable on the cube, so
// every shader of the frame sees the same map; the reflection's own face views never start a
// second cube render.
//
// The client world makes one after its lighting renderer and adds it to the level:
//
//     auto* reflection = new qzReflection(level, &sceneVariables);
//     level->entityManager->AddEntity(reflection);
//
// A view without a level (the start-up performance test) gives it a lighting renderer and a
// scene entity that receives the face passes instead of the scene:
//
//     qzReflection reflection(nullptr, &variables);
//     reflection.lighting = renderer;  reflection.sceneEntity = scene;
//
// "RefFaceMin" and "RefFaceMax" (0 and 6 when not set) bound the faces drawn; the others keep
// their last image. "RefFSAA" is the faces' anti-aliasing level (multiple buffer targets only
// without it). The faces draw with a pooled depth buffer of their size pushed beside the face,
// so that they never depth-test against the screen's buffer.
//
// In a level without a sky nothing is rendered, and a sky's texture left in the variable by a
// sky that is gone is cleared, so that no shader reads a released texture.
//
// Whether the entity a player controls is a car, and how high above its position the cube sits,
// is the cars' folder's answer (`SetReflectionSubjects`); without it the cube is centred on the
// camera.
//
// Main thread only; the variable listeners are called from the variable table on it.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/property_list.h"
#include "render/pipeline/render_queue.h"
#include "scene/render_messages.h"
#include "video/camera.h"

#include <cstdint>
#include <memory>

class qzFastLighting;
class qzLevelMLP;
class qzShaderVarSet;
class qzTexture;

// What the reflection asks of the entity a player controls: true when it is a car, with the
// point the cube is centred on (its position raised by its type's centre height).
class qzReflectionSubjects {
public:
    virtual ~qzReflectionSubjects() = default;
    virtual bool CarCentre(qzEntity* entity, qzVector3& centre) = 0;
};
void SetReflectionSubjects(qzReflectionSubjects* subjects);

// The orientation of the camera that renders cube face `face` (0 to 5: the cube texture's +X,
// -X, +Y, -Y, +Z and -Z faces, each with the device's up for that face).
qzQuaternion CubeFaceOrientation(int32_t face);

class qzReflection : public qzEntity, public qzVariableListener {
    QZ_CLASS(qzReflection, qzEntity, QZ_ON(qzMessages::qzRender, OnRender))
public:
    static constexpr int32_t kCubeSize = 256;

    qzReflection(qzLevelMLP* level, qzShaderVarSet* worldVariables);
    ~qzReflection() override;

    void OnRender(qzRender* message);
    bool OnChanged(const qzSharedString& name, const qzSharedString& text) override;

    qzTexture* CubeTexture() const { return cube_.get(); }
    qzCamera& Camera() { return camera_; }
    int32_t Quality() const { return quality_; }
    int32_t AntiAliasing() const { return antiAliasing_; }
    // How many faces it has drawn, where the last cube was centred, and with which context.
    int32_t FacesDrawn() const { return facesDrawn_; }
    const qzVector3& LastCentre() const { return lastCentre_; }
    int32_t LastContext() const { return lastContext_; }
    // The settings record the last cube render pushed.
    uint8_t LastMultipleTargets() const { return lastMultipleTargets_; }
    int32_t LastRecordAntiAliasing() const { return lastRecordAntiAliasing_; }

    qzFastLighting* lighting = nullptr;  // the level's deferred renderer, not owned
    qzEntity* sceneEntity = nullptr;     // receives the face passes without a level

private:
    void RenderFaces(const qzRender& message, const qzVector3& centre, int32_t context);

    qzLevelMLP* level_ = nullptr;
    std::unique_ptr<qzTexture> cube_;
    qzCamera camera_;
    qzRenderQueue queue_;
    uint32_t reflectionTechnique_ = 0;
    int32_t textureId_ = 0;
    qzShaderVarSet* worldVariables_ = nullptr;
    int32_t quality_ = 0;
    int32_t antiAliasing_ = 0;
    int32_t facesDrawn_ = 0;
    qzVector3 lastCentre_;
    int32_t lastContext_ = 0;
    uint8_t lastMultipleTargets_ = 0;
    int32_t lastRecordAntiAliasing_ = 0;
};
