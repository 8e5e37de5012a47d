// Buildings: breakable placed objects that collapse into a prepared damage model.
//
// Any placed object with "HP" and no "ENTITY" class is a `qzBuilding`. Its damage models are the
// model files "Models\Damage\<DMG>" finds (the formatted name itself when it finds none), loaded
// when a video device exists; a file found through two mounted file systems counts once. When it
// breaks it picks one model with its own linear congruential generator (state x 1664525 +
// 1013904223, reset to 0 at construction and on every game reset, so every break picks model
// 1013904223 modulo the count), shows a copy of it through a `qzBuildingMesh` entity in its own
// place, and turns each node of the model into a physics debris piece (`qzSubmeshDebris`), except
// nodes named "RUIN..." (any case), which stay where they are as ruins, shown only while the
// building's own place is seen. Nodes named "NOCOL..." become pieces that collide with nothing. Ten
// seconds of debris time later the damage model goes. Everything else (hit points, the damage
// table, sounds, listeners, the standing triangles that stop colliding) is the damage object's
// (damage_object.h).
//
//     qzBuilding* house = new qzBuilding(level, u"House*.QZM", u"Sounds\\Crash*.wav");
//     house->LoadProperties(list);          // "HP", "MinDamage", ...
//     ... a damage message takes its hit points to 0: the model shows, its nodes fall ...
//
// The broken building's pieces are drawn when their box is inside the view frustum (the
// visibility nodes of the racing scene, above this folder, are not asked: the frustum alone
// decides). A debris piece moves its node in world space, so the node is drawn at its own
// placement from then on, not relative to the building.
//
// Lifetimes: the entity manager owns the building and its `qzBuildingMesh`; the debris pieces
// point into the mesh entity's copy of the model, so when the mesh entity goes (its time is up,
// a reset, or the manager releasing it first) every piece forgets its node before the copy is
// freed, and a building that goes first leaves the mesh entity without a building. Main thread
// only.
#pragma once

#include "model/mesh/advanced_mesh.h"
#include "world/objects/damage_object.h"

#include <memory>
#include <vector>

class qzBuilding;

// The damage model on show: a copy of one of the building's models, drawn by the building.
class qzBuildingMesh : public qzAdvancedMesh {
    QZ_CLASS(qzBuildingMesh, qzAdvancedMesh)
public:
    qzBuildingMesh(qzBuilding* building, const qzStaticMesh* model);
    ~qzBuildingMesh() override;

    qzBuilding* building;  // cleared when the building goes first
};

class qzBuilding : public qzDamageObjectBase {
    QZ_CLASS(qzBuilding, qzDamageObjectBase, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzVisTest, OnVisTest), QZ_ON(qzMessages::qzRender, OnRender))
public:
    static constexpr uint32_t kGeneratorMultiplier = 1664525u;
    static constexpr uint32_t kGeneratorIncrement = 1013904223u;

    // The models are the files the DMG pattern finds; the sounds those the SND pattern finds.
    qzBuilding(qzLevelMLP* level, const qzSharedString& damageName,
               const qzSharedString& soundPattern);
    ~qzBuilding() override;

    void OnGameReset(int32_t* unused) override;
    void OnVisTest(qzVisTest* test) override;
    virtual void OnRender(qzRender* render);
    void Break(int32_t attacker) override;
    void VisTestBroken(qzVisTest* test) override;
    void UpdateDebris(float elapsed) override;

    // The mesh entity showing the damage model, or null.
    qzBuildingMesh* DamageMesh() const { return meshEntity_; }

    std::vector<qzSharedString> damageModelNames;  // what the DMG pattern found
    std::vector<std::unique_ptr<qzStaticMesh>> damageModels;
    std::vector<qzSubmesh*> ruinNodes;  // in the mesh entity's copy
    int32_t randomState = 0;
    int32_t damageModelEntity = 0;  // the mesh entity's id while it shows

private:
    friend class qzBuildingMesh;
    // Destroys the mesh entity (through its manager) and forgets it.
    void RemoveDamageMesh();
    // Called by the mesh entity as it goes: no piece may keep pointing into its copy.
    void ForgetDamageMesh();
    bool IsPlayerCamera(const qzCamera* camera) const;

    qzBuildingMesh* meshEntity_ = nullptr;  // owned by the manager
};
