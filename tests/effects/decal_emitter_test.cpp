// The decal emitter: its description, the ray that finds the nearest surface along a spawn's
// velocity, the decal laid there (lifted by the offset, facing the surface), spawns that meet
// nothing, and the demo's side ram laying its scuffs through an entity emitter.
#include "effects/decals/decal_emitter.h"

#include "effects/emitters/entity_emitter.h"
#include "effects/system/effect_elements.h"
#include "platform/text/random.h"
#include "tests/effects/decal_fixture.h"
#include "tests/log_capture.h"
#include "video/camera.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class DecalEmitterManager final : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

class DecalEmitterTest : public DecalTestBase {
protected:
    void SetUp() override {
        DecalTestBase::SetUp();
        RegisterDecalElements();
        RegisterEntityEmitters();
        manager.SetNextId(1);
        level.entityManager = &manager;
        // The "Scuffs" pool, in the scene.
        scuffs = new qzDecalContainer;
        scuffs->SetLevel(&level);
        qzDescriptionStack stack;
        const char* attributes[] = {"Name", "Scuffs", "Count", "8", "Shader", "qzWiiDecal_Mod.QZS",
                                    nullptr};
        scuffs->OnDescriptionElement(stack, "DecalContainer", attributes);
        manager.AddEntity(scuffs);
        qz::platform::SeedRand(7);
    }
    void TearDown() override {
        manager.Release();
        ClearEmitterKinds();
        ClearEffectElements();
        DecalTestBase::TearDown();
    }

    // A decal emitter that has read the description (its root element is the emitter's).
    std::unique_ptr<qzDecalEmitter> Read(const std::string& xml) {
        struct Root : qzDescriptionHandler {
            void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                                      const char** attributes) override {
                stack.Push(this);
                kind->OnDescriptionElement(stack, name, attributes);
            }
            qzDecalEmitter* kind = nullptr;
        } root;
        auto kind = std::make_unique<qzDecalEmitter>();
        kind->SetLevel(&level);
        root.kind = kind.get();
        qzDescriptionStack stack;
        stack.Push(&root);
        EXPECT_TRUE(ReadDescription(stack, xml.data(), xml.size()));
        return kind;
    }
    // The live decals' positions, oldest first.
    std::vector<qzVector3> Laid() const {
        std::vector<qzVector3> out;
        for (int32_t n = scuffs->Head(); n < scuffs->Tail(); ++n) {
            out.push_back(scuffs->Record(n % scuffs->Capacity()).position);
        }
        return out;
    }

    DecalEmitterManager& manager = *new DecalEmitterManager;  // Release deletes it
    qzDecalContainer* scuffs = nullptr;
};

TEST_F(DecalEmitterTest, TheDescriptionGivesPoolRayLifeRollAndSize) {
    std::unique_ptr<qzDecalEmitter> kind = Read(
        "<DecalEmitter Container=\"scuffs\" Radius=\"20\">"
        "<TTL Min=\"6\" Max=\"8\"/><Size x=\"4\" y=\"2\" z=\"0.5\" "
        "Offset=\"0.05\"/></DecalEmitter>");
    EXPECT_EQ(kind->container, scuffs);
    EXPECT_FLOAT_EQ(kind->Ray().GetLength(), 20.0f);
    EXPECT_FLOAT_EQ(kind->lifetimeMin, 6.0f);
    EXPECT_FLOAT_EQ(kind->lifetimeMax, 8.0f);
    EXPECT_EQ(kind->size, (qzVector3{4.0f, 2.0f, 0.5f}));
    EXPECT_FLOAT_EQ(kind->offset, 0.05f);
    // Without "Roll" a decal turns anywhere in a whole turn.
    EXPECT_FLOAT_EQ(kind->rollMin, -3.14159265f);
    EXPECT_FLOAT_EQ(kind->rollMax, 3.14159265f);
    EXPECT_EQ(kind->Ray().owner, &kind->ContactEntity());
    EXPECT_EQ(kind->Ray().GetCategoryBits(), 16u);
    EXPECT_EQ(kind->Ray().GetCollideBits(), 1u);

    LogCapture log;
    std::unique_ptr<qzDecalEmitter> lost = Read("<DecalEmitter Container=\"Scorch\"/>");
    EXPECT_EQ(lost->container, nullptr);
    EXPECT_EQ(log.Count(u"DecalContainer Scorch not found"), 1u);
    level.Build(MeshWorldLevel::Square(10.0f, 0.0f));
    lost->Emit(manager, {0.0f, 1.0f, 0.0f}, qzQuaternion(), {0.0f, -1.0f, 0.0f}, {});
    EXPECT_TRUE(Laid().empty());
}

