// `qzDecalContainer`: a named pool of decals of an effect, shared by name with the decal
// emitters that name it while the pool is in the scene.
//
// It is a `qzWiiDecalRenderer` (effects/decals/wii_decal_renderer.h) that reads its capacity,
// texture and shader from its element of the effect description, and an entry of the
// process-wide `DecalContainerRegistry` from the moment it joins a scene (`qzSceneAdd`) until it
// leaves it (`qzSceneDel`) or goes. A level keeps its pools in its own effect
// (Misc\GlobalFX.xml), so they are in the scene before any effect that lays decals is read:
//
//     <DecalContainer Name="Scuffs" Count="64" Texture="Textures\Particles\Scuff.QZT"
//                     Shader="qzWiiDecal_Mod.QZS"/>
//
//     qzDecalContainer* scuffs = FindDecalContainer(u"Scuffs");
//     if (scuffs) scuffs->AddDecal(hit, normal, size, roll, white, white, life);
//
// At its making it takes the running level (g_LevelRuntime) as the level whose static world it
// lays decals on, and the level's scene variables as the parent of its own set, so the decal
// shader finds "ViewProj" through it. Entering the scene declares "DecalTexture" in the shader
// instance's own variables and sets it to the pool's texture, so pools with different textures
// draw each their own.
//
// The registry compares names without regard to case; an insert under a name already present
// keeps the existing entry. Decisions:
// - Leaving the scene (and the destructor) removes the entry only when it is this pool's own, so
//   a second pool of the same name, which never entered, cannot take the live one's name with it.
// - A pool without "Shader" draws nothing; it says so once when it enters the scene.
// Main thread only.
#pragma once

#include "effects/decals/wii_decal_renderer.h"
#include "effects/system/description.h"
#include "foundation/containers.h"
#include "foundation/entity_manager.h"
#include "foundation/shared_string.h"

class qzDecalContainer : public qzWiiDecalRenderer, public qzDescriptionHandler {
    QZ_CLASS(qzDecalContainer, qzWiiDecalRenderer, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel))
public:
    qzDecalContainer();
    ~qzDecalContainer() override;

    // Pushes itself; a "DecalContainer" element applies "Name", "Count", "Texture" and "Shader"
    // in the order they stand; other elements are ignored.
    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;

    virtual void Register();
    virtual void Unregister();
    void OnSceneAdd(uint8_t*) { Register(); }
    void OnSceneDel(uint8_t*) { Unregister(); }

    const qzSharedString& Name() const { return name_; }

private:
    qzSharedString name_;
    bool saidNoShader_ = false;
};

qzNameMap<qzDecalContainer>& DecalContainerRegistry();
// The pool registered under the name (letter case ignored), or null.
qzDecalContainer* FindDecalContainer(const qzSharedString& name);
