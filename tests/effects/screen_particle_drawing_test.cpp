// Golden glints drawn over a view by the screen particle renderer on the headless device, with
// the demo's screen particle shader and glint texture, and the demo's own coin effect fired for
// player 0 through the level's container: the pictures are compared with their golden images
// (QZ_WRITE_GOLDEN=1 writes a missing one; look at it before committing it).
#include "effects/screen/screen_particle_renderer.h"

#include "app/window.h"
#include "effects/screen/screen_particle_container.h"
#include "effects/screen/screen_particle_emitter.h"
#include "effects/system/effect_elements.h"
#include "effects/system/effect_system.h"
#include "model/mesh/mesh_services.h"
#include "platform/d3d/direct3d.h"
#include "platform/text/random.h"
#include "scene/level.h"
#include "tests/golden_image.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"
#include "video/camera.h"
#include "video/d3d9/d3d9_video.h"
#include "video/formats/texture_decoders.h"
#include "video/shader_instance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(QZ_DATA_DIR);

class ScreenParticleDrawing : public TempFolderTest {
protected:
    static constexpr int32_t kWidth = 160;
    static constexpr int32_t kHeight = 120;

    void SetUp() override {
        TempFolderTest::SetUp();
        std::string reason;
        if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        UseWriteFolder("write");
        for (const char* name :
             {"qzScreenParticle.QZS", "qzScreenParticle.vsh", "qzScreenParticle.psh"}) {
            fs::copy_file(kData / "Shaders" / name, name);
        }
        fs::create_directories("Textures/Particles");
        fs::create_directories("Misc");
        fs::create_directories("FX");
        fs::copy_file(kData / "Misc" / "GlobalFX.xml", "Misc/GlobalFX.xml");
        fs::copy_file(kData / "FX" / "Coin.xml", "FX/Coin.xml");
        fs::copy_file(kData / "Textures" / "Particles" / "Glint.QZT",
                      "Textures/Particles/Glint.QZT");
        RegisterTextureDecoders();
        savedFolders_ = g_TextureFactory.folders;
        g_TextureFactory.folders = {u"Textures"};
        window_ = qzWindow::CreateHeadless({0, 0, kWidth, kHeight}, false);
        video_ = std::make_unique<qzD3D9Video>();
        video_->SetVideoMode(window_.get(), {kWidth, kHeight}, 1);
        ASSERT_NE(video_->Device(), nullptr);
        SetCurrentVideoDevice(video_.get());
    }
    void TearDown() override {
        ScreenParticleContainerRegistry().clear();
        SetCurrentVideoDevice(nullptr);
        video_.reset();
        window_.reset();
        if (!savedFolders_.empty()) {
            g_TextureFactory.folders = savedFolders_;
        }
        TempFolderTest::TearDown();
    }

    std::vector<uint32_t> Draw(qzEntity* drawer, qzCamera* camera) {
        video_->BeginScene();
        video_->Clear(kClearColour | kClearDepth, {0.16f, 0.22f, 0.30f, 1.0f}, 1.0f, 0);
        qzRender message;
        message.camera = camera;
        message.pass = 27;
        message.passMask = RenderPassMask(27);
        SendMessageTo(drawer, qzMessages::qzRender, &message);
        video_->EndScene();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video_->Device()->ReadBackBuffer(pixels));
        return pixels;
    }

    decltype(g_TextureFactory.folders) savedFolders_;
    std::unique_ptr<qzWindow> window_;
    std::unique_ptr<qzD3D9Video> video_;
};

