// The garage preview on the headless device with the demo data: the room's cameras and lights
// as the demo garage has them, a car put into a slot (and not reloaded for the same call), the
// images it hands out (with a car, with an empty slot, none while inactive). Skips where
// headless GL is missing.
#include "app/engine.h"
#include "app/window.h"
#include "foundation/decoder_factory.h"
#include "frontend/career/garage_render.h"
#include "model/mesh/mesh.h"
#include "model/mesh/mesh_services.h"
#include "platform/d3d/direct3d.h"
#include "render/lights/fast_light.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_type.h"
#include "video/d3d9/d3d9_video.h"
#include "video/formats/texture_decoders.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

// Side of the headless window and its video mode in pixels. The images asked for are 48 by 32, so
// the size checks in Image would notice one made at window size.
constexpr int kSize = 64;

// Builds what the preview needs from the bottom up (working folder, texture decoders, factory
// folders, window, device, sprite renderer, car types) and the preview last. Many of these are
// process-wide, so TearDown puts them back for the tests that follow.
class GarageDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            // Skipping returns from SetUp before any global has been touched, and started_ is
            // still false, so TearDown has nothing to undo.
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        // Saved before the change, because the shader and texture folders set below are relative
        // to the data folder.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(QZ_DATA_DIR);
        RegisterTextureDecoders();
        shaderFolders_ = g_ShaderFactory.folders;
        g_ShaderFactory.folders = {u"Shaders", u"Shaders\\Sprite", u"Shaders\\Utils"};
        textureFolders_ = g_TextureFactory.folders;
        g_TextureFactory.folders = {u"Textures"};
        window_ = qzWindow::CreateHeadless({0, 0, kSize, kSize}, false);
        video_ = std::make_unique<qzD3D9Video>();
        video_->SetVideoMode(window_.get(), {kSize, kSize}, 1);
        ASSERT_NE(video_->Device(), nullptr);
        SetCurrentVideoDevice(video_.get());
        g_Engine.Attach(video_.get(), nullptr, nullptr);
        sprites_ = std::make_unique<qzSpriteRenderer>(video_.get());
        g_Engine.spriteRenderer = sprites_.get();
        // The preview and Type both work on this table, so it is filled before either is used.
        LoadCarTypes();
        garage_ = std::make_unique<qzGarageRender>(video_.get());
        // Set as the very last step: TearDown only undoes a setup that ran to its end.
        started_ = true;
    }

    // GoogleTest calls this after a skipped SetUp too, hence the check of started_. The rest runs
    // against the order of SetUp, so nothing is destroyed while something made later still uses
    // it.
    void TearDown() override {
        if (!started_) {
            return;
        }
        // The slots point at car types and the preview was built on the device, so it goes before
        // both.
        garage_.reset();
        ReleaseCarTypes();
        // The engine's raw pointer is cleared while the renderer still exists, so it never
        // dangles.
        g_Engine.spriteRenderer = nullptr;
        sprites_.reset();
        g_Engine.Attach(nullptr, nullptr, nullptr);
        SetCurrentVideoDevice(nullptr);
        video_->FreeOwnTempBuffers();
        video_.reset();
        window_.reset();
        g_ShaderFactory.folders = shaderFolders_;
        g_TextureFactory.folders = textureFolders_;
        std::filesystem::current_path(previous_);
    }

    // Null for a name that is not in the table (a negative index); the tests assert on the result
    // before they use it.
    qzCarType* Type(const char16_t* name) {
        const int32_t index = FindCarTypeIndexByName(name, false);
        return index >= 0 ? CarTypeAt(index) : nullptr;
    }

    // One image as an element asks for it, read back from its texture.
    std::vector<uint32_t> Image(int32_t slot, const char16_t* camera = u"Front") {
        qzMenuImageMsg image;
        // Message parameters are text, so the slot number is formatted first; "x" and "y" carry
        // the size of the image in pixels.
        image.parameters.Set(u"Index", FormatString(u"%d", static_cast<int>(slot)));
        image.parameters.Set(u"Camera", camera);
        image.parameters.Set(u"x", u"48");
        image.parameters.Set(u"y", u"32");
        // The handler draws while it answers, so the message is sent inside a scene, and the
        // pixels are read only after the scene has ended.
        video_->BeginScene();
        SendMessageTo(garage_.get(), qzMessages::qzMenuImage, &image);
        video_->EndScene();
        std::vector<uint32_t> pixels;
        // Without a texture the vector stays empty, which is how a test sees that no image was
        // handed out.
        if (image.texture != nullptr) {
            EXPECT_EQ(image.texture->GetUsedWidth(), 48.0f);
            EXPECT_EQ(image.texture->GetUsedHeight(), 32.0f);
            // One 32-bit value per pixel: 48 * 32 = 1536 pixels, so 6144 bytes are read back.
            pixels.resize(48u * 32u);
            EXPECT_TRUE(video_->ReadRenderTarget(image.texture, pixels.data(),
                                                 static_cast<uint32_t>(pixels.size() * 4)));
        }
        return pixels;
    }

    bool started_ = false;
    std::filesystem::path previous_;
    std::vector<qzSharedString> shaderFolders_;
    std::vector<qzSharedString> textureFolders_;
    // Declared in the order they are made: if TearDown returns early, the members are still
    // destroyed as preview, sprites, device, window.
    std::unique_ptr<qzWindow> window_;
    std::unique_ptr<qzD3D9Video> video_;
    std::unique_ptr<qzSpriteRenderer> sprites_;
    std::unique_ptr<qzGarageRender> garage_;
};

