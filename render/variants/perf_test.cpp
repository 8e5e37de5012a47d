/*
 * Picks graphics settings by measurement: it draws a small test scene offscreen, times it, and
 * lowers the quality step by step until the rate is good enough or nothing is left to lower. The
 * DETECTFIRSTRUN command calls DetectGraphicsSettings, which starts from BestSettings, alternates
 * MeasureFPS with LowerQuality, and turns the result into console variables through
 * QualityVariables. The test object is its own scene: RenderOnce sends it render messages, and
 * OnRender hands them to the lighting and then to the meshes. The presence of PerfData.log marks
 * the work as done, so later runs return at once.
 */
#include "render/variants/perf_test.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/file_system.h"
#include "foundation/startup_switches.h"
#include "foundation/timer.h"
#include "model/mesh/mesh.h"
#include "render/pipeline/render_target_desc.h"
#include "render/variants/fast_lighting.h"
#include "video/shader_var.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"
#include "video/video.h"

#include <algorithm>

namespace {

// With five timed frames, this rate is reached when they take about 0.143 seconds or less (5 /
// 35).
constexpr float kGoodRate = 35.0f;
constexpr int32_t kTimedFrames = 5;
const char16_t* const kPerfDataFile = u"PerfData.log";

}  // namespace

// Without a device only the variables are declared; lighting_ stays null, and MeasureFPS then
// returns 0.
qzPerfTest::qzPerfTest(qzVideo* video) : video_(video) {
    viewId_ = variables_.Declare(u"View", kShaderVarMatrix, true, false);
    projId_ = variables_.Declare(u"Proj", kShaderVarMatrix, true, false);
    variables_.Declare(u"World", kShaderVarMatrix, true, false);
    viewProjId_ = variables_.Declare(u"ViewProj", kShaderVarMatrix, true, false);
    camPosId_ = variables_.Declare(u"CamPos", kShaderVarVector, true, false);
    if (video_ == nullptr) {
        return;
    }
    lighting_ = std::make_unique<qzFastLighting>(video_, nullptr, &variables_, nullptr);
    // The lighting keeps this object's address and the address of variables_, and the meshes have
    // variables_ as parent, so the test has to stay where it was built.
    lighting_->sceneTarget = this;
    const char16_t* const names[2] = {u"Models\\PerfTest.QZM", u"Models\\PerfTest2.QZM"};
    for (int32_t i = 0; i < 2; ++i) {
        meshes_[i] = std::make_unique<qzStaticMesh>(names[i]);
        meshes_[i]->SetParent(&variables_);
    }
    camera_.SetAspectRatio(4.0f / 3.0f);
    camera_.Update();
}

// Defaulted here, where the lighting and mesh types are complete, as their owning pointers need in
// order to delete them.
qzPerfTest::~qzPerfTest() = default;

// The starting point of the search: as high as the device's capabilities allow. LowerQuality
// leaves antiAliasing and secondLayer as they are set here.
qzPerfTest::Settings qzPerfTest::BestSettings(const qzVideo& video, int32_t width, int32_t height) {
    Settings best;
    qzRenderSettings& record = best.record;
    record.width = width;
    record.height = height;
    const uint8_t floatTargets = (video.caps & kCapsFloat16Targets) != 0 ? 1 : 0;
    record.highQuality = floatTargets;
    record.globalShadows = floatTargets;
    record.localShadows = floatTargets;
    record.antiAliasing = 0;
    record.secondLayer = 1;
    // The two shader thresholds are independent: a version of 12 turns the reflections on and
    // leaves post effects and motion blur off.
    const uint8_t reflections = video.pixelShaderVersion >= 11 ? 1 : 0;
    record.thirdTarget = reflections;
    record.thirdTargetInSeparatePasses = reflections;
    const uint8_t effects = video.pixelShaderVersion >= 14 ? 1 : 0;
    record.postEffects = effects;
    record.motionBlur = effects;
    best.reflectionLevel = 1;
    best.refFsaa = 1;
    best.pixelDoubling = 0;
    // Counts downwards in quality: 0 is the best, and LowerQuality raises it as far as 3.
    best.textureQuality = 0;
    return best;
}

