// Water: lakes, rivers and sea placed in the world file ("ENTITY" "qzOcean"), and the mirrored
// view of the scene their surfaces reflect.
//
// A `qzOcean` is a world object drawn through the material table like any other, with the
// style "Water<n>" of its effect, n the variable "ReflectionQuality" (chosen again whenever the
// graphics settings change: `g_GraphicsSettingsCounter` moves, or the quality itself). Every
// water plane has one `qzWaterEffect`, shared by every water object lying in it (the same
// normal, and heights less than a unit apart): in each frame in which one of its objects was
// seen, pass 0 of the frame's render draws the scene mirrored in the plane, with the style
// "WaterEffect" of every material, into the screen-sized texture "WaterEffect". The water's
// effects read it through "WaterEffectTex" and cut what lies under the water away with the
// plane "WaterPlanePP". Reflection quality 2 and up draws the mirrored view; below it the
// water's effect shows the sky set's "WaterReflectionTex" (1) or its own colour (0).
//
// The forward renderer draws every material with its "SimpleRender" style, which would hide the
// quality's choice of style: the water also publishes the quality in its parts' variable
// "WaterQuality", from which the "SimpleRender" style of the demo's water makes the same choice.
// The options offer quality 3, for which the water's effect has "Water3" like "Water2": every
// quality draws the water, and 2 and up reflect the scene.
//
// The water texture and its depth-stencil are shared by every effect and made with the first
// one, at the screen size of that time; they go with the last effect (the level's end), so no
// texture outlives the device that made it.
//
// Bodies that touch the water never collide with it. Cars splash and respawn, other damageable
// bodies drown, through the handler the cars' folder installs (`SetWaterContactHandler`);
// without one the water says once that it cannot.
//
// Main thread only. The entity manager owns objects and effects.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/math/plane.h"
#include "model/physics/physics_messages.h"
#include "render/pipeline/render_queue.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "world/objects/world_object.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzLevelMLP;
class qzShaderVarSet;
class qzTexture;
class qzWaterEffect;

// Raised by the options when the graphics settings change; starts at 1.
extern int32_t g_GraphicsSettingsCounter;

// What a body touching the water meets: the cars' folder answers for cars (category 0x200:
// splash once and respawn) and damageable bodies (0x400: destroyed).
class qzWaterContactHandler {
public:
    virtual ~qzWaterContactHandler() = default;
    virtual void OnCarInWater(qzEntity* car, const qzVector3& position) = 0;
    virtual void OnBodyInWater(qzEntity* body) = 0;
};
void SetWaterContactHandler(qzWaterContactHandler* handler);

// The reflection of points in the plane (a, b, c, d), for column vectors.
qzMatrix PlaneReflectionMatrix(const qzPlane& plane);

class qzOcean : public qzWorldObject {
    QZ_CLASS(qzOcean, qzWorldObject, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzVisTest, OnVisTest),
             QZ_ON(qzMessages::qzTriangleContact, OnTriangleContact))
public:
    explicit qzOcean(qzLevelMLP* world);

    void OnVisTest(qzVisTest* test) override;
    void OnSceneAdd(uint8_t* unused);
    void OnSceneDel(uint8_t* unused) {}
    void OnUpdate(float* frameTime);
    void OnTriangleContact(qzTriangleContactInfo* contact);
    void ApplyWaterVariables();

    qzWaterEffect* Effect() const { return effect_; }
    // The style the parts were last given, "Water<n>".
    const qzSharedString& StyleName() const { return styleName_; }

private:
    qzLevelMLP* world_ = nullptr;
    int32_t settingsStamp_ = 0;
    int32_t quality_ = -1;
    qzSharedString styleName_;
    qzWaterEffect* effect_ = nullptr;
};

class qzWaterEffect : public qzEntity {
    QZ_CLASS(qzWaterEffect, qzEntity, QZ_ON(qzMessages::qzRender, OnRender))
public:
    // The first effect whose plane matches (normal within 0.0001, height within 1), joined by
    // the ocean; else a new one, added to the level's entity manager.
    static qzWaterEffect* FindOrCreate(qzLevelMLP* level, int32_t oceanId, const qzPlane& plane);

    qzWaterEffect(qzLevelMLP* level, const qzPlane& plane);
    ~qzWaterEffect() override;

    void MarkVisible();
    void OnRender(qzRender* message);
    void ApplyVariables();

    // The operations of the visibility computation's mirrored occlusion pass, in the form of
    // its view providers (world/visibility/vis_compute.h, a folder at this one's level that
    // this one does not include); techniques 1 and 2 name its two mirrored stages.
    void PrepareReflectedCamera(qzCamera& camera);
    bool GetOcclusionTechnique(uint32_t& technique);
    void RenderOcclusionStage(qzCamera& camera, int32_t stage, qzRenderQueue& queue);

    const qzPlane& Plane() const { return plane_; }
    const qzPlane& ClipPlane() const { return clipPlane_; }
    const std::vector<int32_t>& Owners() const { return owners_; }
    // How many mirrored views it has drawn.
    int32_t RenderCount() const { return renderCount_; }

private:
    qzLevelMLP* level_ = nullptr;
    qzShaderVarSet* worldVariables_ = nullptr;
    qzPlane plane_;
    uint32_t waterTechnique_ = 0;
    int32_t effectTexId_ = 0;
    int32_t planeId_ = 0;
    qzPlane clipPlane_;
    qzRenderQueue queue_;
    int32_t frameStamp_ = -1;
    uint32_t stencilSetTechnique_ = 0;
    uint32_t depthFillTechnique_ = 0;
    uint32_t reflectedDepthFillTechnique_ = 0;
    uint32_t reflectedTestTechnique_ = 0;
    std::vector<int32_t> owners_;
    int32_t renderCount_ = 0;
};

// Every live water effect, in the order made.
const std::vector<qzWaterEffect*>& WaterEffectList();
// The shared water texture ("WaterEffect"), null until the first effect.
qzTexture* WaterTexture();