TEST_F(GarageDrawing, TheDemoRoomHasItsCamerasAndLights) {
    ASSERT_NE(garage_->Room(), nullptr);
    ASSERT_EQ(garage_->Cameras().size(), 2u);
    EXPECT_TRUE(garage_->Cameras()[0].name.View() == u"Front");
    EXPECT_TRUE(garage_->Cameras()[1].name.View() == u"Side");
    ASSERT_EQ(garage_->Lights().size(), 3u);
    EXPECT_EQ(garage_->Lights()[0]->lightType, qzFastLight::kDirectional);
    EXPECT_EQ(garage_->Lights()[1]->lightType, qzFastLight::kOmni);
    EXPECT_EQ(garage_->Lights()[2]->lightType, qzFastLight::kSpot);
    for (const auto& light : garage_->Lights()) {
        EXPECT_TRUE(light->on);
    }
}

TEST_F(GarageDrawing, TheSameCallReloadsNothingAndAWrappedSkinReloadsEveryTime) {
    qzCarType* runner = Type(u"Runner");
    ASSERT_NE(runner, nullptr);
    ASSERT_FALSE(runner->skins.empty());
    // One choice per part group, the first in each group.
    const std::vector<int32_t> parts(runner->partGroups.size(), 0);
    garage_->LoadCar(runner, 0, 0, 0, false, parts);
    const qzStaticMesh* first = garage_->Slot(0).body.get();
    ASSERT_NE(first, nullptr);
    garage_->LoadCar(runner, 0, 0, 0, false, parts);
    EXPECT_EQ(garage_->Slot(0).body.get(), first);  // same call: kept

    // A skin index equal to the number of skins shows skin 0, stored reduced, so the same call
    // loads again each time.
    const int32_t skins = static_cast<int32_t>(runner->skins.size());
    garage_->LoadCar(runner, skins, 0, 0, false, parts);
    EXPECT_EQ(garage_->Slot(0).skin, 0);
    const qzStaticMesh* wrapped = garage_->Slot(0).body.get();
    EXPECT_NE(wrapped, first);
    garage_->LoadCar(runner, skins, 0, 0, false, parts);
    EXPECT_NE(garage_->Slot(0).body.get(), wrapped);

    // Other parts, damage or slot: a new load; an empty type empties the slot.
    const qzStaticMesh* before = garage_->Slot(0).body.get();
    garage_->LoadCar(runner, skins, 0, 0, true, parts);
    // The flag went in as true and is stored as the number 1.
    EXPECT_EQ(garage_->Slot(0).damaged, 1);
    EXPECT_NE(garage_->Slot(0).body.get(), before);
    garage_->LoadCar(runner, 0, 0, 6, false, parts);  // no slot 6: refused
    garage_->LoadCar(runner, 0, 0, -1, false, parts);
    garage_->LoadCar(nullptr, 0, 0, 0, false, {});
    EXPECT_EQ(garage_->Slot(0).type, nullptr);
    EXPECT_EQ(garage_->Slot(0).body, nullptr);
}

TEST_F(GarageDrawing, ImagesShowTheCarOfTheChosenSlotAndNoneWhileInactive) {
    qzCarType* hauler = Type(u"Hauler");
    ASSERT_NE(hauler, nullptr);
    garage_->LoadCar(hauler, 0, 0, 0, false, std::vector<int32_t>(hauler->partGroups.size(), 0));
    const std::vector<uint32_t> withCar = Image(0);
    ASSERT_EQ(withCar.size(), 48u * 32u);
    // The counter goes up by one for each image drawn: 1 here and 2 after the empty slot.
    EXPECT_EQ(garage_->ImagesRendered(), 1);
    // Slot 3 is empty: the room alone, which differs where the car stood.
    const std::vector<uint32_t> room = Image(3);
    ASSERT_EQ(room.size(), withCar.size());
    size_t differing = 0;
    for (size_t i = 0; i < room.size(); ++i) {
        differing += room[i] != withCar[i] ? 1u : 0u;
    }
    // 1536 / 20 is 76 in whole numbers, so at least 77 pixels must differ; a few stray pixels
    // would not pass for a car.
    EXPECT_GT(differing, room.size() / 20);
    // The room is drawn: not one flat colour.
    size_t changes = 0;
    // Each pixel is compared with the one before it in memory, so the loop starts at 1; an image
    // of one flat colour would count 0 changes.
    for (size_t i = 1; i < room.size(); ++i) {
        changes += room[i] != room[i - 1] ? 1u : 0u;
    }
    EXPECT_GT(changes, 10u);

    // The click has no "Active" parameter, which counts as 0 and switches the preview off.
    qzMenuMessage click;
    SendMessageTo(garage_.get(), qzMessages::qzMenuClicked, &click);
    EXPECT_TRUE(Image(0).empty());
    // Still the two images from above: the inactive preview drew nothing for the last request.
    EXPECT_EQ(garage_->ImagesRendered(), 2);
}

}  // namespace
