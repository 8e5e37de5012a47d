/*
 * Configures decal containers from their description and makes them findable by name. Construction
 * ties a container to the running level, the description then sets its name and contents, and
 * Register enters it and binds its texture. That order matters, since Register uses the name as
 * key.
 */
#include "effects/decals/decal_container.h"

#include "foundation/console.h"
#include "race/session/level_runtime.h"

qzNameMap<qzDecalContainer>& DecalContainerRegistry() {
    static qzNameMap<qzDecalContainer> registry;
    return registry;
}

qzDecalContainer* FindDecalContainer(const qzSharedString& name) {
    qzDecalContainer* container = nullptr;
    FindInNameMap(DecalContainerRegistry(), name, container);
    return container;
}

qzDecalContainer::qzDecalContainer() {
    SetLevel(g_LevelRuntime);
    // The global is read during construction, so the level and its scene variables must exist by
    // then to become the parent.
    if (g_LevelRuntime != nullptr && g_LevelRuntime->sceneVariables != nullptr) {
        Variables().SetParent(g_LevelRuntime->sceneVariables);
    }
}

qzDecalContainer::~qzDecalContainer() {
    Unregister();
}

void qzDecalContainer::OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                                            const char** attributes) {
    stack.Push(this);
    if (!DescriptionNameIs(name, "DecalContainer")) {
        return;
    }
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        if (DescriptionNameIs(key, "Name")) {
            name_ = DescriptionText(value);
        } else if (DescriptionNameIs(key, "Count")) {
            Init(DescriptionInt(value));
        } else if (DescriptionNameIs(key, "Texture")) {
            SetTexture(DescriptionText(value));
        } else if (DescriptionNameIs(key, "Shader")) {
            SetShader(DescriptionText(value));
        }
    });
}

void qzDecalContainer::Register() {
    DecalContainerRegistry().emplace(name_, this);
    // The flag silences only the repeated message: BindTexture is still tried on every Register.
    if (!BindTexture() && !saidNoShader_) {
        saidNoShader_ = true;
        ConsolePrintf(&g_Console, "DecalContainer %ls has no shader: its decals are not drawn",
                      name_.CStr());
    }
}

void qzDecalContainer::Unregister() {
    auto& registry = DecalContainerRegistry();
    const auto found = registry.find(name_);
    // Register leaves an existing entry alone, so the one found may belong to another container of
    // the same name and must then stay.
    if (found != registry.end() && found->second == this) {
        registry.erase(found);
    }
}
