// Light containers: an effect's hold on the shader variants its lights draw with.
//
// A `qzLightContainer` is the container element "LightContainer" of an effect description. It
// loads one light shader with the defines its switches ask for and keeps the instances while
// the effect lives, so that the compiled programs are there before the effect's first light
// enters the lighting renderer:
//
//     <LightContainer Name="Flash" Shader="qzOmniLight.QZS" Diffuse="1" Specular="0"
//                     Fogging="0" WorldShadow="0" LocalShadow="0"/>
//
// The defines are "HQ_POSNORMAL" (always, first), then "DIFFUSE", "SPECULAR", "FOGGING",
// "SHADOW" with "SMOOTHSHADOW" ("WorldShadow") and "LIGHTTEX" ("LocalShadow"), each "1" where
// its switch is non-zero. Without a shadow switch the container loads the variants for one,
// two and three lights at once ("LightCount" 1 to 3), stopping at the first of the second or
// third that does not validate (the first stays whatever its state); with one, the single-light
// variant alone. Nothing is loaded without a video device.
//
// While in a scene the container is found by its name (letter case ignored) in the
// process-wide `LightContainerRegistry`; an insert under a name already present keeps the entry
// there. Decision: taking a container out of the registry (`Unregister`, and the destructor)
// removes the entry only when it is this container's own, so that a container that never got
// in cannot take a live one's name away with it, and no entry ever points to a deleted one.
// Main thread only.
#pragma once

#include "effects/system/description.h"
#include "foundation/containers.h"
#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/shared_string.h"

#include <cstdint>
#include <vector>

class qzShaderInstance;

class qzLightContainer : public qzEntity, public qzDescriptionHandler {
    QZ_CLASS(qzLightContainer, qzEntity, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel))
public:
    qzLightContainer() = default;
    qzLightContainer(const qzLightContainer&) = delete;
    qzLightContainer& operator=(const qzLightContainer&) = delete;
    ~qzLightContainer() override;

    // Enters the container in the registry under its name.
    void Register();
    // Takes its own entry out of the registry.
    void Unregister();
    void OnSceneAdd(uint8_t*) { Register(); }
    void OnSceneDel(uint8_t*) { Unregister(); }

    // Reads the "LightContainer" element and loads the variants; other elements are ignored.
    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;

    qzSharedString name;
    std::vector<qzShaderInstance*> shaderInstances;  // owned
};

qzNameMap<qzLightContainer>& LightContainerRegistry();
