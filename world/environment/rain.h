// Rain: falling drops drawn as camera-facing quads in a box that follows the camera.
//
// `qzFastWeather` keeps a fixed store of 32,768 drops. The sky-loading mission object (mission/
// objects/load_sky.h) makes it, hands it the settings and initialises it with a texture and an
// effect, then adds it to the level's entity manager:
//
//     auto* rain = new qzFastWeather(level, level->sceneVariables);
//     rain->fallMagnitude = 1000; rain->density = 15000; rain->size[0] = 1; rain->size[1] = 40;
//     rain->wind = {300, 0, 0};
//     rain->Init(u"Rain.QZT", u"qzRain.QZS");
//     manager->AddEntity(rain);
//
// Each render message whose pass the effect draws in moves the drops down by the fall of the
// time gathered by the updates since the last draw (the wind shapes only the velocity handed to
// the effect), wraps them into the box round the camera (400 units across, from 500 below the
// camera to 100 above), tests them against the camera's frustum and writes the visible ones as
// four vertices each into a ring vertex buffer, drawn with one indexed draw over a static index
// buffer. The drops are first scattered over a box twice as high on the first draw.
//
// The drop count is the density, at most 32,768; the ring and the index buffer hold 16,384
// quads, so at most 16,384 drops are written per frame: the rest of the visible drops wait for a
// frame with fewer. Vertices: position, colour (four floats with hardware vertex shaders, else
// four bytes) and the corner (0 or 1 across, 0 or 1 up). The effect gets "View" (the camera's
// view with its rotation removed: drops face the camera), "World" (the identity) and "Tex0".
//
// Main thread only; the drop store is the object's, the handles it makes are its own.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/matrix.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "video/shader_var_set.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzDynamicBuffer;
class qzIndexBuffer;
class qzLevelMLP;
class qzShaderInstance;
class qzTexture;
class qzVertexFormat;

struct qzRainDrop {
    qzVector3 position;
    uint8_t visible = 0;
};

class qzFastWeather : public qzEntity {
    QZ_CLASS(qzFastWeather, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzRender, OnRender))
public:
    static constexpr int32_t kMaxDrops = 32768;
    static constexpr int32_t kMaxWrittenDrops = 16384;
    static constexpr int32_t kRingVertices = 65536;

    qzFastWeather(qzLevelMLP* owner, qzShaderVarSet* sceneVariables);
    ~qzFastWeather() override;

    // Makes the buffers, loads the texture and the effect and sets the drop count from the
    // density; before the first render.
    void Init(const qzSharedString& textureName, const qzSharedString& shaderName);
    void OnGameReset(int32_t* unused);
    void OnUpdate(float* frameTime);
    void OnRender(qzRender* message);

    // The drops' step for one draw: fall by `step`, wrap into the box round `camera`, test
    // against the six planes (a, b, c, d: inside when a x + b y + c z - d > 0). Returns the
    // number of visible drops.
    int32_t MoveAndTest(const qzVector3& camera, float step, const float planes[6][4]);
    // Scatters every drop over the first draw's box round `camera`.
    void Scatter(const qzVector3& camera);

    std::vector<qzRainDrop>& Drops() { return drops_; }
    int32_t DropCount() const { return dropCount_; }
    int32_t WrittenCount() const { return writtenCount_; }
    int32_t VisibleCount() const { return visibleCount_; }
    int32_t VertexStride() const { return stride_; }
    qzShaderInstance* Shader() const { return shader_.get(); }

    float fallMagnitude = 0.0f;
    float density = 0.0f;
    float size[2] = {0.0f, 0.0f};
    qzVector3 wind;
    qzVector3 velocity;

private:
    qzLevelMLP* owner_ = nullptr;
    qzShaderVarSet variables_;  // the rain's own; its parent is the scene's
    qzShaderVarSet* sceneVariables_ = nullptr;
    std::unique_ptr<qzVertexFormat> format_;
    std::unique_ptr<qzIndexBuffer> indices_;
    std::unique_ptr<qzDynamicBuffer> ring_;
    std::unique_ptr<qzTexture> texture_;
    std::unique_ptr<qzShaderInstance> shader_;
    std::vector<qzRainDrop> drops_;
    int32_t firstDrop_ = 0;
    int32_t dropCount_ = 0;
    int32_t writtenCount_ = 0;
    int32_t stride_ = 0;
    uint8_t placed_ = 0;
    int32_t visibleCount_ = 0;
    float step_ = 0.0f;
    float accumulatedTime_ = 0.0f;
    int32_t viewId_ = 0;
    int32_t worldId_ = 0;
    qzMatrix viewMatrix_;
};
