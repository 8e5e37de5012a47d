// Mesh containers, mesh emitters and the meshes they throw, on a real entity manager over a
// temporary data folder: files loaded in sorted order and registered by name, the container
// found while the emitter's description is read, the random pick and the order of random draws,
// the spin axis box, lifetimes and gravity, the owner id reaching the mesh's nodes, visibility,
// and a game reset.
#include "effects/emitters/mesh_emitter.h"
#include "effects/emitters/entity_emitter.h"
#include "effects/emitters/mesh_container.h"

#include "effects/system/effect_elements.h"
#include "effects/system/effect_system.h"
#include "platform/text/random.h"
#include "scene/level.h"
#include "tests/log_capture.h"
#include "tests/model/mesh/mesh_file_writer.h"
#include "tests/temp_folder.h"
#include "video/camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class MeshManager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

// A node entity that keeps the effect variables it hears.
class qzCoinNodeProbe : public qzEntity {
    QZ_CLASS(qzCoinNodeProbe, qzEntity, QZ_ON(qzMessages::qzUpdateEffectVar, OnEffectVar))
public:
    void OnEffectVar(qzUpdateEffectVarMsg* message) {
        heard.push_back(std::u16string(message->name) + u"=" + message->value);
    }
    static inline std::vector<std::u16string> heard;
};

class NodeProbeFactory : public qzAttachmentFactory {
public:
    qzEntity* CreateNodeEntity(qzAdvancedMesh*, qzSubmesh*, const qzPropertyList&, bool*) override {
        return new qzCoinNodeProbe;
    }
};

class MeshEmitters : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        RegisterEntityEmitters();
        RegisterMeshEmitters();
        NodeAttachmentFactories().Register(u"CoinProbe", std::make_unique<NodeProbeFactory>());
        qzCoinNodeProbe::heard.clear();
        manager.SetNextId(1);
        level.entityManager = &manager;
        level.players.push_back({&camera, 0});
        camera.SetPosition({0.0f, 0.0f, 0.0f});
        qz::platform::SeedRand(1);
        // Written out of name order; each mesh's one node is named after its file.
        for (const char* name : {"Bit3", "Bit1", "Bit2"}) {
            WriteMesh(std::string("Models/") + name + ".QZM", name, "");
        }
        WriteMesh("Probed/Bit.QZM", "Probed", "ENTITY CoinProbe\r\n");
    }
    void TearDown() override {
        manager.Release();
        ClearEmitterKinds();
        ClearEffectElements();
        ClearMeshAttachmentFactories();
        MeshContainerRegistry().clear();
        TempFolderTest::TearDown();
    }

    static void WriteMesh(const std::string& path, const std::string& node,
                          const std::string& properties) {
        MeshFileWriter w = MeshFileWriter::Quad("E.QZS", 0xFFFFFFFFu);
        w.nodes[0].name = node;
        w.nodes[0].properties = properties;
        const std::vector<uint8_t> bytes = w.Bytes();
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // Reads a description of containers and emitters as the effect does and adds what it made:
    // the containers first, as a level's own effect would be in the scene before others.
    qzMeshContainer* Container(const std::string& xml) {
        auto* container = new qzMeshContainer;
        qzDescriptionStack stack;
        stack.Push(container);
        EXPECT_TRUE(ReadDescription(stack, xml.data(), xml.size()));
        manager.AddEntity(container);
        return container;
    }
    qzEntityEmitter* Emitter(const std::string& xml) {
        auto* emitter = new qzEntityEmitter;
        qzDescriptionStack stack;
        stack.Push(emitter);
        EXPECT_TRUE(ReadDescription(stack, xml.data(), xml.size()));
        emitter->SetLevel(&level);
        manager.AddEntity(emitter);
        return emitter;
    }
    std::vector<qzEmitterMesh*> Meshes() const {
        std::vector<qzEntity*> found;
        manager.GetEntitiesOfType(found, qzEmitterMesh::kTypeId);
        std::vector<qzEmitterMesh*> meshes;
        for (qzEntity* entity : found) {
            meshes.push_back(static_cast<qzEmitterMesh*>(entity));
        }
        return meshes;
    }
    static std::u16string NodeName(const qzAdvancedMesh& mesh) {
        return std::u16string(mesh.mesh->submeshes.at(0).name.View());
    }
    static void Step(qzEntity* entity, float dt) {
        SendMessageTo(entity, qzMessages::qzUpdate, &dt);
    }

    MeshManager& manager = *new MeshManager;  // Release deletes it
    qzLevelMLP level;
    qzCamera camera;
};

