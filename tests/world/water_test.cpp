// Water and reflecting planes: which water objects share a mirrored view, the mirror matrix,
// the occlusion stages' techniques, the factory's environment classes with their planes, the
// demo pond at every reflection quality and the shop window (golden images), and two mirrors
// facing each other with nested reflections bounded and culled the right way round.
#include "world/environment/water.h"
#include "foundation/entity_manager.h"
#include "tests/log_capture.h"
#include "tests/world/environment_fixture.h"
#include "video/shader_var.h"
#include "video/shader_var_name.h"
#include "video/shader_var_set.h"
#include "world/environment/planar_reflection.h"
#include "world/environment/reflective_object.h"
#include "world/environment/sky.h"
#include "world/load/world.h"
#include "world/visibility/racing_scene.h"

#include <gtest/gtest.h>

TEST(QzWaterMirror, TheReflectionMatrixMirrorsPointsInThePlane) {
    const qzMatrix r = PlaneReflectionMatrix({0.0f, 1.0f, 0.0f, -10.0f});
    EXPECT_EQ(r.TransformPoint({1.0f, 15.0f, 2.0f}), (qzVector3{1.0f, 5.0f, 2.0f}));
    // A plane given with a longer normal mirrors the same way.
    const qzMatrix wall = PlaneReflectionMatrix({0.0f, 0.0f, -2.0f, 3200.0f});
    const qzVector3 p = wall.TransformPoint({5.0f, 7.0f, 1500.0f});
    EXPECT_NEAR(p.z, 1700.0f, 1e-3f);
    EXPECT_FLOAT_EQ(p.x, 5.0f);
}

class WaterTest : public EnvironmentTest {
protected:
    void BroadcastUpdate() {
        float frame = 0.02f;
        Manager()->BroadcastMessage(qzMessages::qzUpdate.Id(), &frame, sizeof(frame), 0);
    }

    // Near the pond's edge, looking across it to the far straight and the shop.
    static void AimAcrossThePond(qzCamera& camera) {
        LookAt(camera, kDemoPondCentre + qzVector3{-100.0f, 140.0f, -560.0f},
               kDemoShopFront + qzVector3{-400.0f, -300.0f, 0.0f});
    }

    template <class Class>
    std::vector<Class*> All() {
        std::vector<qzEntity*> found;
        Manager()->GetEntitiesOfType(found, Class::kTypeId);
        std::vector<Class*> out;
        for (qzEntity* e : found) {
            out.push_back(static_cast<Class*>(e));
        }
        return out;
    }
};