TEST_F(ScreenParticleDrawing, GlintsTurnSwellAndFadeOverTheView) {
    qzScreenParticleRenderer glints(16);
    glints.SetTexture(u"Textures\\Particles\\Glint.QZT");
    glints.SetShader(u"qzScreenParticle.QZS");
    ASSERT_NE(glints.Shader(), nullptr);
    ASSERT_TRUE(glints.Shader()->HasAllPrograms());

    // Five glints born a fifth of a second apart across the view: the oldest (left) has turned,
    // swollen and faded towards a clear orange, the newest (right) is small and golden.
    for (int32_t i = 0; i < 5; ++i) {
        qzScreenParticle glint;
        glint.x = -0.5f + 0.25f * static_cast<float>(i);
        glint.y = i % 2 == 0 ? 0.15f : -0.15f;
        glint.width = glint.height = 0.3f;
        const float gold[4] = {1.0f, 0.9f, 0.4f, 1.0f};
        const float ember[4] = {1.0f, 0.55f, 0.1f, 0.0f};
        for (int32_t c = 0; c < 4; ++c) {
            glint.colour0[c] = gold[c];
            glint.colour1[c] = ember[c];
        }
        glint.rotation = 0.3f * static_cast<float>(i);
        glint.rotationSpeed = 1.5f;
        glint.fadeStart = 0.3f;
        glint.fadeSpeed = 0.6f;
        glint.growSpeed = 1.0f;
        glint.lifetime = 1.25f;
        glints.AddParticle(glint);
        glints.Update(0.2f);
    }
    EXPECT_EQ(glints.LiveCount(), 5);

    qzCamera camera;
    ExpectGoldenImage(Draw(&glints, &camera), kWidth, kHeight, "screen_particle_glints");
}

class GlintManager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

qzEntity* OnlyOfType(qzEntityManager& manager, int32_t typeId) {
    std::vector<qzEntity*> found;
    manager.GetEntitiesOfType(found, typeId);
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? nullptr : found[0];
}

TEST_F(ScreenParticleDrawing, ACoinTakenByPlayerZeroFlashesGlintsOverItsView) {
    ClearEffectElements();
    RegisterScreenParticleElements();
    LogCapture log;  // the elements this test leaves out say that they are not available
    qz::platform::SeedRand(7);
    auto& manager = *new GlintManager;
    manager.SetNextId(1);
    qzLevelMLP level;
    qzCamera camera;
    level.players.push_back({&camera, 7});

    // The level's own effect brings the container; the coin's effect names player 0's car.
    manager.AddEntity(new qzEffectSystem(u"Misc\\GlobalFX.xml", 0));
    auto* glints = static_cast<qzScreenParticleContainer*>(
        OnlyOfType(manager, qzScreenParticleContainer::kTypeId));
    ASSERT_NE(glints, nullptr);
    glints->SetLevel(&level);
    manager.AddEntity(new qzEffectSystem(u"FX\\Coin.xml", 1));
    auto* emitter = static_cast<qzScreenParticleEmitter*>(
        OnlyOfType(manager, qzScreenParticleEmitter::kTypeId));
    ASSERT_NE(emitter, nullptr);
    emitter->SetLevel(&level);
    qzUpdateEffectVarMsg hit{u"HitID", u"7"};
    SendMessageTo(emitter, qzMessages::qzUpdateEffectVar, &hit);

    // Half a second at 30 frames a second: the emitter's third of a second, then the fading.
    const int32_t emitterId = emitter->GetEntityId();
    for (int32_t frame = 0; frame < 15; ++frame) {
        float dt = 1.0f / 30.0f;
        if (qzEntity* running = manager.GetEntity(emitterId)) {
            SendMessageTo(running, qzMessages::qzUpdate, &dt);
        }
        SendMessageTo(glints, qzMessages::qzUpdate, &dt);
    }
    EXPECT_EQ(manager.GetEntity(emitterId), nullptr);
    EXPECT_GT(glints->Renderer(0).LiveCount(), 4);
    EXPECT_EQ(glints->Renderer(1).LiveCount(), 0);

    // Another view (a mirror, a reflection) shows none of them.
    qzCamera mirror;
    const std::vector<uint32_t> clear = Draw(glints, &mirror);
    EXPECT_EQ(clear, std::vector<uint32_t>(clear.size(), clear[0]));
    ExpectGoldenImage(Draw(glints, &camera), kWidth, kHeight, "screen_particle_coin_glints");
    manager.Release();
    ClearEffectElements();
}

}  // namespace