// Takes one step down and returns false once no step is left. The order of the tests is the order
// of sacrifice. Each larger cut resets the texture quality, so its three steps are tried again
// before the next cut. With everything on at the start, that makes 3 + 3 single steps and 6 cuts
// of 1 + 3, or 30 in all.
bool qzPerfTest::LowerQuality() {
    qzRenderSettings& record = settings.record;
    auto dropFlag = [this](uint8_t& flag) {
        flag = 0;
        settings.textureQuality = 0;  // texture quality is tried again from the best
        return true;
    };
    if (settings.refFsaa != 0) {
        settings.refFsaa = 0;
        return true;
    }
    if (record.localShadows != 0) {
        record.localShadows = 0;
        return true;
    }
    if (settings.reflectionLevel != 0) {
        settings.reflectionLevel = 0;
        return true;
    }
    if (settings.textureQuality < 3) {
        ++settings.textureQuality;
        return true;
    }
    if (record.motionBlur != 0) {
        return dropFlag(record.motionBlur);
    }
    // The two flags stand for one feature, so both are cleared in a single step.
    if (record.thirdTarget != 0 || record.thirdTargetInSeparatePasses != 0) {
        record.thirdTargetInSeparatePasses = 0;
        return dropFlag(record.thirdTarget);
    }
    // The record holds the size really drawn, so 1024 x 768 becomes 512 x 384. The flag lets this
    // happen once only, and QualityVariables uses it to get back to the screen size.
    if (settings.pixelDoubling == 0) {
        settings.pixelDoubling = 1;
        record.width /= 2;
        record.height /= 2;
        settings.textureQuality = 0;
        return true;
    }
    if (record.postEffects != 0) {
        return dropFlag(record.postEffects);
    }
    if (record.globalShadows != 0) {
        return dropFlag(record.globalShadows);
    }
    if (record.highQuality != 0) {
        return dropFlag(record.highQuality);
    }
    return false;
}

// Turns the settings into the text values of the console variables. lastRate affects CarLighting
// alone.
qzPropertyList qzPerfTest::QualityVariables(float lastRate) const {
    const qzRenderSettings& record = settings.record;
    const int32_t scale = settings.pixelDoubling != 0 ? 2 : 1;
    qzPropertyList list;
    auto number = [&list](const char16_t* name, int32_t value) {
        list.Set(name, FormatString(u"%d", static_cast<int>(value)));
    };
    list.Set(u"VideoMode", FormatString(u"%dx%d@32", static_cast<int>(record.width * scale),
                                        static_cast<int>(record.height * scale)));
    list.Set(u"PixelDoubling", settings.pixelDoubling != 0 ? u"1" : u"0");
    number(u"LightingQuality", record.highQuality);
    number(u"FSAA", record.antiAliasing);
    // Packs two settings into one number: third target 1 and reflection level 1 give 3; with the
    // level dropped it is 1, and with both gone 0.
    number(u"ReflectionQuality", record.thirdTarget + 2 * settings.reflectionLevel);
    number(u"RefFSAA", settings.refFsaa);
    number(u"ShadowQuality", record.globalShadows);
    number(u"LocalShadowQuality", record.localShadows);
    number(u"PostFX", record.postEffects);
    number(u"TextureQuality", settings.textureQuality);
    number(u"MotionBlur", record.motionBlur);
    // Without high quality the value is 3 at any rate. With it, 40 or more frames a second give 0
    // and less gives 2, so a rate of 37 passes the test but still gets 2.
    list.Set(u"CarLighting", record.highQuality == 0 ? u"3" : (lastRate >= 40.0f ? u"0" : u"2"));
    return list;
}

// Called for each pass of RenderOnce; the lighting sees the pass before the meshes draw in it.
void qzPerfTest::OnRender(qzRender* message) {
    if (message == nullptr) {
        return;
    }
    if (lighting_ != nullptr) {
        SendMessageTo(lighting_.get(), qzMessages::qzRender, message);
    }
    for (auto& mesh : meshes_) {
        if (mesh != nullptr) {
            mesh->Render(kIdentityMatrix, message->pass,
                         static_cast<uint32_t>(message->techniqueOverride), nullptr);
        }
    }
}

void qzPerfTest::RenderOnce() {
    camera_.Update();
    const qzMatrix viewProjection = MatrixMultiply(camera_.view, camera_.projection);
    const qzVector3 position = camera_.GetPosition();
    // The earlier view and projection are retained here and restored after the last pass, in
    // reverse order.
    variables_.SetMatrixRetaining(viewId_, camera_.view.m);
    variables_.SetMatrixRetaining(projId_, camera_.projection.m);
    variables_.SetMatrix(viewProjId_, viewProjection.m);
    variables_.SetBytes(camPosId_, &position, sizeof(position));
    for (int32_t pass = 0; pass < 32; ++pass) {
        qzRender message;
        message.camera = &camera_;
        message.pass = pass;
        message.passMask = RenderPassMask(pass);
        SendMessageTo(this, qzMessages::qzRender, &message);
    }
    variables_.RestoreRetained(projId_);
    variables_.RestoreRetained(viewId_);
    ++framesDrawn_;
}