TEST_F(WaterTest, WaterPlanesLessThanAUnitApartShareOneMirroredView) {
    Load(DemoTrackWorld());
    const size_t before = WaterEffectList().size();
    qzWaterEffect* a = qzWaterEffect::FindOrCreate(&level, 1, {0.0f, 1.0f, 0.0f, -10.0f});
    EXPECT_EQ(qzWaterEffect::FindOrCreate(&level, 2, {0.0f, 1.0f, 0.0f, -10.5f}), a);
    qzWaterEffect* b = qzWaterEffect::FindOrCreate(&level, 3, {0.0f, 1.0f, 0.0f, -11.0f});
    EXPECT_NE(b, a);
    EXPECT_EQ(a->Owners(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(WaterEffectList().size(), before + 2);
    EXPECT_EQ(Manager()->GetEntity(b->GetEntityId()), b);

    for (uint32_t stage : {0u, 3u}) {
        uint32_t technique = stage;
        EXPECT_FALSE(a->GetOcclusionTechnique(technique));
        EXPECT_EQ(technique, stage);
    }
    uint32_t technique = 2;
    EXPECT_TRUE(a->GetOcclusionTechnique(technique));
    EXPECT_EQ(technique, HashResourceName(u"Occlusion_ReflectedTest"));
}

TEST_F(WaterTest, TheFactoryMakesWaterAndMirrorsAndAMirrorFindsItsPlaneThroughItsCentre) {
    LogCapture log;
    std::unique_ptr<qzWorldObject> ocean(
        qzWorld::CreateObjectFromProperties(&level, u"Pond", u"ENTITY qzOcean\r\n"));
    EXPECT_EQ(ocean->GetTypeId(), qzOcean::kTypeId);
    auto* mirror = static_cast<qzReflectiveObject*>(qzWorld::CreateObjectFromProperties(
        &level, u"Mirror", u"ENTITY qzReflectiveObject\r\nPlaneY 1\r\n"));
    std::unique_ptr<qzWorldObject> owned(mirror);
    ASSERT_EQ(mirror->GetTypeId(), qzReflectiveObject::kTypeId);
    EXPECT_TRUE(log.Lines().empty()) << "nothing stands in for them";
    mirror->worldBox.centre = {0.0f, 10.0f, 0.0f};
    uint8_t unused = 0;
    mirror->OnSceneAdd(&unused);
    EXPECT_EQ(log.Count(u"Center = 0.00, 10.00, 0.00"), 1u);
    EXPECT_EQ(log.Count(u"Plane = 0.00, 1.00, 0.00, 10.00"), 1u);
    EXPECT_EQ(mirror->Reflection().plane, (qzPlane{0.0f, 1.0f, 0.0f, -10.0f}));

    std::unique_ptr<qzReflectiveObject> bare(static_cast<qzReflectiveObject*>(
        qzWorld::CreateObjectFromProperties(&level, u"Bare", u"ENTITY qzReflectiveObject\r\n")));
    bare->OnSceneAdd(&unused);
    EXPECT_EQ(bare->Reflection().plane, (qzPlane{0.0f, 0.0f, 0.0f, 0.0f}));
}

TEST_F(WaterTest, ThePondMirrorsTheSceneFromQualityTwoAndEveryQualityDrawsIt) {
    Load(DemoTrackWorld());
    Manager()->AddEntity(new qzSky(&level, 0.0f, u"Skies\\Demo"));
    const std::vector<qzOcean*> oceans = All<qzOcean>();
    ASSERT_EQ(oceans.size(), 1u);
    qzWaterEffect* effect = oceans[0]->Effect();
    ASSERT_NE(effect, nullptr);
    EXPECT_FLOAT_EQ(effect->Plane().d, -kDemoPondCentre.y);
    qzCamera camera;
    AimAcrossThePond(camera);

    std::vector<std::vector<uint32_t>> images;
    for (int quality = 0; quality <= 3; ++quality) {
        SCOPED_TRACE(quality);
        g_Variables.Set(u"ReflectionQuality", FormatString(u"%d", quality));
        BroadcastUpdate();
        EXPECT_EQ(oceans[0]->StyleName().View(), FormatString(u"Water%d", quality).View());
        const int32_t rendered = effect->RenderCount();
        images.push_back(Draw(camera));
        EXPECT_EQ(effect->RenderCount(), rendered + (quality >= 2 ? 1 : 0));
        ExpectGoldenImage(images.back(), kWidth, kHeight,
                          FormatString("water_quality_%d", quality).NewNarrow().get());
    }
    EXPECT_NE(images[0], images[1]);
    EXPECT_NE(images[1], images[2]);
    EXPECT_EQ(images[2], images[3]) << "quality 3 draws as 2";
    EXPECT_EQ(effect->ClipPlane().d, effect->Plane().d + 5.0f);
}

TEST_F(WaterTest, OnlyPassZeroOfAFrameInWhichTheWaterWasSeenDrawsTheMirroredView) {
    Load(DemoTrackWorld());
    g_Variables.Set(u"ReflectionQuality", u"2");
    qzWaterEffect* effect = All<qzOcean>().at(0)->Effect();
    qzCamera away;
    LookAt(away, {0.0f, 100.0f, 2500.0f}, {0.0f, 100.0f, 4000.0f});  // out of the loop
    Draw(away);
    EXPECT_EQ(effect->RenderCount(), 0) << "the pond was not in view";

    qzCamera camera;
    AimAcrossThePond(camera);
    Draw(camera);
    ASSERT_EQ(effect->RenderCount(), 1);
    qzRender message;
    message.camera = &camera;
    for (const auto& [pass, technique] : std::vector<std::pair<int32_t, int32_t>>{
             {1, 0}, {0, static_cast<int32_t>(HashResourceName(u"SimpleRender"))}}) {
        message.pass = pass;
        message.passMask = RenderPassMask(pass);
        message.techniqueOverride = technique;
        effect->OnRender(&message);
    }
    EXPECT_EQ(effect->RenderCount(), 1);
}

TEST_F(WaterTest, TheShopWindowMirrorsTheTrackTheRightWayRound) {
    Load(DemoTrackWorld());
    Manager()->AddEntity(new qzSky(&level, 0.0f, u"Skies\\Demo"));
    const std::vector<qzReflectiveObject*> mirrors = All<qzReflectiveObject>();
    ASSERT_EQ(mirrors.size(), 1u);
    EXPECT_EQ(mirrors[0]->Reflection().plane, (qzPlane{0.0f, 0.0f, -1.0f, 1598.0f}));
    // Before any mirror draws, the scene's cutting plane already holds 0, which cuts nothing: the
    // track drawn before the window's first reflection is not cut away by a leftover.
    qzShaderVar* cut = nullptr;
    ASSERT_TRUE(level.sceneVariables->Find(GetShaderVarId(u"ReflectionPlane"), cut));
    ASSERT_NE(cut->Pointer(), nullptr);
    const auto* values = static_cast<const float*>(cut->Pointer());
    EXPECT_EQ(std::vector<float>(values, values + 4), std::vector<float>(4, 0.0f));
    // From the far straight's outer kerb, a little to the side, looking at the window.
    qzCamera camera;
    LookAt(camera, {-350.0f, 90.0f, 1150.0f}, kDemoShopFront + qzVector3{0.0f, 120.0f, 0.0f});
    ExpectGoldenImage(Draw(camera), kWidth, kHeight, "mirror_shop_window");
    EXPECT_EQ(mirrors[0]->TextureStackSize(), 0u);
    EXPECT_EQ(MirrorCount(), 0);
    EXPECT_EQ(PlanarReflectionNesting(), 0);
}

namespace {

// A mirror that notes the device's mirror count each time one of its parts is about to draw.
class WatchedMirror : public qzReflectiveObject {
public:
    using qzReflectiveObject::qzReflectiveObject;
    bool ShouldRenderItem(qzShaderVarSet* part, qzCamera* camera) override {
        counts.push_back(MirrorCount());
        return qzReflectiveObject::ShouldRenderItem(part, camera);
    }
    std::vector<int32_t> counts;
};

}  // namespace

TEST_F(WaterTest, TwoMirrorsFacingEachOtherNestNoDeeperThanTheReflectionDepth) {
    Load(DemoTrackWorld());
    // Two mirrors on the grass inside the loop, each facing the other.
    qzMeshGroup* group = All<qzReflectiveObject>().at(0)->meshGroup;
    auto place = [&](const qzVector3& centre, float facing) {
        auto* mirror = new WatchedMirror(&level);
        mirror->meshGroup = group;
        mirror->PlaceAtSpawn(centre, {});
        mirror->UpdateWorldBox();
        mirror->Reflection().normal = {0.0f, 0.0f, facing};
        Manager()->AddEntity(mirror);
        world_->RacingScene()->AddVisCandidate(mirror);
        mirror->Reflection().plane = {0.0f, 0.0f, facing, -facing * centre.z};
        return mirror;
    };
    WatchedMirror* north = place({0.0f, 0.0f, 400.0f}, -1.0f);
    WatchedMirror* south = place({0.0f, 0.0f, -400.0f}, 1.0f);
    qzCamera camera;
    LookAt(camera, {0.0f, 120.0f, 0.0f}, {0.0f, 120.0f, 400.0f});
    for (int32_t depth : {1, 2, 3}) {
        SCOPED_TRACE(depth);
        g_Variables.Set(u"ReflectionDepth", FormatString(u"%d", depth));
        north->counts.clear();
        south->counts.clear();
        Draw(camera);
        // Each draw of a mirror's part in a view mirrored n times sees the count n: odd counts
        // swap the culled winding, even ones swap it back. Nothing deeper than the depth renders.
        std::vector<int32_t> all = north->counts;
        all.insert(all.end(), south->counts.begin(), south->counts.end());
        ASSERT_FALSE(all.empty());
        EXPECT_EQ(*std::max_element(all.begin(), all.end()), depth);
        EXPECT_EQ(MirrorCount(), 0);
        EXPECT_EQ(PlanarReflectionNesting(), 0);
        EXPECT_EQ(north->TextureStackSize(), 0u);
        EXPECT_EQ(south->TextureStackSize(), 0u);
        EXPECT_EQ(video_->renderTargetStack.size(), 1u);
        EXPECT_EQ(video_->depthStencilStack.size(), 1u);
    }
}
