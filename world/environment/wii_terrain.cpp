/*
 * Makes a small field of random heights and bakes it into textures from an orthographic camera
 * placed over the viewer. The constructor fills the height table and makes the targets. A message
 * for the bake pass makes Bake render the scene into them with the field technique, and a message
 * with that technique makes OnRender draw the field's triangles. The first target is then shown as
 * a sprite. The height table is shared by the whole program, not held by each terrain.
 */
#include "world/environment/wii_terrain.h"

#include "app/engine.h"
#include "app/engine_interfaces.h"
#include "foundation/math/matrix.h"
#include "foundation/math/matrix3.h"
#include "model/mesh/mesh_services.h"
#include "platform/text/random.h"
#include "scene/level.h"
#include "video/camera.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"
#include "video/vertex_format.h"
#include "video/video.h"
#include "world/environment/environment_scene.h"

#include <cmath>

namespace {

// One table for all terrains: making another terrain rolls new heights for those that already
// exist.
qzWiiTerrainHeights g_Heights{};

}  // namespace

const qzWiiTerrainHeights& WiiTerrainHeights() {
    return g_Heights;
}

// Keeps only the level part of the camera's heading, so pitch and roll do not tilt the bake. For
// the identity orientation the heading is (0, 0, 1), n is (-1, 0, 0), and the rows of the turn are
// (-1, 0, 0), (0, 0, 1) and (0, 1, 0).
qzQuaternion WiiTerrainBakeOrientation(const qzQuaternion& orientation) {
    const qzVector3 up{0.0f, 1.0f, 0.0f};
    const qzMatrix3 rotation = Matrix3FromQuaternion(QuaternionConjugate(orientation));
    // The third column, level, is the heading.
    qzVector3 heading{rotation.m[2], 0.0f, rotation.m[10]};
    Vector3Normalize(heading);
    qzVector3 n = Vector3Cross(heading, up);
    Vector3Normalize(n);
    // As the heading is level and of unit length, this gives the heading back, square to both n
    // and up.
    const qzVector3 side = Vector3Cross(up, n);
    // The transpose of the rotation whose columns are (n, up x n, up): its rows are those.
    const qzMatrix turn{n.x,  n.y,  n.z,  0.0f, side.x, side.y, side.z, 0.0f,
                        up.x, up.y, up.z, 0.0f, 0.0f,   0.0f,   0.0f,   1.0f};
    qzQuaternion result = QuaternionFromMatrix3(turn);
    return QuaternionNormalize(result);
}

qzWiiTerrain::qzWiiTerrain(qzLevelMLP* level) : level_(level) {
    for (auto& row : g_Heights) {
        for (uint8_t& height : row) {
            // The remainder is 0 to 255, the full range of a byte.
            height = static_cast<uint8_t>(qz::platform::Rand() % 256);
        }
    }
    // The heights are filled before this test, so they can be read without a device; the targets
    // then stay null and Bake returns early.
    qzVideo* video = CurrentVideoDevice();
    if (video == nullptr) {
        return;
    }
    qzTextureDesc desc;
    desc.format = kTextureA8R8G8B8;
    desc.usedWidth = desc.usedHeight = desc.width = desc.height = kTargetSize;
    desc.mipLevels = 1;
    desc.renderTarget = 1;
    for (auto& target : targets_) {
        target.reset(video->CreateTexture(desc, 0));
    }
    const qzVertexElement elements[3] = {
        {0, 0, 5, 0, 0, 0}, {1, 0, 4, 0, 10, 0}, {2, 0, 5, 0, 5, 0}};
    format_.reset(video->CreateVertexFormat(elements, 3));
    if (qzEnvironmentScene* scene = EnvironmentScene()) {
        scene->PublishMaterials(&queue_.materialTable);
    }
}

qzWiiTerrain::~qzWiiTerrain() = default;

void qzWiiTerrain::OnRender(qzRender* message) {
    // The nested render that Bake starts has pass 0 and the field technique, so it lands here and
    // not in Bake again.
    if (message->pass == 0 && message->techniqueOverride == kFieldTechnique) {
        DrawField();
    } else if (message->pass == kBakePass) {
        Bake(*message);
    }
}