// Returns frames per second for the current settings. A failure returns 0, which the caller treats
// as too slow, so it goes on to lower settings, and a smaller target may then succeed.
float qzPerfTest::MeasureFPS() {
    if (video_ == nullptr || lighting_ == nullptr) {
        return 0.0f;
    }
    video_->FreeTempBuffers(true);
    // Halving a size of 1 gives 0, and a target needs at least one pixel each way.
    const int32_t width = std::max(settings.record.width, 1);
    const int32_t height = std::max(settings.record.height, 1);
    qzTextureDesc desc = RenderTextureDesc(width, height);
    desc.kind = kTextureKindRenderTarget;
    qzTexture* target = video_->AcquireTempRenderTarget(desc, 0, 0);
    qzTexture* depth = video_->AcquireTempDepthStencil({width, height}, kTextureD24S8, false, 0, 0);
    float rate = 0.0f;
    if (target != nullptr && depth != nullptr) {
        // ConfigureTargets works on a copy, so settings.record keeps the values that LowerQuality
        // and QualityVariables go on from.
        qzRenderSettings record = settings.record;
        record.ConfigureTargets(*video_);
        PushRenderSettings(lighting_->settings, record);
        video_->PushRenderTarget(target, 0);
        video_->PushDepthStencil(depth, 0);
        video_->BeginScene();
        RenderOnce();  // not timed: the first frame makes the shaders and the pooled buffers
        qzTimer timer;
        timer.Start();
        for (int32_t i = 0; i < kTimedFrames; ++i) {
            RenderOnce();
        }
        // The frames are only queued until something waits for them: read one pixel back.
        uint32_t pixel = 0;
        // Has to come before the timer is read, or the time would cover little more than queuing
        // the draws.
        video_->ReadRenderTarget(target, &pixel, sizeof(pixel));
        const float seconds = timer.Lap();
        video_->PopDepthStencil();
        video_->PopRenderTarget();
        video_->EndScene();
        PopRenderSettings(lighting_->settings);
        // A zero reading would divide by zero; it counts as a rate of 0 instead.
        rate = seconds > 0.0f ? static_cast<float>(kTimedFrames) / seconds : 0.0f;
    } else {
        ConsolePrintf(&g_Console, "The performance test cannot make a %d x %d target",
                      static_cast<int>(width), static_cast<int>(height));
    }
    // Released separately, since one buffer may have been acquired and the other not.
    if (depth != nullptr) {
        video_->ReleaseTempBuffer(depth);
    }
    if (target != nullptr) {
        video_->ReleaseTempBuffer(target);
    }
    return rate;
}

// Returns true when a result exists, whether from now or before, and false without a device or if
// the file cannot be written. In the second case the variables stay unchanged.
bool DetectGraphicsSettings(qzVideo* video) {
    if (FileExists(kPerfDataFile)) {
        return true;  // detected before: the first result stays
    }
    if (video == nullptr) {
        ConsolePrintf(&g_Console, "DETECTFIRSTRUN: there is no video device to measure with");
        return false;
    }
    ConsolePrintf(&g_Console, "Measuring the graphics speed to choose the quality settings...");
    qzPerfTest test(video);
    test.settings = qzPerfTest::BestSettings(*video, video->screenWidth, video->screenHeight);
    float rate = 0.0f;
    while (true) {
        rate = test.MeasureFPS();
        ConsolePrintf(&g_Console, "FPS = %.2f", static_cast<double>(rate));
        // The loop ends because LowerQuality runs out of steps; from the fullest settings that is
        // 31 measurements at most. The last settings are then used even if they are too slow.
        if (rate >= kGoodRate || !test.LowerQuality()) {
            break;
        }
    }
    qzPropertyList chosen = test.QualityVariables(rate);
    chosen.WriteConfig(kPerfDataFile);
    if (!FileExists(kPerfDataFile)) {
        ConsolePrintf(&g_Console, "DETECTFIRSTRUN: %ls could not be written", kPerfDataFile);
        return false;
    }
    // The values take effect before the variables are saved, so that "Config.cfg" holds them;
    // run from the command queue, the file's VAR lines would only follow this command.
    chosen.ForEach([](const qzSharedString& name, const qzVariable& variable) {
        g_Variables.Set(name, variable.Text());
    });
    g_Variables.WriteConfig(g_SavedConfigFileName);
    return true;
}

namespace {

QZ_CONSOLE_COMMAND(qzDetectFirstRunCommand, u"DETECTFIRSTRUN");

// The result can be dropped, as both failures have already been printed to the console.
void qzDetectFirstRunCommand::Execute(const qzSharedString&) {
    DetectGraphicsSettings(EngineVideo());
}

}  // namespace

void RegisterGraphicsDetection(qzEngine& engine) {
    // Static because the engine is given its address, which has to stay valid after this function
    // returns.
    static qzDetectFirstRunCommand detectFirstRun;
    engine.AddCommand(&detectFirstRun);
}
