// The mesh entity without a device: node entities from numbered keys, records and helpers,
// their placement, joining and leaving the scene, listed entities, and destruction.
#include "model/mesh/advanced_mesh.h"
#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "model/mesh/mesh_services.h"
#include "tests/model/mesh/mesh_file_writer.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Checks a mesh entity through the small entities its file asks for. The fixture registers
// factories under names such as Sound, WriteNodes writes a mesh whose nodes name them, and loading
// that mesh has the factories make probes. Tests then place, add, remove or replace the mesh
// entity and read from the probes which messages arrived. The factories, the mesh folders and the
// count of living probes are global, so SetUp sets them and TearDown clears, restores or checks
// them. Entity ids start at 0x10000, above the made-up id 12345 that one test lists.
class TestManager : public qzEntityManager {
public:
    TestManager() { SetNextId(0x10000); }
    int32_t NewId() override { return TakeNextId(); }
};

// A node entity that records what it heard; `alive` counts the living ones.
class qzNodeProbe : public qzEntity {
    // Ties each message to its handler; the handlers just store what they were sent, for the tests
    // to read.
    QZ_CLASS(qzNodeProbe, qzEntity, QZ_ON(qzMessages::qzInitMeshEntity, OnInit),
             QZ_ON(qzMessages::qzUpdateOrientation, OnOrientation),
             QZ_ON(qzMessages::qzUpdateEffectVar, OnEffectVar))
public:
    explicit qzNodeProbe(std::u16string kind) : kind(std::move(kind)) { ++alive; }
    ~qzNodeProbe() override { --alive; }
    void OnInit(qzInitMeshEntityMsg* message) {
        // Counted rather than flagged, so that a second init message would show.
        inits++;
        mesh = message->mesh;
    }
    void OnOrientation(qzUpdateOrientationMsg* message) {
        placement = message->placement;
        linear = message->linearVelocity;
    }
    void OnEffectVar(qzUpdateEffectVarMsg* message) { effectValue = message->value; }

    // Shared by all probes. SetUp sets it to 0 and TearDown expects 0 again, so a probe that is
    // never deleted fails the test that made it.
    static inline int alive = 0;
    std::u16string kind;
    int inits = 0;
    qzAdvancedMesh* mesh = nullptr;
    qzMatrix placement = kIdentityMatrix;
    qzVector3 linear{};
    std::u16string effectValue;
};

// Makes probes named after the factory; `detach` clears the attach flag.
class ProbeFactory : public qzAttachmentFactory {
public:
    ProbeFactory(std::u16string kind, bool detach = false)
        : kind_(std::move(kind)), detach_(detach) {}
    // The attach flag is written just to clear it; otherwise the caller's value stands. An empty
    // kind answers null, like a factory that has nothing to make. The returned probe passes to the
    // mesh entity.
    qzEntity* CreateNodeEntity(qzAdvancedMesh*, qzSubmesh*, const qzPropertyList&,
                               bool* attach) override {
        if (detach_) {
            *attach = false;
        }
        return kind_.empty() ? nullptr : new qzNodeProbe(kind_);
    }

private:
    std::u16string kind_;
    bool detach_;
};

class RecordProbeFactory : public qzRecordAttachmentFactory {
public:
    // The prefix lets Kinds tell an entity made from a light record from one made from a helper.
    qzEntity* CreateLightEntity(qzAdvancedMesh*, const qzMeshLight& light) override {
        return new qzNodeProbe(u"light " + std::u16string(light.name.View()));
    }
    qzEntity* CreateHelperEntity(qzAdvancedMesh*, const qzMeshHelper& helper) override {
        return new qzNodeProbe(u"helper " + std::u16string(helper.name.View()));
    }
};

