// Mesh objects: a second mesh hung on a node of a model, such as an extra part or the glow in
// front of a car's lamp.
//
// A `qzMeshObjectMesh` is a mesh entity of its own that follows its carrier, the mesh entity on
// whose node it hangs. A model names one on a node ("ENTITY Mesh" with the node keys "FileName"
// and "TextureAdd"); the glow creator of model helpers (attachments/model_lights.h) makes one
// per lamp helper. It is a node entity of the carrier: created with the carrier's mesh, handed
// to the carrier's entity manager with it, deleted with it.
//
//     auto* glow = new qzMeshObjectMesh(carModel, u"Models\\HeadLight.QZM", u"");
//     glow->offsetPosition = helper.first;            // placed inside the node's frame
//     glow->DeclareEffectVariable(u"ColorFade");      // qzUpdateEffectVar sets the shader value
//
// Its own mesh creates its own node entities, owned by the carrier's owner as the carrier's
// are. Its variable set joins the carrier's on `qzSceneAdd`, so the carrier's shader values
// (a car's materials, the scene's) reach its effects; a declared effect variable shadows
// whatever the carrier holds under that name. `qzUpdateOrientation` places it (the offset
// first, then the placement received); `qzUpdateEffectVar` sets a declared variable to the
// value read as a number and is passed on to its own node entities in every case. It answers
// `qzVisTest` with the frustum against its mesh bounds centred at its placement, and draws its
// mesh in the passes its effects name.
//
// Decisions:
// - A name may stand for a declared variable under a second name (`AliasEffectVariable`): the
//   light glows answer their lamp's name as well as "ColorFade", so that the values a car sends
//   for its lamps ("HeadLight", "BrakeLight", ...) reach the glow's shader.
// - A variable's value is the text read as a float; text that is not a number reads as 0.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "model/mesh/advanced_mesh.h"
#include "model/mesh/mesh_messages.h"
#include "scene/render_messages.h"

#include <cstdint>
#include <utility>
#include <vector>

class qzMeshObjectMesh : public qzAdvancedMesh {
    QZ_CLASS(qzMeshObjectMesh, qzAdvancedMesh, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzUpdateOrientation, OnUpdateOrientation),
             QZ_ON(qzMessages::qzUpdateEffectVar, OnUpdateEffectVar),
             QZ_ON(qzMessages::qzVisTest, OnVisTest), QZ_ON(qzMessages::qzRender, OnRender))
public:
    // Loads the mesh file with the texture addition; its node entities take the carrier's owner
    // as theirs. A carrier may be null (the object then follows no one's shader values).
    qzMeshObjectMesh(qzAdvancedMesh* carrier, const qzSharedString& fileName,
                     const qzSharedString& textureAddition);

    // The carrier's variables become the parent of its own, then its node entities join.
    void OnSceneAdd(uint8_t* payload) override;
    virtual void OnUpdateOrientation(qzUpdateOrientationMsg* payload);
    virtual void OnUpdateEffectVar(qzUpdateEffectVarMsg* payload);
    virtual void OnVisTest(qzVisTest* test);
    void OnRender(qzRender* message) override;

    // Declares a float of that name in its own variables and answers the name from then on.
    int32_t DeclareEffectVariable(const qzSharedString& name);
    // Lets `alias` set the variable declared as `declared`; nothing when that is not declared.
    void AliasEffectVariable(const qzSharedString& alias, const qzSharedString& declared);
    // The variable's id for a name (letter case ignored), or -1.
    int32_t FindEffectVariable(const char16_t* name) const;

    qzAdvancedMesh* carrier = nullptr;  // outlives this object, which is one of its node entities
    std::vector<std::pair<qzSharedString, int32_t>> effectVariables;
    qzVector3 offsetPosition{};
    qzQuaternion offsetRotation;
};
