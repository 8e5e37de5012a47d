/*
 * Keeps particle pools findable by name. A pool takes its name, capacity and look from its
 * description element, enters the shared registry when it joins a scene, and is erased when it
 * leaves or is destroyed. Emitters look the name up as they join a scene themselves, so a pool has
 * to be described first and added second, ahead of the emitters that name it.
 */
#include "effects/particles/particle_container.h"

#include "effects/particles/particle_emitter.h"
#include "race/session/level_runtime.h"

// Entries are plain pointers that the map does not own, hence the erase in the pool's destructor.
qzNameMap<qzParticleContainer>& ParticleContainerRegistry() {
    static qzNameMap<qzParticleContainer> registry;
    return registry;
}

qzParticleContainer::qzParticleContainer() {
    // The parent is chosen once, here; a pool built while no level is running gets none from this
    // class.
    if (g_LevelRuntime != nullptr && g_LevelRuntime->sceneVariables != nullptr) {
        SetParent(g_LevelRuntime->sceneVariables);
    }
}

qzParticleContainer::~qzParticleContainer() {
    ParticleContainerRegistry().erase(name_);
}

void qzParticleContainer::OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                                               const char** attributes) {
    stack.Push(this);
    if (!DescriptionNameIs(name, "ParticleContainer")) {
        return;
    }
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        if (DescriptionNameIs(key, "Name")) {
            name_ = DescriptionText(value);
        } else if (DescriptionNameIs(key, "MaxParticles")) {
            Init(DescriptionInt(value));
        } else if (DescriptionNameIs(key, "Texture")) {
            SetTexture(DescriptionText(value));
        } else if (DescriptionNameIs(key, "Shader")) {
            SetShader(DescriptionText(value));
        }
    });
}

void qzParticleContainer::Register() {
    ParticleContainerRegistry().emplace(name_, this);
}

void qzParticleContainer::Unregister() {
    ParticleContainerRegistry().erase(name_);
}

void RegisterParticleElements() {
    RegisterEffectElement(
        u"ParticleContainer", qzEffectElementKind::kContainer,
        [](qzEffectSystem&, const char*) -> qzEffectElementObject {
            auto* container = new qzParticleContainer;
            // The same new object fills both members of the result.
            return {container, container};
        },
        qzParticleContainer::kTypeId);
    RegisterEffectElement(u"ParticleEmitter", qzEffectElementKind::kComponent,
                          [](qzEffectSystem&, const char*) -> qzEffectElementObject {
                              auto* emitter = new qzParticleEmitter;
                              return {emitter, emitter};
                          });
}
