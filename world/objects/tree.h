// Trees: placed objects that can be felled.
//
// A tree ("ENTITY qzTree") has hit points ("HP"); damage, scaled as a car's (damage_messages.h),
// lowers them, and at zero the tree falls: a crash sound (one of the files the "SND" pattern
// finds), `qzEntityKilled` to its listeners, and from then on it lets bodies through and tips
// over about its foot, away from whoever felled it (the attacker's position, asked with
// `qzTargetMessage`; straight along its own x axis when the attacker cannot say), lying on the
// ground after two seconds and staying in sight for ten. A game reset stands it up again.
//
//     SendMessageTo(tree, qzMessages::qzDamageMessage, &damage);   // HP 1, damage 5: it falls
//
// The falling tree meshes that the graphics processor would bend ("FallTimer") are not built in
// this version: the tree's own mesh tips over instead, drawn from the material table like any
// placed object, its matrices set without a stamp while it moves.
//
// Main thread only; the entity manager owns the tree.
#pragma once

#include "foundation/entity_manager.h"
#include "model/physics/physics_messages.h"
#include "world/objects/damage_messages.h"
#include "world/objects/world_object.h"

#include <vector>

class qzLevelMLP;

class qzTree : public qzWorldObject {
    QZ_CLASS(qzTree, qzWorldObject, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzVisTest, OnVisTest),
             QZ_ON(qzMessages::qzTriangleContact, OnTriangleContact),
             QZ_ON(qzMessages::qzGetGeometry, OnGetGeometry),
             QZ_ON(qzMessages::qzDamageMessage, OnDamageMessage),
             QZ_ON(qzMessages::qzAddEntityListener, OnAddEntityListener),
             QZ_ON(qzMessages::qzDelEntityListener, OnDelEntityListener))
public:
    static constexpr float kVisibleTime = 10.0f;
    static constexpr float kFallTime = 2.0f;

    qzTree(qzLevelMLP* level, const qzSharedString& soundPattern);

    void OnGameReset(int32_t* unused) override;
    virtual void OnUpdate(float* elapsed);
    void OnVisTest(qzVisTest* test) override;
    virtual void OnTriangleContact(qzTriangleContactInfo* contact);
    virtual void OnGetGeometry(qzGeometry** geometry);
    virtual void OnDamageMessage(qzDamageMessageInfo* damage);
    virtual void OnAddEntityListener(int32_t* id);
    virtual void OnDelEntityListener(int32_t* id);
    bool GetRenderMatrices(qzMatrix& world, uint32_t& worldKey, qzMatrix& previous,
                           uint32_t& previousKey) override;

    // Falls away from the attacker.
    void Fall(int32_t attacker);
    bool Fallen() const { return hitPoints == 0.0f; }
    // The angle it has tipped by (0 standing, pi/2 lying).
    float TiltAngle() const;

    qzLevelMLP* level;  // not owned
    std::vector<int32_t> listeners;
    float fallTime = 0.0f;
    float hitPoints = 1.0f;
    float maxHitPoints = 1.0f;
    std::vector<qzSharedString> crashSounds;
    qzVector3 fallAxis{0.0f, 0.0f, -1.0f};  // the horizontal axis it tips about
};
