// Reflecting planes: mirrors, shop windows, polished floors ("ENTITY" "qzReflectiveObject").
//
// The object factory makes one and hands it the object's properties, from which it reads its
// plane's normal ("PlaneX", "PlaneY", "PlaneZ"; a missing one reads 0). When the object joins
// the scene its plane goes through the centre of its world box (logged as "Center = ..." and
// "Plane = ..."). Around every draw of one of its parts the world renderer asks it first: it has
// the scene mirrored in its plane rendered for the drawing camera (world/environment/
// planar_reflection.h) and binds the texture to the part's effect as "PlanarReflection", or its
// own 4 x 4 transparent black texture "Black" when none could be rendered (no lighting renderer,
// or reflections nested as deep as "ReflectionDepth" allows); after the draw it gives the
// texture back to the device's pool. Draws nest (the object seen in another mirror): each
// keeps its own entry on the object's texture stack.
//
// A mirror is not drawn inside its own reflection: its surface lies in the mirror plane, where
// it would cover the whole mirrored scene. Seen in another mirror's reflection it is drawn, with
// a reflection of its own while the depth allows.
//
// Main thread only; the entity manager owns the object, the object its reflection and texture.
#pragma once

#include "foundation/entity_manager.h"
#include "foundation/property_list.h"
#include "world/environment/planar_reflection.h"
#include "world/objects/world_object.h"

#include <memory>
#include <vector>

class qzLevelMLP;
class qzTexture;

class qzReflectiveObject : public qzWorldObject {
    QZ_CLASS(qzReflectiveObject, qzWorldObject, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzVisTest, OnVisTest))
public:
    explicit qzReflectiveObject(qzLevelMLP* world);
    ~qzReflectiveObject() override;

    void ReadPlaneProperties(const qzPropertyList& properties);
    void OnSceneAdd(uint8_t* unused);
    void OnSceneDel(uint8_t* unused) {}
    void OnVisTest(qzVisTest* test) override { qzWorldObject::OnVisTest(test); }
    bool ShouldRenderItem(qzShaderVarSet* part, qzCamera* camera) override;
    void AfterRenderItem(qzShaderVarSet* part) override;

    qzPlanarReflection& Reflection() { return *reflection_; }
    qzTexture* BlackTexture() const { return black_.get(); }
    size_t TextureStackSize() const { return textures_.size(); }

private:
    qzLevelMLP* world_ = nullptr;
    std::unique_ptr<qzPlanarReflection> reflection_;
    std::vector<qzTexture*> textures_;
    std::unique_ptr<qzTexture> black_;
    std::vector<qzShaderVarSet*> declaredIn_;  // the parts that have "PlanarReflection"
};