class MeshEntity : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        std::filesystem::create_directories("Models");
        // The folder list is global, so it is kept here and put back in TearDown.
        folders_ = g_MeshFactory.folders;
        g_MeshFactory.folders = {u"Models"};
        auto& nodes = NodeAttachmentFactories();
        nodes.Register(u"Sound", std::make_unique<ProbeFactory>(u"Sound"));
        nodes.Register(u"Rotor", std::make_unique<ProbeFactory>(u"Rotor"));
        nodes.Register(u"Loose", std::make_unique<ProbeFactory>(u"Loose", true));
        nodes.Register(u"Nothing", std::make_unique<ProbeFactory>(u""));
        HelperAttachmentFactories().Register(u"HeadLight", std::make_unique<RecordProbeFactory>());
        DefaultLightAttachmentFactory() = std::make_unique<RecordProbeFactory>();
        qzNodeProbe::alive = 0;
    }
    void TearDown() override {
        ClearMeshAttachmentFactories();
        g_MeshFactory.folders = folders_;
        // The mesh entities of a test body are gone by now, so a mesh still loaded means that a
        // use of it was not given back.
        EXPECT_TRUE(RigidMeshFactory().loaded.empty());
        EXPECT_EQ(qzNodeProbe::alive, 0);
        TempFolderTest::TearDown();
    }

    // A mesh of one node per properties text; node i sits at (i, 0, 0).
    static void WriteNodes(const std::vector<std::string>& properties) {
        MeshFileWriter w = MeshFileWriter::Quad("E.QZS", 0);
        w.nodes.clear();
        for (size_t i = 0; i < properties.size(); ++i) {
            w.nodes.push_back(
                {"Node" + std::to_string(i), {float(i), 0, 0}, {0, 0, 0, 1}, {}, properties[i], 0});
        }
        // HeadLight_02 reaches the factory registered as HeadLight, and the name it is given has
        // lost the number. Exhaust has no factory and brings no entity.
        w.helpers = {{"HeadLight_02", {}, {}}, {"Exhaust", {}, {}}};
        MeshFileWriter::Light lamp;
        lamp.name = "Lamp";
        w.lights = std::vector<MeshFileWriter::Light>{lamp};
        const std::vector<uint8_t> bytes = w.Bytes();
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a test loads it.
        std::ofstream("Models/Nodes.QZM", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    static std::vector<std::u16string> Kinds(const qzAdvancedMesh& mesh) {
        std::vector<std::u16string> kinds;
        for (const auto& entry : mesh.nodeEntities) {
            // The cast holds because the fixture's factories make nothing but probes. It needs
            // entries that still have their pointer, so this is for a mesh entity that is not in a
            // manager.
            kinds.push_back(static_cast<qzNodeProbe*>(entry.entity)->kind);
        }
        return kinds;
    }

    std::vector<qzSharedString> folders_;
};

TEST_F(MeshEntity, NodesRecordsAndHelpersBringTheirEntities) {
    WriteNodes({
        "ENTITY1 Sound\r\nENTITY3 Rotor",                    // the gap at 2 ends the keys
        "ENTITY Nowhere\r\nENTITY1 Rotor",                   // an unknown plain key
        "ENTITY Sound\r\nENTITY1 Nothing\r\nENTITY2 Rotor",  // a null result goes on
        "ENTITY1 Unknown\r\nENTITY2 Sound",                  // an unknown key ends them
    });
    qzAdvancedMesh entity(nullptr, u"Nodes.QZM", u"");
    // Nodes come first, in file order, then lights, then helpers. Node 0 gives Sound, node 1
    // Rotor, node 2 Sound and Rotor, and node 3 nothing, because its first numbered key is
    // unknown.
    const std::vector<std::u16string> expected = {u"Sound", u"Rotor",      u"Sound",
                                                  u"Rotor", u"light Lamp", u"helper HeadLight"};
    EXPECT_EQ(Kinds(entity), expected);
    for (const auto& entry : entity.nodeEntities) {
        const auto* probe = static_cast<qzNodeProbe*>(entry.entity);
        EXPECT_EQ(probe->inits, 1);
        EXPECT_EQ(probe->mesh, &entity);
    }
    EXPECT_EQ(entity.nodeEntities[0].submesh, &entity.mesh->submeshes[0]);
    // Entry 4 comes from the light record, which belongs to no node and so has no submesh.
    EXPECT_EQ(entity.nodeEntities[4].submesh, nullptr);
    EXPECT_EQ(entity.bounds, entity.mesh->bounds);
}

TEST_F(MeshEntity, NodeEntitiesFollowTheirNodesOrTheEntity) {
    WriteNodes({"ENTITY Sound", "ENTITY Loose"});
    qzAdvancedMesh entity(nullptr, u"Nodes.QZM", u"");
    ASSERT_EQ(entity.nodeEntities.size(), 4u);  // and the lamp and the head light
    const qzMatrix world = MatrixFromTranslation({0, 10, 0});
    entity.SetWorldMatrices(&world, 1, {1, 2, 3}, {});
    const auto* attached = static_cast<qzNodeProbe*>(entity.nodeEntities[0].entity);
    const auto* loose = static_cast<qzNodeProbe*>(entity.nodeEntities[1].entity);
    EXPECT_EQ(MatrixTranslation(attached->placement), (qzVector3{0, 10, 0}));
    // This factory cleared the attach flag, so the node's own (1, 0, 0) is left out; with it the
    // place would be (1, 10, 0).
    EXPECT_EQ(MatrixTranslation(loose->placement), (qzVector3{0, 10, 0}));
    EXPECT_EQ(attached->linear, (qzVector3{1, 2, 3}));
    // The second node sits at (1, 0, 0) of the mesh, but its entity follows the entity alone.
    entity.mesh->submeshes[0].position = {4, 0, 0};
    // Placements are sent out by this call, so the moved submesh needs another one: (4, 0, 0) +
    // (0, 10, 0) gives (4, 10, 0).
    entity.SetWorldMatrices(&world, 1, {}, {});
    EXPECT_EQ(MatrixTranslation(attached->placement), (qzVector3{4, 10, 0}));
    // A matrix the owner does not give places nothing; the entity keeps its last placement.
    entity.mesh->submeshes[0].matrixIndex = 3;
    entity.SetWorldMatrices(&world, 1, {}, {});
    EXPECT_EQ(MatrixTranslation(attached->placement), (qzVector3{4, 10, 0}));
    entity.SendEffectVar(u"TireSmoke", u"1");
    EXPECT_EQ(loose->effectValue, u"1");
    EXPECT_EQ(MatrixTranslation(entity.GetWorldMatrix()), (qzVector3{0, 10, 0}));
    EXPECT_EQ(entity.GetWorldPosition(), (qzVector3{0, 10, 0}));
}

TEST_F(MeshEntity, NodeEntitiesJoinAndLeaveTheSceneWithIt) {
    WriteNodes({"ENTITY Sound"});
    auto* owned = new TestManager;  // Release deletes it
    TestManager& manager = *owned;
    auto* entity = new qzAdvancedMesh(nullptr, u"Nodes.QZM", u"");
    manager.AddEntity(entity);
    ASSERT_EQ(entity->nodeEntities.size(), 3u);
    // An entry holds either a pointer or an id. Outside a manager it has the pointer and id 0;
    // once the mesh entity is added, the pointer is null and the entity is found through its id.
    const int32_t firstId = entity->nodeEntities[0].id;
    EXPECT_NE(firstId, 0);
    EXPECT_EQ(entity->nodeEntities[0].entity, nullptr);
    EXPECT_NE(manager.GetEntity(firstId), nullptr);
    // The mesh entity and its three node entities.
    EXPECT_EQ(manager.EntityCount(), 4u);

    // This takes the entity out without deleting it: the pointers return to the entries and the
    // same object is added again below.
    manager.RemoveEntityById(entity->GetEntityId(), 1);
    EXPECT_EQ(manager.EntityCount(), 0u);
    EXPECT_NE(entity->nodeEntities[0].entity, nullptr);
    EXPECT_EQ(entity->nodeEntities[0].id, 0);
    manager.AddEntity(entity);
    // Joining again gives out new ids, so an id must not be kept while the mesh entity is out of
    // the scene.
    EXPECT_NE(entity->nodeEntities[0].id, firstId);

    // A listed entity that goes away is dropped at the next placement.
    auto* listed = new qzNodeProbe(u"listed");
    // No entity has the id 12345, so the next placement drops it and keeps the probe.
    entity->listedEntities = {manager.AddEntity(listed), 12345};
    const qzMatrix world = MatrixFromTranslation({5, 0, 0});
    entity->SetWorldMatrices(&world, 1, {}, {});
    EXPECT_EQ(entity->listedEntities.size(), 1u);
    EXPECT_EQ(MatrixTranslation(listed->placement), (qzVector3{5, 0, 0}));
    listed->Destroy(1);
    entity->SetWorldMatrices(&world, 1, {}, {});
    EXPECT_TRUE(entity->listedEntities.empty());

    // Deletes the mesh entity and its node entities with it; the pointer must not be used after
    // this.
    entity->Destroy(1);
    EXPECT_EQ(qzNodeProbe::alive, 0);
    EXPECT_EQ(manager.EntityCount(), 0u);
    owned->Release();
}

TEST_F(MeshEntity, ReplacingAndCloningTheMesh) {
    WriteNodes({"ENTITY Sound"});
    qzAdvancedMesh entity(nullptr, u"Nodes.QZM", u"");
    ASSERT_EQ(entity.nodeEntities.size(), 3u);
    // The old node entities stay and follow the entity: their submeshes went with the old mesh.
    entity.LoadMesh(nullptr, u"Nodes.QZM", u"");
    // Loading adds three entities to the three from before, so the new mesh's entries start at 3.
    ASSERT_EQ(entity.nodeEntities.size(), 6u);
    EXPECT_EQ(entity.nodeEntities[0].submesh, nullptr);
    EXPECT_EQ(entity.nodeEntities[3].submesh, &entity.mesh->submeshes[0]);
    // The same file was loaded twice, yet one use is left: the old mesh gave its use back when it
    // was replaced.
    EXPECT_EQ(entity.mesh->data->useCount, 1);

    // The clone shares the mesh data, which raises the use count to 2, but makes three node
    // entities of its own.
    qzAdvancedMesh copy(&entity, entity.mesh.get());
    EXPECT_EQ(copy.owner, &entity);
    EXPECT_EQ(copy.mesh->data, entity.mesh->data);
    EXPECT_EQ(entity.mesh->data->useCount, 2);
    EXPECT_EQ(copy.nodeEntities.size(), 3u);
    // Setting no mesh leaves the entity without one. It then reports no passes, and Render has to
    // cope with the null mesh.
    EXPECT_EQ(copy.SetClonedMesh(nullptr, nullptr), nullptr);
    EXPECT_EQ(copy.mesh, nullptr);
    EXPECT_EQ(copy.GetPassMask(0), 0u);
    copy.Render({}, nullptr);
}

TEST_F(MeshEntity, AMissingMeshMakesNoNodeEntities) {
    qzAdvancedMesh entity(nullptr, u"Absent.QZM", u"");
    EXPECT_TRUE(entity.nodeEntities.empty());
    // A file that is not found still leaves a mesh object, just an empty one, so the pointer can
    // be followed here.
    EXPECT_TRUE(entity.mesh->submeshes.empty());
    EXPECT_EQ(entity.GetWorldPosition(), (qzVector3{0, 0, 0}));
    EXPECT_EQ(entity.GetWorldRotation(), qzQuaternion());
}

}  // namespace
