/*
 * Draws a sun flare whose strength follows an occlusion answer that arrives late. Render works in
 * two passes: the occlusion pass notes whether the sun lies in the view and draws a test model
 * under a query, and the sprite pass draws the flare at the current fade. The answer comes back
 * through OnQueryVisibility, and Update turns both flags into the fade. The steps share only the
 * per-player arrays, so a change in visibility shows once Update has run.
 */
#include "effects/world/lens_flare.h"

#include "app/engine.h"
#include "foundation/math/matrix.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh.h"
#include "model/mesh/mesh_services.h"
#include "scene/level.h"
#include "video/camera.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"
#include "video/video.h"
#include "world/environment/sky.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSunDistance = 10000.0f;
constexpr float kFrustumMargin = 10.0f;

class qzLensFlareFactory : public qzLensFlareMaker {
public:
    qzEntity* MakeLensFlare(qzLevelMLP* level) override { return new qzLensFlare(level); }
};

}  // namespace

// The point is rebuilt from the eye on each call, so the sun stays equally far however the camera
// moves. With the eye at (5, 0, 0), direction (0, 0, 1) and no rotation it is (5, 0, 10000). A
// direction that is not of unit length scales the distance.
qzVector3 LensFlareSunPoint(const qzVector3& eye, const qzVector3& direction, float rotation) {
    qzMatrix turn = kIdentityMatrix;
    MatrixRotateWorldAxis(turn, {0.0f, 1.0f, 0.0f}, rotation);
    return eye + turn.TransformVector(direction) * kSunDistance;
}

qzLensFlare::qzLensFlare(qzLevelMLP* level) : level_(level), query_(this) {
    qzVideo* video = CurrentVideoDevice();
    if (video != nullptr) {
        video->CreateOcclusionQuery(&query_);
        for (int32_t i = 0; i < kSprites; ++i) {
            textures_[i].reset(video->LoadTexture(FormatString(u"vlare%d.QZT", i)));
        }
    }
    testModel_ = std::make_unique<qzStaticMesh>(qzSharedString(u"Models\\LensflareTest.qzm"));
    if (level_ != nullptr && level_->sceneVariables != nullptr) {
        testModel_->SetParent(level_->sceneVariables);
    }
    occlusionPassId_ = HashResourceName(u"Occlusion_Test");
    scale_ = g_Variables.Get(u"LensflareScale").GetFloat(1.0f);
    if (!(scale_ > 0.0f)) {
        scale_ = 1.0f;  // a scale of 0 or less would size the sprites' screen without end
    }
}

qzLensFlare::~qzLensFlare() {
    if (query_.device != nullptr) {
        query_.device->ReleaseOcclusionQuery(&query_);
    }
}

void qzLensFlare::OnGameReset(int32_t*) {
    DestroyViaEntity();
}

// Query passes on the player it was begun for; an index outside the arrays is dropped.
void qzLensFlare::OnQueryVisibility(bool hidden, int32_t index) {
    if (index >= 0 && index < kPlayers) {
        occluded_[index] = hidden ? 1 : 0;
    }
}

void qzLensFlare::Update(float* frameTime) {
    const float dt = *frameTime;
    for (int32_t i = 0; i < kPlayers; ++i) {
        // Either flag alone starts the fall. A full rise takes 0.1 seconds and a full fall 0.2, so
        // a step of 0.02 seconds adds 0.2 or takes away 0.1.
        if (occluded_[i] != 0 || inFrustum_[i] == 0) {
            fade_[i] -= 5.0f * dt;
        } else {
            fade_[i] += 10.0f * dt;
        }
        fade_[i] = std::clamp(fade_[i], 0.0f, 1.0f);
    }
}