TEST_F(DecalEmitterTest, TheDecalLiesAtTheNearestHitLiftedAlongTheSurfacesNormal) {
    // The ground, and above it a ledge over the same spot (listed after the ground).
    std::vector<MeshWorldLevel::Triangle> mesh = MeshWorldLevel::Square(10.0f, 0.0f);
    for (const MeshWorldLevel::Triangle& t : MeshWorldLevel::Square(2.0f, 5.0f)) {
        mesh.push_back(t);
    }
    level.Build(mesh);
    std::unique_ptr<qzDecalEmitter> kind = Read(
        "<DecalEmitter Container=\"Scuffs\" Radius=\"20\"><TTL Min=\"3\" Max=\"3\"/>"
        "<Size x=\"2\" y=\"2\" z=\"0.5\" Offset=\"0.05\"/><Roll Min=\"0\" Max=\"0\"/>"
        "</DecalEmitter>");
    kind->Emit(manager, {1.0f, 12.0f, 0.5f}, qzQuaternion(), {0.0f, -3.0f, 0.0f}, {});
    ASSERT_EQ(Laid().size(), 1u);
    const qzDecalRecord& decal = scuffs->Record(0);
    EXPECT_NEAR(decal.position.x, 1.0f, 1e-4f);
    EXPECT_NEAR(decal.position.y, 5.05f, 1e-4f);
    EXPECT_NEAR(decal.position.z, 0.5f, 1e-4f);
    EXPECT_NEAR(kind->hitNormal.y, 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(decal.life, 3.0f);
    EXPECT_FLOAT_EQ(decal.halfExtents.z, 5.0f);

    // Beside the ledge the ray meets only the ground.
    kind->Emit(manager, {6.0f, 12.0f, 0.0f}, qzQuaternion(), {0.0f, -1.0f, 0.0f}, {});
    ASSERT_EQ(Laid().size(), 2u);
    EXPECT_NEAR(Laid()[1].y, 0.05f, 1e-4f);
}

TEST_F(DecalEmitterTest, SpawnsThatMeetNothingWithinTheRadiusLayNothing) {
    level.Build(MeshWorldLevel::Square(10.0f, 0.0f));
    std::unique_ptr<qzDecalEmitter> kind = Read(
        "<DecalEmitter Container=\"Scuffs\" Radius=\"20\"><TTL Min=\"3\" Max=\"3\"/>"
        "<Size x=\"2\" y=\"2\" z=\"0.5\"/></DecalEmitter>");
    const struct {
        qzVector3 from;
        qzVector3 velocity;
    } misses[] = {
        {{0.0f, 5.0f, 0.0f}, {0.0f, 4.0f, 0.0f}},    // away from the ground
        {{0.0f, 30.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},  // the ground lies beyond the radius
        {{30.0f, 5.0f, 0.0f}, {0.0f, -1.0f, 0.0f}},  // beside the ground
        {{0.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},    // no direction at all
    };
    for (const auto& miss : misses) {
        kind->Emit(manager, miss.from, qzQuaternion(), miss.velocity, {});
    }
    EXPECT_TRUE(Laid().empty());
    // A hit after them lies where its own ray met the ground.
    kind->Emit(manager, {3.0f, 5.0f, 0.0f}, qzQuaternion(), {0.0f, -1.0f, 0.0f}, {});
    ASSERT_EQ(Laid().size(), 1u);
    EXPECT_NEAR(Laid()[0].x, 3.0f, 1e-4f);
}

TEST_F(DecalEmitterTest, TheDemoSideRamLaysScuffsUnderTheLungingCar) {
    level.Build(MeshWorldLevel::Square(100.0f, 0.0f));
    qzCamera camera;
    level.players.push_back({&camera, 0});
    const std::filesystem::path file =
        std::filesystem::path(QZ_DATA_DIR) / "FX" / "UniqueSideRamEffect.xml";
    std::ifstream in(file, std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(xml.empty());

    // The file's decal emitter, read as the effect reads it (the entity emitter for the element
    // and everything in it), placed on the level.
    struct Root : qzDescriptionHandler {
        void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                                  const char** attributes) override {
            if (DescriptionNameIs(name, "DecalEmitter")) {
                emitter = new qzEntityEmitter;
                emitter->OnDescriptionElement(stack, name, attributes);
            } else {
                stack.Push(this);
            }
        }
        qzEntityEmitter* emitter = nullptr;
    } root;
    qzDescriptionStack stack;
    stack.Push(&root);
    ASSERT_TRUE(ReadDescription(stack, xml.data(), xml.size()));
    ASSERT_NE(root.emitter, nullptr);
    auto* kind = dynamic_cast<qzDecalEmitter*>(root.emitter->kind());
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->container, scuffs);
    kind->SetLevel(&level);
    root.emitter->SetLevel(&level);
    const int32_t emitterId = manager.AddEntity(root.emitter);

    // The car lunges sideways at 10 units a second, 3 above the road, for the move's 0.6 s.
    // It goes by itself when the move is over.
    for (int32_t frame = 0; manager.GetEntity(emitterId) != nullptr; ++frame) {
        ASSERT_LT(frame, 40);
        const float t = 0.02f * static_cast<float>(frame);
        qzUpdateOrientationMsg where{
            MatrixFromQuaternionPosition(qzQuaternion(), {10.0f * t, 3.0f, 0.0f}), {}, {}};
        SendMessageTo(root.emitter, qzMessages::qzUpdateOrientation, &where);
        float dt = 0.02f;
        SendMessageTo(root.emitter, qzMessages::qzUpdate, &dt);
    }
    const std::vector<qzVector3> laid = Laid();
    ASSERT_GE(laid.size(), 3u);
    for (const qzVector3& at : laid) {
        EXPECT_GT(at.y, 0.0f);
        EXPECT_LT(at.y, 0.1f);
        EXPECT_GE(at.x, 0.0f);
        EXPECT_LE(at.x, 8.0f);
    }
    EXPECT_LT(laid.front().x, laid.back().x);  // along the lunge
}

}  // namespace
