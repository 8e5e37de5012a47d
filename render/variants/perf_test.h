// qzPerfTest and graphics detection: how fast this machine draws the lighting renderer, and the
// quality settings chosen from it on the first run.
//
// DETECTFIRSTRUN (RegisterGraphicsDetection) builds the test scene once per installation: two
// meshes ("Models\PerfTest.QZM", "Models\PerfTest2.QZM") drawn through a `qzFastLighting` of
// their own into a temporary target of the window's size. Starting from the best settings the
// device allows, it measures frames per second, lowers the settings a step at a time until the
// scene runs at 35 frames per second or nothing is left to lower, and writes the chosen quality
// variables to "PerfData.log", sets them, and saves every variable to "Config.cfg":
//
//     qzPerfTest test(video);
//     test.settings = qzPerfTest::BestSettings(*video, width, height);
//     float fps = test.MeasureFPS();
//     while (fps < 35.0f && test.LowerQuality()) { fps = test.MeasureFPS(); }
//
// "PerfData.log" in the write folder marks the detection as done: DETECTFIRSTRUN then does
// nothing; deleting it measures again.
//
// Decisions:
// - The meshes carry no camera or light entries (the model files keep none), so the camera
//   keeps its defaults (at the origin, looking along -Z) and the scene has no dynamic lights;
//   the demo's meshes are built to stand in front of that camera.
// - There is no reflection renderer or socket server yet: the reflection pass and the listener
//   that the detection opens and closes on port 2345 are left out.
// - The test size is the video mode's (the window's client size, or the display mode's when
//   full screen).
// - The chosen values are set in the variable table directly rather than by running
//   "PerfData.log" through the command queue: queued, its lines would run only after the
//   detection had saved "Config.cfg" without them.
// - Every measurement line ("FPS = %.2f") is shown, so that the wait on a first run is seen.
//
// Main thread only, with the video device made.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/property_list.h"
#include "render/pipeline/render_settings.h"
#include "scene/render_messages.h"
#include "video/camera.h"
#include "video/shader_var_set.h"

#include <cstdint>
#include <memory>

class qzEngine;
class qzFastLighting;
class qzStaticMesh;
class qzVideo;

class qzPerfTest : public qzEntity {
    QZ_CLASS(qzPerfTest, qzEntity, QZ_ON(qzMessages::qzRender, OnRender))
public:
    // The settings block: the render record and the four settings of the perf test.
    struct Settings {
        qzRenderSettings record;
        uint8_t reflectionLevel = 0;
        uint8_t refFsaa = 0;
        uint8_t pixelDoubling = 0;
        int32_t textureQuality = 0;  // 0 best .. 3 lowest
    };

    explicit qzPerfTest(qzVideo* video);
    ~qzPerfTest() override;

    // The best settings the device allows, at a test size of width x height.
    static Settings BestSettings(const qzVideo& video, int32_t width, int32_t height);
    // Frames per second of the current settings: one frame not timed, then five timed.
    float MeasureFPS();
    // One step down; false when nothing is left to lower.
    bool LowerQuality();
    // The quality variables the settings stand for, in the order they are written.
    qzPropertyList QualityVariables(float lastRate) const;

    void OnRender(qzRender* message);
    void RenderOnce();

    Settings settings;
    qzFastLighting* Lighting() const { return lighting_.get(); }
    int32_t FramesDrawn() const { return framesDrawn_; }

private:
    qzVideo* video_;
    qzShaderVarSet variables_;
    std::unique_ptr<qzFastLighting> lighting_;
    std::unique_ptr<qzStaticMesh> meshes_[2];
    qzCamera camera_;
    int32_t viewId_ = 0, projId_ = 0, viewProjId_ = 0, camPosId_ = 0;
    int32_t framesDrawn_ = 0;
};

// The detection itself: nothing when "PerfData.log" exists; else measure, write and apply.
// False when it could not run (no video device, or a file that could not be written).
bool DetectGraphicsSettings(qzVideo* video);

// DETECTFIRSTRUN.
void RegisterGraphicsDetection(qzEngine& engine);
