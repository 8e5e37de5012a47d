// World objects: the placed, static pieces of a level's mesh.
//
// Every object a world file places becomes a `qzWorldObject` (or a class derived from it, made
// by the object factory, world/load/object_factory.h): a named piece of the world's mesh with
// its mesh group, a placement (position, orientation, scale), the world matrix built from it,
// the box of the mesh group under that matrix, and the spawn placement that a game reset
// restores. The loader fills an object in a fixed order and hands it to the entity manager:
//
//     qzWorldObject* object = qzWorld::CreateObjectFromProperties(level, name, text);
//     object->name = name;
//     object->PlaceAtSpawn(position, orientation);     // spawn placement, matrix, matrix key
//     object->meshGroup = &groups[index];
//     geometry->ClaimTriangles(object, first, count);  // contacts with them reach the object
//     object->UpdateWorldBox();
//     object->OnPlaced();
//     manager->AddEntity(object);
//
// A visible object is not sent `qzRender`: its `qzVisTest` handler puts its mesh parts into the
// current material table (render/pipeline/material_table.h) and the world renderer draws them
// by material. An object farther from the camera than the end of its fade (fade start + fade
// range) has faded out and answers that it is not visible. `qzHideEntityMessage` hides it,
// `qzGameReset` puts it back where the level placed it (and shows it), and `qzOrientationMessage`
// moves it (the editor's drag; the world box is left as it was until the next reset).
//
// An object whose properties say "Animated" gets a `qzWorldObjectAnimator`: an entity of its
// own that plays a looping script of waits, rotations about the object's axes and effect spawns.
// Script lines are checked when parsed: an unknown keyword, a word count that does not fit the
// keyword, or a rotation of no positive duration is refused with a console line and left out,
// so no step divides by zero, and one update walks the script at most once, so a script of
// nothing but spawns cannot spin.
//
// Main thread only. The entity manager owns objects and animators; the world owns the mesh
// groups they point at.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/box.h"
#include "foundation/math/matrix.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "world/objects/world_messages.h"

#include <cstdint>
#include <vector>

class qzCamera;
class qzShaderInstance;
class qzShaderVarSet;

// One indexed triangle-list draw out of a render mesh of the world.
struct qzMeshGroupPart {
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    int32_t materialIndex = -1;  // -1: no material
    uint32_t renderMesh = 0;
    qzShaderInstance* material = nullptr;  // resolved at load; null for -1 or without a device
};

// The mesh of one placed object: its local box and the parts it draws.
class qzMeshGroup {
public:
    // Clears the pass id to 0 when some part's material has no technique for it. A pass id of
    // 0 passes unchanged; the answer is cached for the last id asked.
    void FilterPass(int32_t& passId);

    qzBox localBox;
    std::vector<qzMeshGroupPart> parts;
    uint32_t value = 0;  // carried from the world file
    int32_t cachedPassId = -1;
    int32_t cachedFlag = 0;  // some part lacks the cached pass
};

// Whether a material has the technique (a HashResourceName key): its chosen-technique map
// first (a value of -1 means missing), else the material itself. False without a material.
bool MaterialHasTechnique(qzShaderInstance* material, uint32_t techniqueKey);

// The technique key placed objects ask their materials for when they fade out; 0 until the
// world renderer sets it.
uint32_t AlphaFadeTechniqueKey();
void SetAlphaFadeTechniqueKey(uint32_t key);

// The root of placed objects: the placement fields.
class qzWorldObjectBase : public qzEntity {
    QZ_CLASS(qzWorldObjectBase, qzEntity)
public:
    qzWorldObjectBase() = default;
    ~qzWorldObjectBase() override = default;

    virtual void Hook() {}

    qzSharedString name;
    qzMeshGroup* meshGroup = nullptr;  // not owned
    qzVector3 scale{1.0f, 1.0f, 1.0f};
    qzVector3 position;
    qzQuaternion orientation;
    qzBox worldBox;
    // The object's run of triangles in the world's collision mesh.
    int32_t firstTriangle = 0;
    int32_t triangleCount = 0;
};

class qzWorldObject : public qzWorldObjectBase {
    QZ_CLASS(qzWorldObject, qzWorldObjectBase, QZ_ON(qzMessages::qzVisTest, OnVisTest),
             QZ_ON(qzMessages::qzOcclusionRender, OnOcclusionRender),
             QZ_ON(qzMessages::qzOcclusionData, OnOcclusionData),
             QZ_ON(qzMessages::qzBoxVisTest, OnBoxVisTest),
             QZ_ON(qzMessages::qzHideEntityMessage, OnHideEntity),
             QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzOrientationMessage, OnOrientationMessage))
