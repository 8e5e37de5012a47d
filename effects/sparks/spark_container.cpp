/*
 * Builds a spark pool from its element of an effect description and makes it findable by name. The
 * attributes set up the inherited renderer and the name; joining the scene then enters a plain
 * pointer under that name, so the name has to be read before the pool is added.
 */
#include "effects/sparks/spark_container.h"

#include "effects/emitters/emitter_kind.h"
#include "effects/sparks/spark_emitter.h"
#include "effects/system/effect_elements.h"
#include "race/session/level_runtime.h"

#include <memory>

qzNameMap<qzSparkContainer>& SparkContainerRegistry() {
    static qzNameMap<qzSparkContainer> registry;
    return registry;
}

qzSparkContainer::qzSparkContainer() {
    if (g_LevelRuntime != nullptr && g_LevelRuntime->sceneVariables != nullptr) {
        SetParent(g_LevelRuntime->sceneVariables);
    }
}

qzSparkContainer::~qzSparkContainer() {
    // Covers a pool destroyed without a `qzSceneDel`: the map holds a plain pointer and would go
    // on handing it out.
    SparkContainerRegistry().erase(name_);
}

void qzSparkContainer::OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                                            const char** attributes) {
    // Pushed before the name test because each element's end pops one handler; returning first
    // would let an ignored child pop its parent's entry.
    stack.Push(this);
    if (!DescriptionNameIs(name, "SparkContainer")) {
        return;
    }
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        if (DescriptionNameIs(key, "Name")) {
            name_ = DescriptionText(value);
        } else if (DescriptionNameIs(key, "MaxSparks")) {
            Init(DescriptionInt(value));
        } else if (DescriptionNameIs(key, "Texture")) {
            SetTexture(DescriptionText(value));
        } else if (DescriptionNameIs(key, "Shader")) {
            SetShader(DescriptionText(value));
        }
    });
}

void qzSparkContainer::Register() {
    SparkContainerRegistry().emplace(name_, this);
}

void qzSparkContainer::Unregister() {
    SparkContainerRegistry().erase(name_);
}

void RegisterSparkElements() {
    RegisterEffectElement(u"SparkContainer", qzEffectElementKind::kContainer,
                          [](qzEffectSystem&, const char*) -> qzEffectElementObject {
                              auto* container = new qzSparkContainer;
                              return {container, container};
                          });
    // Entered as an emitter kind because `FindEffectElement` answers a name ending in "Emitter"
    // with its fallback before it tests newly added names.
    RegisterEmitterKind(u"SparkEmitter", [] { return std::make_unique<qzSparkEmitter>(); });
}
