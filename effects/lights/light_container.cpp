/*
 * Turns a description element into a set of loaded shader variants and publishes the holder under
 * its name. OnDescriptionElement gathers the switches, builds the defines from them and fills
 * shaderInstances. Scene messages drive Register and Unregister, which share one process-wide map
 * of plain pointers, so an entry must leave the map before its container is deleted.
 */
#include "effects/lights/light_container.h"

#include "foundation/property_list.h"
#include "video/shader_instance.h"
#include "video/video.h"

// The map is built on the first call, so it exists whenever a caller reaches it. It stores
// pointers and owns no container.
qzNameMap<qzLightContainer>& LightContainerRegistry() {
    static qzNameMap<qzLightContainer> registry;
    return registry;
}

// Unregister runs first, while name is still there to look the entry up by.
qzLightContainer::~qzLightContainer() {
    Unregister();
    for (qzShaderInstance* instance : shaderInstances) {
        delete instance;
    }
    shaderInstances.clear();
}

void qzLightContainer::Register() {
    qzNameMap<qzLightContainer>& registry = LightContainerRegistry();
    // A second container of the same name stays out, and it is not entered later when the first
    // one leaves unless Register is called again.
    if (registry.find(name) == registry.end()) {
        registry.emplace(name, this);
    }
}

void qzLightContainer::Unregister() {
    qzNameMap<qzLightContainer>& registry = LightContainerRegistry();
    // The lookup uses the current name, so name must be the same here as it was at Register for
    // the entry to be found.
    const auto entry = registry.find(name);
    if (entry != registry.end() && entry->second == this) {
        registry.erase(name);
    }
}

void qzLightContainer::OnDescriptionElement(qzDescriptionStack& stack, const char* element,
                                            const char** attributes) {
    stack.Push(this);
    if (!DescriptionNameIs(element, "LightContainer")) {
        return;
    }
    // The switches are collected first and the defines set afterwards, so the order of the
    // attributes in the description does not change the order of the defines. A switch that is
    // absent stays off.
    qzSharedString shader;
    bool diffuse = false;
    bool specular = false;
    bool fogging = false;
    bool worldShadow = false;
    bool localShadow = false;
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        if (DescriptionNameIs(key, "Name")) {
            name = DescriptionText(value);
        } else if (DescriptionNameIs(key, "Shader")) {
            shader = DescriptionText(value);
        } else if (DescriptionNameIs(key, "Diffuse")) {
            diffuse = DescriptionInt(value) != 0;
        } else if (DescriptionNameIs(key, "Specular")) {
            specular = DescriptionInt(value) != 0;
        } else if (DescriptionNameIs(key, "Fogging")) {
            fogging = DescriptionInt(value) != 0;
        } else if (DescriptionNameIs(key, "WorldShadow")) {
            worldShadow = DescriptionInt(value) != 0;
        } else if (DescriptionNameIs(key, "LocalShadow")) {
            localShadow = DescriptionInt(value) != 0;
        }
    });
    qzPropertyList defines;
    defines.Set(u"HQ_POSNORMAL", u"1");
    if (diffuse) {
        defines.Set(u"DIFFUSE", u"1");
    }
    if (specular) {
        defines.Set(u"SPECULAR", u"1");
    }
    if (fogging) {
        defines.Set(u"FOGGING", u"1");
    }
    if (worldShadow) {
        defines.Set(u"SHADOW", u"1");
        defines.Set(u"SMOOTHSHADOW", u"1");
    }
    if (localShadow) {
        defines.Set(u"LIGHTTEX", u"1");
    }
    // By now name has been read, so without a device the container can still register, with an
    // empty shaderInstances.
    qzVideo* video = EngineVideo();
    if (video == nullptr) {
        return;
    }
    // WorldShadow="1" gives one round with LightCount 1, while no shadow switch gives rounds 1, 2
    // and 3.
    const int32_t count = worldShadow || localShadow ? 1 : 3;
    for (int32_t i = 1; i <= count; ++i) {
        defines.Set(u"LightCount", FormatString(u"%d", i));
        qzShaderInstance* instance = video->LoadShader(shader, defines);
        if (instance == nullptr) {
            break;
        }
        // A rejected instance never reaches shaderInstances, which is all the destructor frees, so
        // it is deleted here. If the two-light variant fails, the list keeps one instance and the
        // three-light one is never requested.
        if (i >= 2 && instance->HasValidTechnique(false) == 0) {
            delete instance;
            break;
        }
        shaderInstances.push_back(instance);
    }
}