TEST_F(MeshEmitters, AContainerLoadsItsPatternsInNameOrderAndIsFoundByName) {
    LogCapture log;
    // Every pattern appends: the element's own, then those of the elements it holds.
    qzMeshContainer* bits = Container(
        "<MeshContainer Name=\"Bits\" FileName=\"Models\\Bit*.QZM\">"
        "<MeshContainer FileName=\"Models\\Nothing*.QZM\"/><Other FileName=\"Models\\Bit1.QZM\"/>"
        "<MeshContainer FileName=\"Models\\Bit2.QZM\"/></MeshContainer>");
    ASSERT_EQ(bits->meshes.size(), 4u);
    const std::u16string expected[] = {u"Bit1", u"Bit2", u"Bit3", u"Bit2"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(std::u16string(bits->meshes[i]->submeshes.at(0).name.View()), expected[i]);
    }
    EXPECT_EQ(log.Count(u"Models\\Nothing*.QZM not found"), 1u);

    qzMeshContainer* found = nullptr;
    ASSERT_TRUE(FindInNameMap(MeshContainerRegistry(), u"BITS", found));
    EXPECT_EQ(found, bits);
    // A second container of that name keeps the first in the registry.
    qzMeshContainer* second = Container("<MeshContainer Name=\"bits\"/>");
    ASSERT_TRUE(FindInNameMap(MeshContainerRegistry(), u"Bits", found));
    EXPECT_EQ(found, bits);
    // Leaving the scene takes the entry away; coming back enters it again.
    qzEntity* held = manager.RemoveEntityById(bits->GetEntityId(), 1);
    EXPECT_EQ(MeshContainerRegistry().count(u"Bits"), 0u);
    manager.AddEntity(held);
    ASSERT_TRUE(FindInNameMap(MeshContainerRegistry(), u"Bits", found));
    EXPECT_EQ(found, bits);
    // Any container of the name erases the entry when it goes, whichever put it there.
    manager.DestroyEntityById(second->GetEntityId(), 1);
    EXPECT_EQ(MeshContainerRegistry().count(u"Bits"), 0u);
}

