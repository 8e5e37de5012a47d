// Action trigger spheres drawn on the headless device with the demo's line shader, as
// "ShowActionTrigger" shows them: the picture is compared with its golden image (QZ_WRITE_GOLDEN=1
// writes a missing one; look at it before committing it).
#include "effects/actions/action_trigger.h"

#include "app/engine.h"
#include "app/window.h"
#include "foundation/math/matrix.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "model/physics/physics_library.h"
#include "platform/d3d/direct3d.h"
#include "tests/golden_image.h"
#include "tests/temp_folder.h"
#include "video/camera.h"
#include "video/d3d9/d3d9_video.h"
#include "video/shader_var_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Gives each test a small headless device with the shaders it needs. Draw renders one frame and
// returns its pixels, and Place puts a trigger where the frame should show it.
class ActionTriggerDrawing : public TempFolderTest {
protected:
    static constexpr int32_t kWidth = 64;
    static constexpr int32_t kHeight = 48;

    void SetUp() override {
        TempFolderTest::SetUp();
        std::string reason;
        if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            // The skip leaves SetUp before the window, the device or the physics exist. GoogleTest
            // still calls TearDown afterwards, so that has to cope with members that were never
            // filled.
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        UseWriteFolder("write");
        for (const char* name : {"qzLine.QZS", "qzLine.vsh", "qzLine.psh"}) {
            // The targets are bare names, so the shaders land in the current folder. copy_file
            // throws if a source is missing, which fails the test here and not later as an empty
            // picture.
            fs::copy_file(fs::path(QZ_DATA_DIR) / "Shaders" / name, name);
        }
        RegisterPhysics();
        window_ = qzWindow::CreateHeadless({0, 0, kWidth, kHeight}, false);
        video_ = std::make_unique<qzD3D9Video>();
        video_->SetVideoMode(window_.get(), {kWidth, kHeight}, 1);
        ASSERT_NE(video_->Device(), nullptr);
        SetCurrentVideoDevice(video_.get());
        g_Engine.Attach(video_.get(), nullptr, nullptr);  // what EngineVideo() answers
        previousShow_ = g_Variables.Get(u"ShowActionTrigger").Text();
    }
    void TearDown() override {
        g_Variables.Set(u"ShowActionTrigger", previousShow_, true);
        // The engine and the current-device setting both refer to video_, so they are cleared
        // before it is destroyed. The device goes before the window it was set up on.
        g_Engine.Attach(nullptr, nullptr, nullptr);
        SetCurrentVideoDevice(nullptr);
        video_.reset();
        window_.reset();
        // Physics is not registered if SetUp skipped early, and then there is nothing to shut
        // down.
        if (IsPhysicsRegistered()) {
            ShutdownPhysics();
        }
        TempFolderTest::TearDown();
    }

    // The triggers drawn over a grey ground colour in one pass with one technique selector.
    std::vector<uint32_t> Draw(std::vector<qzActionTrigger*> triggers, int32_t pass,
                               int32_t technique) {
        // From 80 units in front, looking along +z at the spheres.
        qzCamera camera;
        camera.SetPosition({0.0f, 10.0f, -80.0f});
        // An unturned camera looks along -z; half a turn about y, pi radians, points it along +z
        // to the spheres near z = 0.
        camera.orientation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 3.14159265f);
        camera.SetAspectRatio(static_cast<float>(kWidth) / static_cast<float>(kHeight));
        camera.SetNearPlane(1.0f);
        camera.SetFarPlane(500.0f);
        // Must follow the last setter, because the view and projection matrices are read right
        // after it.
        camera.Update();
        const qzMatrix viewProjection = MatrixMultiply(camera.view, camera.projection);
        view_.SetMatrix(view_.Declare(u"ViewProj", kShaderVarMatrix, false, true),
                        viewProjection.m);
        // The device's debug draws are placed by the variables given with the viewport.
        video_->SetViewport(&view_, video_->viewport, 0.0f, 1.0f);

        video_->BeginScene();
        video_->Clear(kClearColour | kClearDepth, {0.5f, 0.5f, 0.5f, 1.0f}, 1.0f, 0);
        qzRender message;
        message.camera = &camera;
        message.pass = pass;
        message.passMask = RenderPassMask(pass);
        message.techniqueOverride = technique;
        for (qzActionTrigger* trigger : triggers) {
            // The message goes straight to each trigger, so no level or entity manager is needed,
            // and the trigger itself decides from the pass and technique whether to draw.
            SendMessageTo(trigger, qzMessages::qzRender, &message);
        }
        video_->EndScene();
        std::vector<uint32_t> pixels;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(video_->Device()->ReadBackBuffer(pixels));
        return pixels;
    }

    // The radius is set directly, but the position goes through the orientation message, so the
    // trigger's own handler moves the sphere as it would for an effect.
    static void Place(qzActionTrigger& trigger, float radius, const qzVector3& at) {
        trigger.sphere.SetRadius(radius);
        qzUpdateOrientationMsg where{MatrixFromTranslation(at), {}, {}};
        SendMessageTo(&trigger, qzMessages::qzUpdateOrientation, &where);
    }

    // It is a member and not a local of Draw because the device is given its address, which must
    // stay valid after Draw returns.
    qzShaderVarSet view_;  // the debug draws' view: outlives the device
    std::unique_ptr<qzWindow> window_;
    std::unique_ptr<qzD3D9Video> video_;
    qzSharedString previousShow_;
};

TEST_F(ActionTriggerDrawing, ShownTriggersAreBlueSpheresInPass26Only) {
    qzActionTrigger large;
    qzActionTrigger small;
    // The spheres stand apart in x: the large one spans -28 to 0 and the small one 13 to 27. The
    // small one is also 10 units further back.
    Place(large, 14.0f, {-14.0f, 8.0f, 0.0f});
    Place(small, 7.0f, {20.0f, 14.0f, 10.0f});

    g_Variables.Set(u"ShowActionTrigger", u"1", true);
    const std::vector<uint32_t> shown = Draw({&large, &small}, 26, 0);
    // The corner pixel is one neither sphere should reach, so it serves as the background. Taking
    // it from the picture avoids assuming how the device rounds 0.5.
    const uint32_t grey = shown.front();
    const size_t blue = static_cast<size_t>(std::count_if(
        shown.begin(), shown.end(), [grey](uint32_t pixel) { return pixel != grey; }));
    // The count takes every pixel that is not background, whatever its colour; the golden image
    // checks the blue. 60 of the 3072 pixels is a low bar that only rules out an empty or almost
    // empty picture.
    EXPECT_GT(blue, 60u);
    ExpectGoldenImage(shown, kWidth, kHeight, "action_trigger_spheres");

    // Hidden: the variable off, another pass, or a technique of a lighting renderer's.
    const struct {
        const char16_t* show;
        int32_t pass;
        int32_t technique;
    } hidden[] = {{u"0", 26, 0}, {u"1", 25, 0}, {u"1", 26, 77}};
    for (const auto& c : hidden) {
        g_Variables.Set(u"ShowActionTrigger", c.show, true);
        const std::vector<uint32_t> pixels = Draw({&large, &small}, c.pass, c.technique);
        EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(),
                                [grey](uint32_t pixel) { return pixel == grey; }))
            << c.pass << " " << c.technique;
    }
}

}  // namespace
