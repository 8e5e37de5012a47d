// The decal container: its description element, its entry in the registry while it is in the
// scene (kept by the first of a name, taken out only by its owner), the texture it binds for its
// shader, and the pool of the level's own effect file.
#include "effects/decals/decal_container.h"

#include "effects/decals/decal_emitter.h"

#include "effects/system/effect_elements.h"
#include "effects/system/effect_system.h"
#include "foundation/entity_manager.h"
#include "tests/effects/decal_fixture.h"
#include "tests/log_capture.h"
#include "video/shader_var_name.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Ids count up from 0x20000, one for each entity added. The tests read them back with GetEntityId
// instead of assuming a value.
class DecalManager final : public qzEntityManager {
public:
    DecalManager() { SetNextId(0x20000); }
    int32_t NewId() override { return TakeNextId(); }
};

class DecalContainerTest : public DecalTestBase {
protected:
    // The manager is released first, while the video device and the physics library are still up,
    // because a pool left in the scene (`bare`, for one) still holds what it got from the device.
    // Only then do the element tables and the base fixture go.
    void TearDown() override {
        manager->Release();
        ClearEffectElements();
        ClearEmitterKinds();
        DecalTestBase::TearDown();
    }

    // A container that has read `attributes` (name/value pairs) from a "DecalContainer".
    static qzDecalContainer* Read(std::vector<const char*> attributes) {
        // Attribute lists are name/value pointers ended by a null. The vector came by value, so
        // the caller's list stays as it was.
        attributes.push_back(nullptr);
        auto* container = new qzDecalContainer;
        qzDescriptionStack stack;
        container->OnDescriptionElement(stack, "decalcontainer", attributes.data());
        // The container puts itself on the stack, so the elements nested in it come to it as well.
        EXPECT_EQ(stack.Top(), container);
        return container;
    }
    // Gives null in three cases alike: no shader, no "DecalTexture" variable, or a variable with
    // nothing bound.
    static qzTexture* BoundTexture(qzDecalContainer& container) {
        qzShaderVar* bound = nullptr;
        if (container.Shader() == nullptr ||
            !container.Shader()->Find(GetShaderVarId(u"DecalTexture"), bound) || bound == nullptr) {
            return nullptr;
        }
        return static_cast<qzTexture*>(bound->data.pointer);
    }

    DecalManager* manager = new DecalManager;
};

// "Texture" comes twice and the later one wins, names match in any case ("NAME", "texture"), and
// the unknown "Other" is passed over.
TEST_F(DecalContainerTest, TheElementSetsCapacityTextureAndShaderInDocumentOrder) {
    qzDecalContainer* scuffs =
        Read({"NAME", "Scuffs", "Count", "12", "Texture", "Textures\\A.QZT", "texture",
              "Textures\\Scuff.QZT", "Shader", "qzWiiDecal_Mod.QZS", "Other", "1"});
    EXPECT_EQ(scuffs->Name().View(), u"Scuffs");
    EXPECT_EQ(scuffs->Capacity(), 12);
    // Eight vertices for each decal: 12 * 8 = 96, and the buffer is sized to match.
    EXPECT_EQ(scuffs->VertexCapacity(), 96);
    ASSERT_NE(video.vertexBuffer, nullptr);
    EXPECT_EQ(video.vertexBuffer->bytes.size(), 96u * sizeof(qzDecalVertex));
    auto* texture = dynamic_cast<NamedTexture*>(scuffs->Texture());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->name.View(), u"Textures\\Scuff.QZT");
    // NamedTexture starts both modes at 0, so a 3 can only come from the container setting them.
    EXPECT_EQ(texture->addressU, 3u);
    EXPECT_EQ(texture->addressV, 3u);
    ASSERT_NE(scuffs->Shader(), nullptr);
    EXPECT_EQ(scuffs->Shader()->Parent(), &scuffs->Variables());
    EXPECT_TRUE(scuffs->IsKindOf(qzWiiDecalRenderer::kTypeId));
    EXPECT_TRUE(scuffs->IsKindOf(qzDecalContainer::kTypeId));

    // Elements nested in it change nothing.
    qzDescriptionStack stack;
    const char* nested[] = {"Count", "3", nullptr};
    // "Count" here belongs to a nested element, so the capacity stays 12. Something is still
    // pushed, which gives the nested element's end its own entry to pop.
    scuffs->OnDescriptionElement(stack, "Texture", nested);
    EXPECT_EQ(stack.Depth(), 1);
    EXPECT_EQ(scuffs->Capacity(), 12);
    delete scuffs;
}

