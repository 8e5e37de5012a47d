// `qzScreenParticleContainer`: a named pair of screen particle renderers
// (effects/screen/screen_particle_renderer.h), one for each of the first two local players'
// views, shared by name with the screen particle emitters
// (effects/screen/screen_particle_emitter.h) while it is in the scene.
//
// It is the container element "ScreenParticleContainer" of an effect description, usually in
// the level's own effect (data/Misc/GlobalFX.xml); both renderers get the same capacity, texture
// and shader, in the order the attributes stand:
//
//     <ScreenParticleContainer Name="Glints" MaxParticles="64"
//                              Texture="Textures\Particles\Glint.QZT"
//                              Shader="qzScreenParticle.QZS"/>
//
// While in the scene it ages both renderers on `qzUpdate`, empties them on `qzGameReset` and, on
// each `qzRender`, lets renderer i draw when the pass's camera is the camera of entry i of the
// level's player list (i = 0, 1), so each player's particles show on that player's view only.
// The players are those of the level given by `SetLevel`, else of the running level runtime.
//
// The registry (`ScreenParticleContainerRegistry`) compares names without regard to case and
// keeps the first container entered under a name. Decision: leaving the scene, and the
// destructor, take out the entry only when it is this container's own, so that a second
// container of the same name (an effect that brings its own) cannot take the level's container
// out of the registry with it.
// Main thread only.
#pragma once

#include "effects/screen/screen_particle_renderer.h"
#include "effects/system/description.h"
#include "foundation/containers.h"
#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"

#include <cstdint>

class qzLevelMLP;

class qzScreenParticleContainer : public qzEntity, public qzDescriptionHandler {
    QZ_CLASS(qzScreenParticleContainer, qzEntity, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzRender, OnRender))
public:
    static constexpr int32_t kViewCount = 2;

    qzScreenParticleContainer() = default;
    ~qzScreenParticleContainer() override;

    // Pushes itself; a "ScreenParticleContainer" element applies "Name", "MaxParticles",
    // "Texture" and "Shader"; other elements are ignored.
    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;

    virtual void Register();
    virtual void Unregister();
    virtual void Reset();
    virtual void Update(float dt);
    virtual void Render(qzRender* message);

    void OnSceneAdd(uint8_t*) { Register(); }
    void OnSceneDel(uint8_t*) { Unregister(); }
    void OnGameReset(int32_t*) { Reset(); }
    void OnUpdate(float* dt) { Update(*dt); }
    void OnRender(qzRender* message) { Render(message); }

    // The level whose player list names the views; null: the running level runtime.
    void SetLevel(qzLevelMLP* level) { level_ = level; }
    qzLevelMLP* Level() const;

    const qzSharedString& Name() const { return name_; }
    // Renderer `index` (0 or 1): the view of player `index`.
    qzScreenParticleRenderer& Renderer(int32_t index) { return renderers_[index]; }

private:
    qzScreenParticleRenderer renderers_[kViewCount];
    qzSharedString name_;
    qzLevelMLP* level_ = nullptr;
};

qzNameMap<qzScreenParticleContainer>& ScreenParticleContainerRegistry();

// Enters "ScreenParticleContainer" (a container) and "ScreenParticleEmitter" (a component) in
// the effect system's element table; once at start-up.
void RegisterScreenParticleElements();