// Gives -1 without a level, for an unknown camera and for players past the 32 the arrays can hold;
// Render then leaves before indexing them.
int32_t qzLensFlare::PlayerIndex(const qzCamera* camera) const {
    if (level_ == nullptr) {
        return -1;
    }
    for (size_t i = 0; i < level_->players.size() && i < kPlayers; ++i) {
        if (level_->players[i].camera == camera) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

void qzLensFlare::Render(qzRender* message) {
    if (message->techniqueOverride != 0 || message->camera == nullptr) {
        return;
    }
    qzSky* sky = CurrentSky();
    qzVideo* video = CurrentVideoDevice();
    const int32_t index = PlayerIndex(message->camera);
    if (sky == nullptr || index == -1 || video == nullptr) {
        return;
    }
    const qzCamera& camera = *message->camera;
    const qzVector3 sun =
        LensFlareSunPoint(camera.GetPosition(), sky->FlareDirection(), sky->Rotation());
    if (message->pass == kOcclusionPass) {
        if (!query_.query) {
            return;  // no occlusion queries: the sun is never hidden
        }
        bool inside = true;
        for (const qzFrustumPlane& plane : camera.frustum.planes) {
            // A point up to 10 below a plane still counts as inside. The negated comparison also
            // puts a NaN result outside.
            if (!(plane.a * sun.x + plane.b * sun.y + plane.c * sun.z - plane.d >
                  -kFrustumMargin)) {
                inside = false;
            }
        }
        inFrustum_[index] = inside ? 1 : 0;
        // The player may change only while no answer is pending, or the answer would go to the
        // wrong one. The frustum flag above is updated even when the query has to wait.
        if (inside && query_.pending == 0) {
            query_.player = index;
            query_.Begin();
            qzMatrix at = kIdentityMatrix;
            at.PreTranslate(sun);
            testModel_->Render(at, kOcclusionPass, occlusionPassId_, nullptr);
            query_.End();
            ++queriesBegun_;
        }
        return;
    }
    if (message->pass != kSpritePass || !(fade_[index] > 0.0f)) {
        return;
    }
    qzSpriteRenderer* sprites = g_Engine.spriteRenderer;
    if (sprites == nullptr) {
        return;
    }
    spritesDrawn_ = 0;
    // A scale of 2 gives a virtual screen of 416 x 228, on which a sprite of unchanged size covers
    // twice the share each way.
    const float width = 832.0f / scale_;
    const float height = 456.0f / scale_;
    sprites->SetVirtualResolution(width, height);
    const qzPoint2 projected = camera.ProjectToViewport(sun);
    const qzFloatRect& view = video->viewport;
    const float x = projected.x / ((view.x1 - view.x0) / width);
    const float y = projected.y / ((view.y1 - view.y0) / height);
    const float cx = view.x0 + width / 2.0f;
    const float cy = view.y0 + height / 2.0f;
    // Half the way from the sun to the centre, in whole units. With the viewport at the origin,
    // scale 1 and the sun at (216, 128), the centre is (416, 228) and the step (100, 50), giving
    // points at x 216, 316, 416, 516 and 616.
    const float hx = std::trunc((cx - x) / 2.0f);
    const float hy = std::trunc((cy - y) / 2.0f);
    const qzPoint2 points[kSprites] = {
        {x, y},
        {x + hx, y + hy},
        {cx, cy},
        {cx + hx, cy + hy},
        {std::trunc(width) - std::trunc(x), std::trunc(height) - std::trunc(y)}};
    const qzColour colour{1.0f, 1.0f, 1.0f, std::sqrt(0.2f * fade_[index])};
    const bool onScreen = view.x0 <= x && x < view.x1 && view.y0 <= y && y < view.y1;
    const int32_t count = onScreen ? kSprites : 1;
    for (int32_t i = 0; i < count; ++i) {
        qzTexture* texture = textures_[i].get();
        const float w = texture != nullptr ? texture->GetWidth() : 0.0f;
        const float h = texture != nullptr ? texture->GetHeight() : 0.0f;
        const qzPoint2 at{points[i].x - view.x0, points[i].y - view.y0};
        sprites->DrawSpriteAligned(texture, {0.0f, 0.0f, w, h}, kAlignCentreX | kAlignCentreY, at,
                                   0, colour, SpriteShaderAddAlpha);
        ++spritesDrawn_;
    }
    // The renderer is shared, so the virtual size must not outlast this pass.
    sprites->ResetVirtualResolution();
}

void RegisterLensFlare() {
    static qzLensFlareFactory factory;
    SetLensFlareMaker(&factory);
}