TEST_F(MeshEmitters, EachEmissionPicksAMeshAtRandomInItsOrderOfDraws) {
    Container("<MeshContainer Name=\"Bits\" FileName=\"Models\\Bit*.QZM\"/>");
    qzEntityEmitter* emitter =
        Emitter("<MeshEmitter Container=\"bits\" SpawnFreq0=\"10\" SpawnFreq1=\"10\"/>");
    // Twelve draws an emission: the pick, one thrown away, the direction (three), the spin
    // axis box (three), the spin speed, the start angle, the lifetime, and the emitter's
    // interval. So the picks are every twelfth value of the sequence.
    qz::platform::SeedRand(99);
    std::vector<std::u16string> expected;
    for (int i = 0; i < 8; ++i) {
        const int draw = qz::platform::Rand();
        expected.push_back(std::u16string(u"Bit") + static_cast<char16_t>(u'1' + draw % 3));
        for (int skip = 0; skip < 11; ++skip) {
            qz::platform::Rand();
        }
    }
    qz::platform::SeedRand(99);
    Step(emitter, 0.75f);  // 0.75 .. 0.05: eight emissions
    const std::vector<qzEmitterMesh*> meshes = Meshes();
    ASSERT_EQ(meshes.size(), 8u);
    std::vector<std::u16string> picked;
    for (qzEmitterMesh* mesh : meshes) {
        picked.push_back(NodeName(*mesh));
    }
    std::sort(picked.begin(), picked.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(picked, expected);
}

TEST_F(MeshEmitters, MeshesSpinAboutTheirAxisAndFallForTheirLifetime) {
    Container("<MeshContainer Name=\"Bits\" FileName=\"Models\\Bit1.QZM\"/>");
    qzEntityEmitter* emitter = Emitter(
        "<MeshEmitter Container=\"Bits\" SpawnFreq0=\"20\" SpawnFreq1=\"20\">"
        "<Vel Emitter=\"Cone\" Min=\"0\" Max=\"0\" ConeMin=\"30\" ConeMax=\"30\"/>"
        "<Gravity y=\"-10\"/><Roll Start0=\"0\" Start1=\"6\" Speed0=\"2\" Speed1=\"3\"/>"
        "<RollX Min=\"0\" Max=\"0\"/><RollZ Min=\"0\" Max=\"0\"/><TTL Min=\"2\" Max=\"4\"/>"
        "</MeshEmitter>");
    qzUpdateOrientationMsg where{MatrixFromTranslation({5.0f, 0.0f, 0.0f}), {}, {}};
    SendMessageTo(emitter, qzMessages::qzUpdateOrientation, &where);
    camera.SetPosition({5.0f, 0.0f, 0.0f});
    Step(emitter, 1.0f);
    const std::vector<qzEmitterMesh*> meshes = Meshes();
    ASSERT_EQ(meshes.size(), 20u);
    for (qzEmitterMesh* mesh : meshes) {
        EXPECT_NEAR(std::fabs(mesh->spinAxis.y), 1.0f, 1e-6f);
        EXPECT_EQ(mesh->spinAxis.x, 0.0f);
        EXPECT_EQ(mesh->spinAxis.z, 0.0f);
        EXPECT_GE(mesh->spinSpeed, 2.0f);
        EXPECT_LE(mesh->spinSpeed, 3.0f);
        EXPECT_GE(mesh->lifetimeLeft, 2.0f);
        EXPECT_LE(mesh->lifetimeLeft, 4.0f);
        EXPECT_EQ(mesh->gravity, (qzVector3{0.0f, -10.0f, 0.0f}));
        EXPECT_EQ(mesh->linearVelocity, (qzVector3{0.0f, 30.0f, 0.0f}));
        EXPECT_EQ(mesh->GetWorldPosition(), (qzVector3{5.0f, 0.0f, 0.0f}));
    }

    // One update: the velocity gains gravity, then carries the mesh; the turn about y keeps
    // the y axis where it was.
    qzEmitterMesh* mesh = meshes.front();
    const float lifetime = mesh->lifetimeLeft;
    const qzMatrix before = mesh->GetWorldMatrix();
    Step(mesh, 0.5f);
    EXPECT_EQ(mesh->linearVelocity, (qzVector3{0.0f, 25.0f, 0.0f}));
    const qzVector3 at = mesh->GetWorldPosition();
    EXPECT_NEAR(at.x, 5.0f, 1e-5f);
    EXPECT_NEAR(at.y, 12.5f, 1e-5f);
    EXPECT_NEAR(at.z, 0.0f, 1e-5f);
    const qzMatrix after = mesh->GetWorldMatrix();
    const qzVector3 upBefore = before.TransformVector({0.0f, 1.0f, 0.0f});
    const qzVector3 upAfter = after.TransformVector({0.0f, 1.0f, 0.0f});
    EXPECT_NEAR(upAfter.x, upBefore.x, 1e-5f);
    EXPECT_NEAR(upAfter.y, upBefore.y, 1e-5f);
    EXPECT_NEAR(upAfter.z, upBefore.z, 1e-5f);
    EXPECT_EQ(mesh->angularVelocity, mesh->spinAxis * mesh->spinSpeed);
    EXPECT_FLOAT_EQ(mesh->lifetimeLeft, lifetime - 0.5f);

    // Each goes when its own lifetime runs out; all are gone after four seconds.
    const int32_t id = mesh->GetEntityId();
    Step(mesh, lifetime);
    EXPECT_EQ(manager.GetEntity(id), nullptr);
    for (qzEmitterMesh* other : Meshes()) {
        Step(other, 4.0f);
    }
    EXPECT_TRUE(Meshes().empty());
}

TEST_F(MeshEmitters, WithoutItsContainerAnEmitterEmitsNothing) {
    LogCapture log;
    qzEntityEmitter* early = Emitter("<MeshEmitter Container=\"Bits\" TTL=\"5\"/>");
    EXPECT_EQ(log.Count(u"MeshContainer Bits not found"), 1u);
    qzMeshContainer* bits = Container("<MeshContainer Name=\"Bits\" FileName=\"Models\\Bit*\"/>");
    Step(early, 0.5f);  // looked up while its description was read: it stays without
    EXPECT_TRUE(Meshes().empty());

    // A container that leaves the scene is not used by the emitters that found it.
    qzEntityEmitter* late = Emitter("<MeshEmitter Container=\"Bits\" TTL=\"5\"/>");
    qzEntity* held = manager.RemoveEntityById(bits->GetEntityId(), 1);
    Step(late, 0.5f);
    EXPECT_TRUE(Meshes().empty());
    delete held;
    Step(late, 1.0f);
    EXPECT_TRUE(Meshes().empty());

    // An empty container gives nothing to throw.
    Container("<MeshContainer Name=\"Empty\"/>");
    Step(Emitter("<MeshEmitter Container=\"Empty\"/>"), 0.5f);
    EXPECT_TRUE(Meshes().empty());
}

TEST_F(MeshEmitters, TheOwnerReachesEveryMeshEmittedAfterIt) {
    Container("<MeshContainer Name=\"Probed\" FileName=\"Probed\\Bit.QZM\"/>");
    qzEntityEmitter* emitter = Emitter(
        "<MeshEmitter Container=\"Probed\" SpawnFreq0=\"10\" SpawnFreq1=\"10\" TTL=\"5\"/>");
    Step(emitter, 0.05f);
    ASSERT_EQ(Meshes().size(), 1u);
    EXPECT_TRUE(qzCoinNodeProbe::heard.empty());  // no owner yet: nothing sent
    qzUpdateEffectVarMsg owner{u"OwnerID", u"4711"};
    SendMessageTo(emitter, qzMessages::qzUpdateEffectVar, &owner);
    Step(emitter, 0.1f);
    ASSERT_EQ(Meshes().size(), 2u);
    const std::vector<std::u16string> heard{u"OwnerID=4711"};
    EXPECT_EQ(qzCoinNodeProbe::heard, heard);
}

TEST_F(MeshEmitters, AMeshIsSeenInTheFrustumAndGoesQuietlyOnAGameReset) {
    Container("<MeshContainer Name=\"Bits\" FileName=\"Models\\Bit1.QZM\"/>");
    Step(Emitter("<MeshEmitter Container=\"Bits\"/>"), 0.1f);
    ASSERT_EQ(Meshes().size(), 1u);
    qzEmitterMesh* mesh = Meshes().front();
    EXPECT_EQ(mesh->owner, nullptr);  // draws itself

    qzCamera view;
    view.SetViewport(0, 0, 64, 64);
    view.Update();
    const float ahead = view.frustum.ContainsPoint({0.0f, 0.0f, 50.0f}) ? 50.0f : -50.0f;
    for (const float z : {ahead, -ahead}) {
        const qzMatrix placement = MatrixFromTranslation({0.0f, 0.0f, z});
        mesh->SetWorldMatrices(&placement, 1, {}, {});
        qzVisTest test;
        test.camera = &view;
        SendMessageTo(mesh, qzMessages::qzVisTest, &test);
        EXPECT_EQ(test.visible, z == ahead ? 1 : 0) << z;
    }

    int32_t reset = 0;
    SendMessageTo(mesh, qzMessages::qzGameReset, &reset);
    EXPECT_TRUE(Meshes().empty());
}

TEST_F(MeshEmitters, TheEffectsOfALevelThrowMeshesFromItsGlobalContainers) {
    std::filesystem::create_directories("FX");
    std::ofstream("FX/Global.xml") << "<G><MeshContainer Name=\"Bits\" "
                                      "FileName=\"Models\\Bit*.QZM\"/></G>";
    std::ofstream("FX/Burst.xml") << "<B><MeshEmitter Container=\"Bits\" TTL=\"0.05\" "
                                     "SpawnFreq0=\"100\" SpawnFreq1=\"100\"/></B>";
    auto* global = new qzEffectSystem(u"FX\\Global.xml", 0);
    manager.AddEntity(global);
    auto* burst = new qzEffectSystem(u"FX\\Burst.xml", 1);
    ASSERT_EQ(burst->components.size(), 1u);
    static_cast<qzEntityEmitter*>(burst->components[0].entity)->SetLevel(&level);
    manager.AddEntity(burst);
    float dt = 0.025f;
    manager.EnterBusy();
    std::vector<qzEntity*> targets;
    manager.CollectHandlers(targets, qzMessages::qzUpdate.Id());
    for (qzEntity* entity : targets) {
        SendMessageTo(entity, qzMessages::qzUpdate, &dt);
    }
    manager.LeaveBusy();
    EXPECT_EQ(Meshes().size(), 3u);  // 0.025, 0.015, 0.005: three at a hundred a second
}

}  // namespace
