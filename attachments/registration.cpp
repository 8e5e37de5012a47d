/*
 * Connects names found in a model to the code that builds the matching objects. Small stateless
 * factories adapt the registries' interfaces to the constructors and creator functions of this
 * folder, and one function installs them. Afterwards the registries own the factories, and a model
 * reaches them by node name, by helper name or, for light records, through the single default
 * factory.
 */
#include "attachments/registration.h"

#include "attachments/mesh_object.h"
#include "attachments/mesh_object_rotator.h"
#include "attachments/model_lights.h"
#include "effects/lights/effect_light.h"
#include "model/mesh/advanced_mesh.h"

#include <memory>

namespace {

class qzRotatorFactory final : public qzAttachmentFactory {
public:
    qzEntity* CreateNodeEntity(qzAdvancedMesh* mesh, qzSubmesh* submesh,
                               const qzPropertyList& properties, bool*) override {
        return new qzMeshObjectRotator(mesh, submesh, properties);
    }
};

class qzMeshObjectFactory final : public qzAttachmentFactory {
public:
    qzEntity* CreateNodeEntity(qzAdvancedMesh* mesh, qzSubmesh*, const qzPropertyList& properties,
                               bool*) override {
        const qzVariable& file = properties.Get(u"FileName");
        const qzVariable& textures = properties.Get(u"TextureAdd");
        // A key that is not defined becomes an empty string, so the constructor gets a string in
        // either case.
        return new qzMeshObjectMesh(mesh, file.IsDefined() ? file.Text() : qzSharedString(u""),
                                    textures.IsDefined() ? textures.Text() : qzSharedString(u""));
    }
};

// The factory exists so that the name is found in the registry; its null result means that there
// is no entity to attach.
class qzSpeedTrailFactory final : public qzAttachmentFactory {
public:
    qzEntity* CreateNodeEntity(qzAdvancedMesh*, qzSubmesh*, const qzPropertyList&, bool*) override {
        return nullptr;
    }
};

class qzModelLightFactory final : public qzRecordAttachmentFactory {
public:
    qzEntity* CreateLightEntity(qzAdvancedMesh* mesh, const qzMeshLight& light) override {
        return CreateModelLight(mesh, light);
    }
};

class qzLightGlowFactory final : public qzRecordAttachmentFactory {
public:
    qzEntity* CreateHelperEntity(qzAdvancedMesh* mesh, const qzMeshHelper& helper) override {
        return CreateLightGlow(mesh, helper);
    }
};

}  // namespace

void RegisterMeshAttachmentFactories() {
    auto& nodes = NodeAttachmentFactories();
    nodes.Register(u"Rotator", std::make_unique<qzRotatorFactory>());
    nodes.Register(u"Mesh", std::make_unique<qzMeshObjectFactory>());
    nodes.Register(u"SpeedTrail", std::make_unique<qzSpeedTrailFactory>());
    // The assignment destroys a factory installed earlier, so no pointer to the old one may be
    // kept.
    DefaultLightAttachmentFactory() = std::make_unique<qzModelLightFactory>();
    for (const char16_t* lamp : {u"HeadLight", u"RearLight", u"BrakeLight", u"RealBrakeLight"}) {
        // Each name gets a factory of its own, since a unique_ptr can hand its object to one entry
        // only.
        HelperAttachmentFactories().Register(lamp, std::make_unique<qzLightGlowFactory>());
    }
}
