// `qzParticleContainer`: a named particle pool of an effect, shared by name with every emitter
// that names it while the pool is in the scene.
//
// It is a `qzFastParticleRenderer` (effects/particles/fast_particle_renderer.h) that reads its
// capacity, texture and shader from its element of the effect description, and an entry of the
// process-wide `ParticleContainerRegistry` from the moment it joins a scene (`qzSceneAdd`) until
// it leaves it (`qzSceneDel`) or goes:
//
//     <ParticleContainer Name="Smoke" MaxParticles="3000"
//                        Texture="Textures\Particles\Smoke.QZT" Shader="qzParticle.QZS"/>
//
//     auto* smoke = new qzParticleContainer;
//     stack.Push(smoke); ... smoke->OnDescriptionElement(stack, "ParticleContainer", attributes);
//     manager->AddEntity(smoke);        // registered as "Smoke"
//
// Its variable set's parent is the running level's scene variables (the world's "View", "Proj"
// and the rest), so the particle shader finds them through the pool.
//
// The registry compares names without regard to case; an insert under a name already present
// keeps the existing entry; an erase removes the entry of that name whichever pool put it there.
// Main thread only.
#pragma once

#include "effects/particles/fast_particle_renderer.h"
#include "effects/system/description.h"
#include "effects/system/effect_elements.h"
#include "foundation/containers.h"
#include "foundation/entity_manager.h"

class qzParticleContainer : public qzFastParticleRenderer,
                            public qzDescriptionHandler,
                            public qzEffectStatsSource {
    QZ_CLASS(qzParticleContainer, qzFastParticleRenderer, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel))
public:
    qzParticleContainer();
    ~qzParticleContainer() override;

    // Pushes itself; a "ParticleContainer" element applies "Name", "MaxParticles", "Texture"
    // and "Shader" in the order they stand; other elements are ignored.
    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;

    virtual void Register();
    virtual void Unregister();
    void OnSceneAdd(uint8_t*) { Register(); }
    void OnSceneDel(uint8_t*) { Unregister(); }

    const qzSharedString& Name() const { return name_; }

    // "EffectSystemStats": the pool's name and the most particles it has drawn at once.
    qzSharedString StatsName() const override { return name_; }
    int32_t StatsPeak() const override { return Peak(); }

private:
    qzSharedString name_;
};

qzNameMap<qzParticleContainer>& ParticleContainerRegistry();

// Enters "ParticleContainer" (a container, reported by "EffectSystemStats") and
// "ParticleEmitter" (a component) in the effect system's element table; once at start-up.
void RegisterParticleElements();
