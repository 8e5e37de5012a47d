/*
 * Chooses the reflection texture that materials read: the sky's own, or a cube map drawn live
 * around a car or camera. Render messages drive it. In a level with a sky, a quality below 3
 * publishes the sky's texture; from 3 up, pass 0 publishes the sky's texture while the cube's
 * faces are drawn, then publishes the cube, and later passes keep the cube published. Quality and
 * anti-aliasing arrive through variable listeners, and the face drawing borrows the settings stack
 * of the lighting entity.
 */
#include "world/environment/cube_reflection.h"

#include "app/engine_interfaces.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "model/mesh/mesh_services.h"
#include "render/pipeline/render_settings.h"
#include "render/variants/fast_lighting.h"
#include "scene/level.h"
#include "video/shader_var.h"
#include "video/shader_var_set.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"
#include "video/video.h"
#include "world/environment/environment_scene.h"
#include "world/environment/sky.h"

namespace {

// Not owned. While it is null, a level's reflections are centred on the viewing camera.
qzReflectionSubjects* g_Subjects = nullptr;

constexpr int32_t kFaceCount = 6;
constexpr int32_t kLastPass = 20;

struct FaceAxes {
    qzVector3 forward;
    qzVector3 up;
};
// Indexed by cube face. The two axes of a row are perpendicular unit vectors, which the cross
// product in CubeFaceOrientation needs to give a third unit axis.
constexpr FaceAxes kFaces[kFaceCount] = {
    {{1, 0, 0}, {0, 1, 0}}, {{-1, 0, 0}, {0, 1, 0}}, {{0, -1, 0}, {0, 0, -1}},
    {{0, 1, 0}, {0, 0, 1}}, {{0, 0, -1}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 0}},
};

// A variable's integer, or the default when it is not set or set without a value.
int32_t IntegerOr(const char16_t* name, int32_t fallback) {
    qzVariable& variable = g_Variables.Get(name);
    return variable.Text().Trim().IsEmpty() ? fallback : variable.GetInt(fallback);
}