void qzWiiTerrain::DrawField() {
    qzVideo* video = CurrentVideoDevice();
    fieldTriangles_ = 0;
    if (video == nullptr) {
        return;
    }
    // The sequence restarts from 0 at each draw, so a cell keeps its colour from frame to frame.
    // The product wraps at 32 bits and is scaled to 0 to 1; the first value is 1013904223 /
    // 4294967296, about 0.236.
    uint32_t state = 0;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state) / 4294967296.0f;
    };
    // Rows run along x and columns along z, and the stored byte is the height in world units,
    // without scaling.
    auto corner = [](int32_t row, int32_t column) {
        return qzVector3{
            static_cast<float>(row) * kCellSize - kOffset,
            static_cast<float>(g_Heights[static_cast<size_t>(row)][static_cast<size_t>(column)]),
            static_cast<float>(column) * kCellSize - kOffset};
    };
    // Each cell joins row r - 1 to r and column i to i + 1, so the indices stay within 0 to 7. The
    // 7 x 7 cells give 98 triangles, two to a cell, sharing the edge from f to g.
    for (int32_t r = 1; r < 8; ++r) {
        for (int32_t i = 0; i < 7; ++i) {
            const float red = next();
            const float green = next();
            const float blue = next();
            const qzColour colour{red, green, blue, 1.0f};
            const qzVector3 e = corner(r - 1, i);
            const qzVector3 f = corner(r, i);
            const qzVector3 g = corner(r - 1, i + 1);
            const qzVector3 h = corner(r, i + 1);
            video->DrawTriangle(e, f, g, colour);
            video->DrawTriangle(f, g, h, colour);
            fieldTriangles_ += 2;
        }
    }
}

void qzWiiTerrain::Bake(const qzRender& message) {
    qzVideo* video = CurrentVideoDevice();
    if (video == nullptr || message.camera == nullptr || !targets_[0]) {
        return;
    }
    // Target 0 is pushed, so that whatever was current comes back after the bake.
    video->PushRenderTarget(targets_[0].get(), 0);
    video->SetRenderTarget(targets_[1].get(), 1);
    video->SetRenderTarget(targets_[2].get(), 2);
    qzCamera camera;
    camera.SetOrthographic(true);
    camera.orthoWidth = 1000.0f;
    camera.orthoHeight = 1000.0f;
    camera.SetAspectRatio(1.0f);
    camera.SetNearPlane(1.0f);
    camera.SetFarPlane(1000.0f);
    const qzVector3 eye = message.camera->GetPosition();
    // Follows the viewer in x and z only. With corners at heights of 0 to 255, the field lies 257
    // to 512 units below the eye, well inside the near and far planes.
    camera.SetPosition({eye.x, 512.0f, eye.z});
    camera.orientation = WiiTerrainBakeOrientation(message.camera->orientation);
    camera.Update();
    // Cleared once the targets are bound; texels that nothing covers stay magenta.
    video->Clear(kClearColour | kClearDepth | kClearStencil, {1.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
    if (qzEnvironmentScene* scene = EnvironmentScene()) {
        scene->CollectVisibleInRegion(&camera, 0, 1, 0, &queue_);
        qzRender render;
        render.camera = &camera;
        render.pass = 0;
        render.passMask = 1;
        render.techniqueOverride = kFieldTechnique;
        scene->RenderScene(render, queue_);
    }
    // Slots 1 and 2 were set and not pushed, so the pop does not undo them; left bound, later
    // draws would still write to them.
    video->SetRenderTarget(nullptr, 2);
    video->SetRenderTarget(nullptr, 1);
    video->PopRenderTarget();
    ++bakes_;
    // Drawn after the pop, so that target 0 is no longer being rendered to when the sprite reads
    // it.
    if (qzSpriteRenderer* sprites = g_Engine.spriteRenderer) {
        const float width = targets_[0]->GetWidth();
        const float height = targets_[0]->GetHeight();
        sprites->DrawSprite(targets_[0].get(), {0.0f, 0.0f, width, height},
                            {0.0f, 0.0f, width, height}, {1.0f, 1.0f, 1.0f, 1.0f}, nullptr);
    }
}