TEST_F(DecalContainerTest, TheFirstPoolOfANameIsFoundWhileInTheSceneAndBindsItsTexture) {
    qzDecalContainer* first = Read({"Name", "Scuffs", "Count", "4", "Texture", "Textures\\S.QZT",
                                    "Shader", "qzWiiDecal_Mod.QZS"});
    qzDecalContainer* second =
        Read({"Name", "SCUFFS", "Count", "4", "Shader", "qzWiiDecal_Mod.QZS"});
    // Reading the element does not register the pool; entering the scene does.
    EXPECT_EQ(FindDecalContainer(u"Scuffs"), nullptr);
    manager->AddEntity(first);
    manager->AddEntity(second);
    EXPECT_EQ(FindDecalContainer(u"scuffs"), first);
    // Each pool's shader draws its own texture.
    EXPECT_EQ(BoundTexture(*first), first->Texture());
    EXPECT_NE(BoundTexture(*first), nullptr);
    // The second pool has the same shader but was given no texture, so a texture here would mean
    // that the two share variables.
    EXPECT_EQ(BoundTexture(*second), nullptr);

    // The second leaving takes nothing with it; the first leaving takes its entry.
    manager->RemoveEntityById(second->GetEntityId(), 1);
    EXPECT_EQ(FindDecalContainer(u"Scuffs"), first);
    delete second;
    manager->RemoveEntityById(first->GetEntityId(), 1);
    EXPECT_EQ(FindDecalContainer(u"Scuffs"), nullptr);
    // Back in the scene, then gone with its destructor.
    manager->AddEntity(first);
    EXPECT_EQ(FindDecalContainer(u"Scuffs"), first);
    // This one deletes the entity too, so `first` must not be touched afterwards.
    manager->DestroyEntityById(first->GetEntityId(), 1);
    EXPECT_EQ(FindDecalContainer(u"Scuffs"), nullptr);
}

TEST_F(DecalContainerTest, APoolWithoutShaderSaysOnceThatItDrawsNothing) {
    LogCapture log;
    qzDecalContainer* bare = Read({"Name", "Bare", "Count", "4"});
    manager->AddEntity(bare);
    // The pool enters the scene twice, so a warning given at each entry would be counted as 2.
    manager->RemoveEntityById(bare->GetEntityId(), 1);
    manager->AddEntity(bare);
    EXPECT_EQ(log.Count(u"DecalContainer Bare has no shader: its decals are not drawn"), 1u);
    EXPECT_EQ(FindDecalContainer(u"Bare"), bare);
}

TEST_F(DecalContainerTest, TheLevelsEffectMakesItsPoolsFromTheirElements) {
    // The table must know "DecalContainer" before the effect is constructed, since the constructor
    // already reads the file and makes both pools, the one inside "Group" included.
    RegisterDecalElements();
    std::filesystem::create_directories("Misc");
    std::ofstream("Misc/Marks.xml")
        << "<GlobalFX><DecalContainer Name=\"Scuffs\" Count=\"8\" Shader=\"qzWiiDecal_Mod.QZS\"/>"
           "<Group><DecalContainer Name=\"Scorch\" Count=\"2\"/></Group></GlobalFX>";
    auto* effect = new qzEffectSystem(u"Misc\\Marks.xml", 0);
    EXPECT_EQ(effect->containers.size(), 2u);
    // Only the effect is added; its pools enter the scene, and so the registry, along with it.
    manager->AddEntity(effect);
    ASSERT_NE(FindDecalContainer(u"Scuffs"), nullptr);
    EXPECT_EQ(FindDecalContainer(u"Scuffs")->Capacity(), 8);
    ASSERT_NE(FindDecalContainer(u"Scorch"), nullptr);
    EXPECT_EQ(FindDecalContainer(u"Scorch")->Capacity(), 2);
}

}  // namespace