// Compares camera pointers; -1 means the camera belongs to no player, so there is no subject to
// centre on.
int32_t PlayerIndexByCamera(const qzLevelMLP& level, const qzCamera* camera) {
    for (size_t i = 0; i < level.players.size(); ++i) {
        if (level.players[i].camera == camera) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

}  // namespace

void SetReflectionSubjects(qzReflectionSubjects* subjects) {
    g_Subjects = subjects;
}

// The face indexes the table unchecked and must be 0 to 5; RenderFaces skips other values before
// calling.
qzQuaternion CubeFaceOrientation(int32_t face) {
    const FaceAxes& axes = kFaces[face];
    // The rotation's columns are (up x forward, up, forward) of the face's row in the table; with
    // the camera looking down its own -Z this sees the cube texture's faces in order.
    const qzVector3 x = Vector3Cross(axes.up, axes.forward);
    const qzVector3& y = axes.up;
    const qzVector3& z = axes.forward;
    // For face 0, up (0, 1, 0) x forward (1, 0, 0) is (0, 0, -1), so the upper three rows are (0,
    // 0, 1), (0, 1, 0) and (-1, 0, 0).
    const qzMatrix rotation{x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, 0, 0, 0, 1};
    qzQuaternion orientation = QuaternionFromMatrix3(rotation);
    // The conversion takes its square roots approximately; the camera needs a unit rotation.
    return QuaternionNormalize(orientation);
}

qzReflection::qzReflection(qzLevelMLP* level, qzShaderVarSet* worldVariables)
    : level_(level), worldVariables_(worldVariables) {
    // Looked up once, so the lighting entity must already be in the manager to be found here.
    // While it is null, OnRender draws no faces and leaves the sky's texture published.
    if (level_ != nullptr && level_->entityManager != nullptr) {
        lighting = static_cast<qzFastLighting*>(
            level_->entityManager->FindEntityOfType(qzFastLighting::kTypeId));
    }
    // Without a device cube_ stays empty, and RenderFaces then draws nothing.
    if (qzVideo* video = CurrentVideoDevice()) {
        qzTextureDesc desc;
        desc.format = kTextureA8R8G8B8;
        desc.kind = kTextureKindCube;
        desc.usedWidth = desc.usedHeight = desc.width = desc.height = kCubeSize;
        desc.mipLevels = 1;
        desc.renderTarget = 1;
        cube_.reset(video->CreateTexture(desc, 0));
    }
    if (worldVariables_ != nullptr) {
        textureId_ =
            worldVariables_->Declare(u"RealtimeReflectionTex", kShaderVarObject, true, false);
        worldVariables_->SetPointer(textureId_, cube_.get());
    }
    reflectionTechnique_ = HashResourceName(u"Reflection");
    if (level_ != nullptr) {
        if (qzEnvironmentScene* scene = EnvironmentScene()) {
            scene->PublishMaterials(&queue_.materialTable);
        }
    }
    // The registry is given this object itself, so the destructor has to remove both listeners.
    g_Variables.AddListener(u"ReflectionQuality", this, qzSharedString());
    g_Variables.AddListener(u"RefFSAA", this, qzSharedString());
}

qzReflection::~qzReflection() {
    g_Variables.RemoveListener(u"ReflectionQuality", this);
    g_Variables.RemoveListener(u"RefFSAA", this);
    if (worldVariables_ != nullptr) {
        // The variable must not keep pointing at the cube once it is gone.
        qzShaderVar* record = nullptr;
        // The variable may hold the sky's texture instead, which is left alone. cube_ is released
        // only after this body, so the comparison is made while the cube still exists.
        if (worldVariables_->Find(textureId_, record) && record->Pointer() == cube_.get()) {
            worldVariables_->SetPointer(textureId_, nullptr);
        }
    }
}

bool qzReflection::OnChanged(const qzSharedString& name, const qzSharedString& text) {
    if (name.EqualsNoCase(u"ReflectionQuality")) {
        quality_ = text.ToInt();
    } else if (name.EqualsNoCase(u"RefFSAA")) {
        antiAliasing_ = text.ToInt();
    }
    return true;
}

void qzReflection::OnRender(qzRender* message) {
    // Drawing the faces uses camera_; answering a message for that camera would start another
    // round of faces from inside the first.
    if (message->camera == nullptr || message->camera == &camera_) {
        return;
    }
    qzSky* sky = CurrentSky();
    qzVector3 centre{0.0f, 0.0f, 0.0f};
    int32_t context = 0;
    if (level_ != nullptr) {
        qzEntity* subject = nullptr;
        const int32_t player = PlayerIndexByCamera(*level_, message->camera);
        if (player != -1 && level_->entityManager != nullptr) {
            subject = level_->entityManager->GetEntity(
                level_->players[static_cast<size_t>(player)].entityId);
        }
        if (sky == nullptr) {
            // A texture of a sky that is gone must not stay published.
            qzShaderVar* record = nullptr;
            if (worldVariables_ != nullptr && worldVariables_->Find(textureId_, record) &&
                record->Pointer() != cube_.get()) {
                worldVariables_->SetPointer(textureId_, nullptr);
            }
            return;
        }
        if (quality_ < 3) {
            if (worldVariables_ != nullptr) {
                worldVariables_->SetPointer(textureId_, sky->ReflectionTexture());
            }
            return;
        }
        qzVector3 carCentre;
        // The subject is the entity of the player whose camera is drawing. If its centre is known,
        // the cube is drawn from there and its entity id becomes the context of the face passes;
        // otherwise the camera's position is used and the context stays 0.
        if (subject != nullptr && g_Subjects != nullptr &&
            g_Subjects->CarCentre(subject, carCentre)) {
            context = subject->GetEntityId();
            centre = carCentre;
        } else {
            centre = message->camera->GetPosition();
        }
    }
    // The faces are redrawn only on pass 0 without a technique override; other messages just
    // publish the cube as last drawn.
    if (message->pass == 0 && message->techniqueOverride == 0) {
        // Takes the cube out of the variable first, because materials drawn into its faces would
        // otherwise read the texture being written. The sky can be null here only when there is no
        // level.
        if (worldVariables_ != nullptr) {
            worldVariables_->SetPointer(textureId_,
                                        sky != nullptr ? sky->ReflectionTexture() : nullptr);
        }
        if (lighting == nullptr) {
            return;
        }
        RenderFaces(*message, centre, context);
    }
    if (worldVariables_ != nullptr) {
        worldVariables_->SetPointer(textureId_, cube_.get());
    }
}

void qzReflection::RenderFaces(const qzRender& message, const qzVector3& centre, int32_t context) {
    qzVideo* video = CurrentVideoDevice();
    lastCentre_ = centre;
    lastContext_ = context;
    const int32_t size = kCubeSize;
    // Needs a non-null lighting, which OnRender has checked. The pop at the end must match this
    // push, so nothing in between may return early.
    qzRenderSettings& top = PushRenderSettings(lighting->settings, qzRenderSettings());
    top.width = size;
    top.height = size;
    top.targetFormats = {qzRenderSettings::kFormatColour, qzRenderSettings::kFormatColour};
    // Needs both no anti-aliasing and a device with at least two targets: antiAliasing_ of 2 gives
    // 0 even where four are available.
    top.multipleTargets =
        antiAliasing_ == 0 && video != nullptr && video->maxRenderTargets >= 2 ? 1 : 0;
    top.antiAliasing = antiAliasing_;
    top.secondLayer = 0;
    top.viewport.x1 = top.viewport.x0 + static_cast<float>(size);
    top.viewport.y1 = top.viewport.y0 + static_cast<float>(size);
    lastMultipleTargets_ = top.multipleTargets;
    lastRecordAntiAliasing_ = top.antiAliasing;

    const int32_t first = IntegerOr(u"RefFaceMin", 0);
    // The upper bound is exclusive: 0 and 6 draw faces 0 to 5, while 2 and 3 draw face 2 alone.
    const int32_t last = IntegerOr(u"RefFaceMax", kFaceCount);
    qzEnvironmentScene* scene = level_ != nullptr ? EnvironmentScene() : nullptr;
    auto* faces = cube_ ? static_cast<qzCubeTextureBase*>(cube_.get()) : nullptr;
    qzTexture* depth = nullptr;
    // One depth buffer serves all the faces and is given back after the loop; an empty range does
    // not acquire one.
    if (video != nullptr && faces != nullptr && first < last) {
        depth = video->AcquireTempDepthStencil({size, size}, kTextureD24S8, true, 0, 0);
    }
    for (int32_t face = first; face < last; ++face) {
        if (face < 0 || face >= kFaceCount) {
            continue;  // a range past the cube's faces draws only the faces it holds
        }
        // 90 degrees on a square viewport, so that six views meet at their edges and cover every
        // direction.
        camera_.SetFov(3.1415927f * 0.5f);
        camera_.SetViewport(0, 0, size, size);
        camera_.SetNearPlane(1.0f);
        camera_.SetFarPlane(message.camera->farPlane);
        camera_.SetPosition(centre);
        camera_.orientation = CubeFaceOrientation(face);
        camera_.Update();
        if (scene != nullptr) {
            // Uses the camera as just updated for this face, so it must follow Update(). It comes
            // before the device check, so visible items are collected even when nothing can be
            // drawn.
            scene->CollectVisibleInRegion(&camera_, 1, 31, 0, &queue_);
        }
        if (video == nullptr || faces == nullptr) {
            continue;
        }
        PushColorTarget(*video, faces->GetFace(static_cast<uint32_t>(face)));
        if (depth != nullptr) {
            video->PushDepthStencil(depth, 0);
            // The buffer still holds the previous face's depth, which would hide parts of this
            // one.
            video->Clear(kClearDepth | kClearStencil, {}, 1.0f, 0);
        }
        for (int32_t pass = 1; pass <= kLastPass; ++pass) {
            qzRender render;
            render.camera = &camera_;
            render.pass = pass;
            render.passMask = RenderPassMask(pass);
            render.context = context;
            // Without an environment scene the pass goes as a message to sceneEntity, if one is
            // set.
            if (scene != nullptr) {
                scene->RenderScene(render, queue_);
            } else if (sceneEntity != nullptr) {
                SendMessageTo(sceneEntity, qzMessages::qzRender, &render);
            }
        }
        // Pops run in the reverse order of the pushes: depth first, then the colour target.
        if (depth != nullptr) {
            video->PopDepthStencil();
        }
        PopColorTarget(*video);
        ++facesDrawn_;
    }
    if (depth != nullptr) {
        video->ReleaseTempBuffer(depth);
    }
    PopRenderSettings(lighting->settings);
}
