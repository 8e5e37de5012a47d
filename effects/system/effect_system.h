// The effect system: `qzEffectSystem`, one running effect (an explosion, a car's crash, a jump, a
// level's own particle and decal pools) built from its description file ("FX\Explosion.xml").
//
// A description lists containers (shared render batches and resource holders), timed components
// (emitters, sounds, lights, force fields...) and the effects to start when this one ends:
//
//     <Effect>
//       <ParticleContainer Name="Smoke" .../>
//       <ParticleEmitter Container="Smoke" Start0="0" Start1="0.5" TTL="2" .../>
//       <Null Start="1.5"/>                         <!-- timing only -->
//       <DestroyEffect FileName="FX\Smoke*.xml"/>   <!-- every match; one starts at the end -->
//     </Effect>
//
// The root may have any name; the effect handles the elements of the table in effect_elements.h
// at any depth at which it is the top handler, and stays the handler of any other element's
// content. Every component element and "Null" also carries the timing attributes "Start0",
// "Start1" (the range of its start delay), "Start" (both) and "TTL" (its time to live after its
// start), which the effect reads into the component's record before the component reads the
// element itself.
//
// A creator builds the effect, may place it and set its variables, and hands it to a manager:
//
//     auto* effect = new qzEffectSystem(u"FX\\Explosion.xml", 1);  // 1: gone on a game reset
//     qzUpdateOrientationMsg where{placement, velocity, spin};
//     SendMessageTo(effect, qzMessages::qzUpdateOrientation, &where);
//     qzUpdateEffectVarMsg owner{u"OwnerID", u"4711"};
//     SendMessageTo(effect, qzMessages::qzUpdateEffectVar, &owner);
//     manager->AddEntity(effect);  // the manager owns it from now on
//
// In a running level of more than four players the effect reads "MP_" followed by its name
// (folder included) instead; a missing file is reported under the name itself. Every placement
// the effect hears is first moved by its offset in the placement's own axes.
//
// When it enters the scene the effect adds its containers to the manager and draws each
// component's start delay from a seed made of its position (the same position always gives the
// same delays); a component joins the manager when its delay has run out and hears every
// placement and variable the effect hears while its TTL lasts. When every component has finished
// (its TTL ran out, or its entity is gone) the effect destroys itself, not quietly: leaving the
// scene takes its members out with it and starts one of its destroy effects (picked at random)
// in its place, told the owner ("OwnerID") and the placement. An effect with containers but no
// components lives until it is destroyed from outside. A game reset forgets the destroy effects
// and removes the effects made with the auto-delete flag.
//
// Members are held by pointer while the effect holds them out of the scene (and then owned by
// the effect) and by id while the manager holds them. The console commands "ReloadFX" (every
// effect of the running level reads its file again) and "EffectSystemStats" (the particle
// containers' peak counts) are registered by the first description read.
//
// Decisions:
// - The start-delay seed is the low 32 bits of |position|² truncated to a 64-bit integer; a
//   square beyond that range (or not a number) seeds 0 rather than overflow the conversion.
// - An element whose class is not built yet (effect_elements.h) says so once per name and its
//   whole content is skipped, so that nothing nested in it reaches the effect.
// - The description is read whole into memory and parsed in one piece; a malformed file keeps
//   what its handlers built before the fault.
// Main thread only.
#pragma once

#include "effects/system/description.h"
#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "foundation/math/vector3.h"
#include "foundation/property_list.h"
#include "foundation/shared_string.h"
#include "model/mesh/mesh_messages.h"
#include "scene/frame_messages.h"

#include <cstdint>
#include <vector>

// A container or component: its entity by pointer while the effect holds it out of the scene
// (id 0), by id while a manager holds it (pointer null).
struct qzEffectMember {
    qzEntity* entity = nullptr;
    int32_t id = 0;
};

struct qzEffectComponent : qzEffectMember {
    qzDescriptionHandler* handler = nullptr;  // null for a "Null" member
    float start0 = 0.0f;                      // seconds
    float start1 = 0.0f;
    float ttl = 1e14f;
    float startTimer = 0.0f;  // 0 until the effect enters the scene
};

class qzEffectSystem : public qzEntity, public qzDescriptionHandler {
    QZ_CLASS(qzEffectSystem, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd), QZ_ON(qzMessages::qzSceneDel, OnSceneDel),
             QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzUpdateOrientation, OnUpdateOrientation),
             QZ_ON(qzMessages::qzUpdateEffectVar, OnUpdateEffectVar))
public:
    // The empty effect: no name, no description (subclasses set the name and call Load).
    qzEffectSystem();
    // Reads the description at once; the effect is ready to be added to a manager.
    qzEffectSystem(const qzSharedString& fileName, uint8_t autoDelete);
    ~qzEffectSystem() override;

    virtual void OnGameReset(int32_t* payload);
    virtual void OnSceneAdd(uint8_t* payload);
    virtual void OnSceneDel(uint8_t* quiet);
    virtual void OnUpdate(float* elapsed);
    virtual void OnUpdateOrientation(qzUpdateOrientationMsg* payload);
    virtual void OnUpdateEffectVar(qzUpdateEffectVarMsg* payload);

    // Placement back to identity, the flag stored, the description read (appending to what the
    // effect holds).
    void Load(uint8_t autoDelete);
    // Destroys the components quietly and reads the description again; the new components
    // start when the effect next enters a scene.
    void Reload();
    // The offset from "OffsetX", "OffsetY" and "OffsetZ" (0 for each one not defined).
    void ReadOffsetAttributes(const qzPropertyList& properties);

    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;

    std::vector<qzEffectMember> containers;
    std::vector<qzEffectComponent> components;
    std::vector<qzSharedString> destroyEffects;
    int32_t ownerId = 0;  // the variable "OwnerID", 0 for none
    qzVector3 offset{};   // applied to every placement in its own axes
    qzMatrix placement = kIdentityMatrix;
    qzVector3 linearVelocity{};
    qzVector3 angularVelocity{};
    qzSharedString name;
    uint8_t autoDelete = 0;

private:
    // The member's entity while it exists: held here, or found by id in the manager.
    qzEntity* Live(const qzEffectMember& member) const;
    // Hands a member held by pointer to the manager.
    void Start(qzEffectMember& member);
    void ReadTimings(qzEffectComponent& component, const char** attributes);
};

// Does the destructor's work in place (members held by pointer destroyed quietly, the lists and
// the name emptied), for subclass constructors that fail after the base was built.
void DestroyEffectSystem(qzEffectSystem* effect);

// Installs the effect maker (scene/effect_maker.h) and the model attachment "EffectSystem"
// (a submesh property "ENTITY EffectSystem" with "FileName", "OffsetX/Y/Z" and "PosOffset").
void RegisterEffectSystem();
