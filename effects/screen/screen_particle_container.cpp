/*
 * Ties a pair of particle renderers to a name that emitters look up, and draws each one only for
 * its own player's camera. The description fills in the name, capacity, texture and shader first,
 * because entering the scene publishes the container under the name it has at that moment. From
 * then on emitters write into the renderers, while update, reset and render messages are passed on
 * to them. The registry holds plain pointers and owns nothing, so an entry has to go before its
 * container does.
 */
#include "effects/screen/screen_particle_container.h"

#include "effects/screen/screen_particle_emitter.h"
#include "effects/system/effect_elements.h"
#include "race/session/level_runtime.h"

namespace {

// Takes out the entries that point to the container, whatever their names.
void EraseEntriesOf(const qzScreenParticleContainer* container) {
    // Comparing pointers rather than names leaves a namesake's entry alone. Erasing invalidates
    // the current iterator, so the loop goes on from the one erase returns.
    auto& registry = ScreenParticleContainerRegistry();
    for (auto entry = registry.begin(); entry != registry.end();) {
        entry = entry->second == container ? registry.erase(entry) : std::next(entry);
    }
}

}  // namespace

qzNameMap<qzScreenParticleContainer>& ScreenParticleContainerRegistry() {
    // Built on the first call, so it is ready even for a caller that runs during static
    // initialisation.
    static qzNameMap<qzScreenParticleContainer> registry;
    return registry;
}

qzScreenParticleContainer::~qzScreenParticleContainer() {
    // Covers a container destroyed without a scene removal message, which would leave a dangling
    // pointer in the registry. After Unregister this finds nothing and does no harm.
    EraseEntriesOf(this);
}

void qzScreenParticleContainer::OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                                                     const char** attributes) {
    // Comes before the name test, so elements that are ignored are pushed for too.
    stack.Push(this);
    if (!DescriptionNameIs(name, "ScreenParticleContainer")) {
        return;
    }
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        if (DescriptionNameIs(key, "Name")) {
            name_ = DescriptionText(value);
        } else if (DescriptionNameIs(key, "MaxParticles")) {
            const int32_t capacity = DescriptionInt(value);
            for (qzScreenParticleRenderer& renderer : renderers_) {
                // Init empties the ring and restarts the clock but leaves texture and shader
                // alone, so the attributes may stand in any order.
                renderer.Init(capacity);
            }
        } else if (DescriptionNameIs(key, "Texture")) {
            for (qzScreenParticleRenderer& renderer : renderers_) {
                renderer.SetTexture(DescriptionText(value));
            }
        } else if (DescriptionNameIs(key, "Shader")) {
            for (qzScreenParticleRenderer& renderer : renderers_) {
                renderer.SetShader(DescriptionText(value));
            }
        }
    });
}

qzLevelMLP* qzScreenParticleContainer::Level() const {
    return level_ != nullptr ? level_ : g_LevelRuntime;
}

void qzScreenParticleContainer::Register() {
    // emplace does nothing when the name is taken, so a second container stays unlisted.
    ScreenParticleContainerRegistry().emplace(name_, this);
}

void qzScreenParticleContainer::Unregister() {
    EraseEntriesOf(this);
}

void qzScreenParticleContainer::Reset() {
    for (qzScreenParticleRenderer& renderer : renderers_) {
        renderer.Reset();
    }
}

void qzScreenParticleContainer::Update(float dt) {
    for (qzScreenParticleRenderer& renderer : renderers_) {
        renderer.Update(dt);
    }
}

void qzScreenParticleContainer::Render(qzRender* message) {
    const qzLevelMLP* level = Level();
    // A pass without a camera has to stop here, or it would match a player whose camera is also
    // null.
    if (level == nullptr || message->camera == nullptr) {
        return;
    }
    const int32_t players = static_cast<int32_t>(level->players.size());
    // Bounded by both counts: with one player only renderer 0 is tried, and players from the third
    // on have no renderer.
    for (int32_t i = 0; i < kViewCount && i < players; ++i) {
        if (message->camera == level->players[static_cast<size_t>(i)].camera) {
            renderers_[i].Render(message);
        }
    }
}

void RegisterScreenParticleElements() {
    // Both fields of the result refer to the one new object, which has no ring until its
    // description brings "MaxParticles".
    RegisterEffectElement(u"ScreenParticleContainer", qzEffectElementKind::kContainer,
                          [](qzEffectSystem&, const char*) -> qzEffectElementObject {
                              auto* container = new qzScreenParticleContainer;
                              return {container, container};
                          });
    RegisterEffectElement(u"ScreenParticleEmitter", qzEffectElementKind::kComponent,
                          [](qzEffectSystem&, const char*) -> qzEffectElementObject {
                              auto* emitter = new qzScreenParticleEmitter;
                              return {emitter, emitter};
                          });
}