public:
    // The mode the visibility test queues with: each material's default technique.
    static constexpr int32_t kQueueDefaultTechnique = 2;

    qzWorldObject() = default;
    ~qzWorldObject() override = default;

    virtual void OnVisTest(qzVisTest* test);
    virtual void OnOcclusionRender() {}
    virtual void OnOcclusionData(qzOcclusionDataRecord* record);
    virtual void OnBoxVisTest() {}
    virtual void OnHideEntity(uint8_t* hidden) { this->hidden = *hidden; }
    virtual void OnGameReset(int32_t* unused);
    virtual void OnOrientationMessage(qzOrientation* move);
    virtual qzVector3 GetPosition() const { return position; }
    virtual qzQuaternion GetOrientation() const { return orientation; }
    virtual qzVector3 GetScale() const { return scale; }
    // Store only: the matrix is not rebuilt.
    virtual void SetPosition(const qzVector3& value) { position = value; }
    virtual void SetOrientation(const qzQuaternion& value) { orientation = value; }
    // The matrices and stamps the world renderer sets for the object's parts; a static object's
    // previous matrix is its current one. False: set them without a stamp.
    virtual bool GetRenderMatrices(qzMatrix& world, uint32_t& worldKey, qzMatrix& previous,
                                   uint32_t& previousKey);
    virtual void SetScale(const qzVector3& value) { scale = value; }
    // Called once by the loader after the object is placed.
    virtual void OnPlaced() {}
    // Asked around each part's draw when the custom render flag is set.
    virtual bool ShouldRenderItem(qzShaderVarSet* part, qzCamera* camera) { return true; }
    virtual void AfterRenderItem(qzShaderVarSet* part) {}

    // Puts every mesh part into the current material table: with kQueueDefaultTechnique each
    // material's default technique, with another mode the alpha-fade technique where the
    // material has it. With "AlphaSorting" set the object enters the alpha list as well.
    void AddToRenderQueue(int32_t mode, float distanceSquared);

    // The loader's placement: position and orientation become the spawn placement too, the
    // world matrix and its key are built.
    void PlaceAtSpawn(const qzVector3& atPosition, const qzQuaternion& atOrientation);
    // World matrix from orientation and position (scale not applied).
    void RebuildWorldMatrix();
    // The mesh group's local box under the world matrix (zero box without a group).
    void UpdateWorldBox();

    qzMatrix worldMatrix = kIdentityMatrix;
    uint32_t matrixKey = 0;  // HashBytes of the matrix's 64 bytes, seed 0
    float fadeStart = 5000.0f;
    float fadeRange = 2500.0f;
    uint8_t visFlag = 0;       // the properties have "VIS"
    uint8_t customRender = 0;  // ShouldRenderItem and AfterRenderItem are asked
    uint8_t hidden = 0;
    qzVector3 spawnScale{1.0f, 1.0f, 1.0f};
    qzVector3 spawnPosition;
    qzQuaternion spawnOrientation;
};

// The key the world renderer stamps a placed object's matrices with.
uint32_t WorldMatrixKey(const qzMatrix& matrix);

struct qzAnimatorStep {
    enum Kind : int32_t { kWait = 0, kRotateX = 1, kRotateY = 2, kRotateZ = 3, kSpawnEffect = 4 };

    int32_t kind = kWait;
    float duration = 0.0f;  // or the spawn offset's x
    float angle = 0.0f;     // radians; or the spawn offset's y
    float z = 0.0f;         // the spawn offset's z
    qzSharedString effectFile;
};

class qzWorldObjectAnimator : public qzEntity {
    QZ_CLASS(qzWorldObjectAnimator, qzEntity, QZ_ON(qzMessages::qzUpdate, OnUpdate))
public:
    explicit qzWorldObjectAnimator(qzWorldObject* target) : object(target) {}
    ~qzWorldObjectAnimator() override = default;

    // One script line: "Wait <seconds>", "RotateX|RotateY|RotateZ <seconds> <degrees>" or
    // "SpawnEffect <file> <x> <y> <z>", words split at blanks, keywords in any case. False, with
    // a console line naming the line, for anything else and for a rotation whose duration is
    // not above 0.
    static bool ParseStep(const qzSharedString& text, qzAnimatorStep& step);

    void OnUpdate(float* elapsed);

    qzWorldObject* object;  // not owned
    std::vector<qzAnimatorStep> steps;
    int32_t index = 0;
    float time = 0.0f;

private:
    // A new effect (gone on a game reset) at the step's offset in the object's frame, added to
    // the animator's manager.
    void SpawnEffect(const qzAnimatorStep& step);
};
