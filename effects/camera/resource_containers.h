// Texture and shader containers: effect elements that load every texture or shader whose file
// name matches a pattern and hold them for as long as their effect exists, so that the effects
// started during play find them already loaded (the video device shares a loaded file among all
// its handles).
//
// These are resource holders rather than anything of a camera; they live beside the camera
// effects because they are small effect elements of the same kind and no lower folder needs
// them. The description:
//
//     <TextureContainer Name="Particles" FileName="Textures\Particles\*.QZT"/>
//     <ShaderContainer Name="Particle" FileName="Shaders\qzParticle.QZS"/>
//
// Attributes apply in document order; every "FileName" appends, in sorted order, one entry per
// matching file (each name with the pattern's folder): `qzVideo::LoadTexture`, or
// `qzVideo::LoadShader` with no defines. A file that matches but does not load (or a game
// without a video device) leaves an empty entry; a pattern that matches nothing says
// "<pattern> not found" and adds nothing.
//
// While in a scene each container is found by its name (letter case ignored) in the registry of
// its kind, `TextureContainerRegistry` or `ShaderContainerRegistry`: it enters on `qzSceneAdd`,
// leaves on `qzSceneDel` and when it goes. An insert under a name already present keeps the
// existing entry. Decisions:
// - Leaving removes the entry only when it is this container's own, so that a container which
//   entered too late to be kept cannot take the live one's name with it, and no entry ever
//   points to a deleted container.
// - A folder seen through two mounted sources lists its files twice; each file loads once.
// The containers own what they loaded and release it when they go. Main thread only.
#pragma once

#include "effects/system/description.h"
#include "foundation/containers.h"
#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/shared_string.h"
#include "video/shader_instance.h"
#include "video/texture.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzTextureContainer : public qzEntity, public qzDescriptionHandler {
    QZ_CLASS(qzTextureContainer, qzEntity, QZ_ON(qzMessages::qzSceneAdd, Register),
             QZ_ON(qzMessages::qzSceneDel, Unregister))
public:
    qzTextureContainer() = default;
    ~qzTextureContainer() override;

    // Enters the container in the registry under its name.
    virtual void Register(uint8_t* payload);
    // Takes its own entry out of the registry.
    virtual void Unregister(uint8_t* payload);

    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;

    qzSharedString name;
    std::vector<std::unique_ptr<qzTexture>> resources;  // null where a file did not load
};

class qzShaderContainer : public qzEntity, public qzDescriptionHandler {
    QZ_CLASS(qzShaderContainer, qzEntity, QZ_ON(qzMessages::qzSceneAdd, Register),
             QZ_ON(qzMessages::qzSceneDel, Unregister))
public:
    qzShaderContainer() = default;
    ~qzShaderContainer() override;

    virtual void Register(uint8_t* payload);
    virtual void Unregister(uint8_t* payload);

    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;

    qzSharedString name;
    std::vector<std::unique_ptr<qzShaderInstance>> resources;  // null where a file did not load
};

qzNameMap<qzTextureContainer>& TextureContainerRegistry();
qzNameMap<qzShaderContainer>& ShaderContainerRegistry();
