#include "render/capture/cube_mapper.h"

#include "app/core_commands.h"
#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/math/matrix.h"
#include "foundation/math/quaternion.h"
#include "foundation/property_list.h"
#include "foundation/resource_factory.h"
#include "model/mesh/mesh.h"
#include "model/mesh/mesh_services.h"
#include "video/camera.h"
#include "video/shader_var.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"
#include "video/video.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int32_t kFaceCount = 6;
constexpr int32_t kRenderPasses = 32;

// Where each face looks and which way is up in it, in the cube texture's face order.
struct FaceAxes {
    qzVector3 forward;
    qzVector3 up;
};
constexpr FaceAxes kFaceAxes[kFaceCount] = {
    {{-1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}}, {{0, -1, 0}, {0, 0, 1}},
    {{0, 1, 0}, {0, 0, -1}}, {{0, 0, 1}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}},
};

// The camera's orientation for a face: the rotation with the face's axes as its columns (X the
// cross product up x forward), turned half a turn about the world's Y axis.
qzQuaternion FaceOrientation(const FaceAxes& axes) {
    const qzVector3 x = Vector3Cross(axes.up, axes.forward);
    const qzVector3& y = axes.up;
    const qzVector3& z = axes.forward;
    qzMatrix rotation{x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, 0, 0, 0, 1};
    MatrixRotateWorldAxis(rotation, {0, 1, 0}, -kPi);
    // The conversion takes its square roots approximately; the camera needs a unit rotation.
    qzQuaternion orientation = QuaternionFromMatrix3(rotation);
    return QuaternionNormalize(orientation);
}

}  // namespace

qzCubeMapper::qzCubeMapper(const qzSharedString& meshFile) {
    // "VAR CUBESIZE" without a value counts as not set.
    qzVariable& sizeVariable = g_Variables.Get(u"CUBESIZE");
    size_ = sizeVariable.Text().Trim().IsEmpty() ? 128 : sizeVariable.GetInt(128);
    qzVideo* video = CurrentVideoDevice();
    if (!Prepare(video, meshFile)) {
        return;
    }
    for (int32_t face = 0; face < kFaceCount; ++face) {
        RenderFace(video, face);
    }
    auto* cube = static_cast<qzCubeTextureBase*>(cubeTexture_.get());
    int32_t saved = 0;
    for (int32_t face = 0; face < kFaceCount; ++face) {
        const qzSharedString name = FormatString(u"CubeFace_%d.TGA", face);
        qzTexture* view = cube->GetFace(static_cast<uint32_t>(face));
        if (view && view->SaveToFile(name)) {
            ++saved;
        } else {
            ConsolePrintf(&g_Console, "^1qzCubeMapper: %ls was not saved", name.CStr());
        }
    }
    ConsolePrintf(&g_Console, "qzCubeMapper: %d of 6 cube faces of %ls saved (%d x %d)",
                  static_cast<int>(saved), meshFile.CStr(), static_cast<int>(size_),
                  static_cast<int>(size_));
    captured_ = true;
    // The engine's own quit: the loop ends after this frame and the clean-up of a normal exit
    // runs, so queued files and logs are finished.
    g_Engine.Stop();
}

qzCubeMapper::~qzCubeMapper() = default;

bool qzCubeMapper::Prepare(qzVideo* video, const qzSharedString& meshFile) {
    if (!video) {
        ConsolePrintf(&g_Console, "^1qzCubeMapper: there is no video device to render with");
        return false;
    }
    if (meshFile.Trim().IsEmpty()) {
        ConsolePrintf(&g_Console, "^1qzCubeMapper: no mesh file named (PUSHMLP qzCubeMapper mesh)");
        return false;
    }
    // A missing mesh would render as nothing: six empty faces are no use to anybody.
    qzSharedString path;
    if (!g_MeshFactory.FindFile(path, meshFile, false)) {
        ConsolePrintf(&g_Console, "^1qzCubeMapper: the mesh %ls is not found", meshFile.CStr());
        return false;
    }
    const int32_t largest = video->maxTextureWidth > 0 ? video->maxTextureWidth : 16384;
    if (size_ < 1 || size_ > largest) {
        ConsolePrintf(&g_Console, "^1qzCubeMapper: CUBESIZE %d is not an edge length from 1 to %d",
                      static_cast<int>(size_), static_cast<int>(largest));
        return false;
    }
    const uint32_t edge = static_cast<uint32_t>(size_);
    qzTextureDesc desc;
    desc.format = kTextureR8G8B8;
    desc.kind = kTextureKindCube;
    desc.usedWidth = desc.usedHeight = desc.width = desc.height = edge;
    desc.mipLevels = 1;
    desc.renderTarget = 1;
    cubeTexture_.reset(video->CreateTexture(desc, 0));
    depthStencil_.reset(
        video->CreateDepthStencil({size_, size_}, kTextureD24S8, true, nullptr, 0, 0));
    if (!cubeTexture_ || cubeTexture_->GetKind() != kTextureKindCube || !depthStencil_) {
        ConsolePrintf(&g_Console, "^1qzCubeMapper: the %d x %d cube texture cannot be made",
                      static_cast<int>(size_), static_cast<int>(size_));
        return false;
    }
    mesh_ = std::make_unique<qzStaticMesh>(meshFile);
    viewId_ = mesh_->Declare(u"View", kShaderVarMatrix, false, true);
    projId_ = mesh_->Declare(u"Proj", kShaderVarMatrix, false, true);
    return true;
}

void qzCubeMapper::RenderFace(qzVideo* video, int32_t face) {
    qzCamera camera;
    camera.SetFov(kPi / 2);
    camera.SetViewport(0, 0, size_, size_);
    camera.SetNearPlane(1.0f);
    camera.SetFarPlane(1e18f);
    camera.orientation = FaceOrientation(kFaceAxes[face]);
    camera.Update();
    mesh_->SetMatrix(viewId_, camera.view.m);
    mesh_->SetMatrix(projId_, camera.projection.m);

    video->BeginScene();
    auto* cube = static_cast<qzCubeTextureBase*>(cubeTexture_.get());
    video->PushRenderTarget(cube->GetFace(static_cast<uint32_t>(face)), 0);
    video->PushDepthStencil(depthStencil_.get(), 0);
    video->Clear(kClearDepth | kClearStencil, {}, 1.0f, 0);
    for (int32_t pass = 0; pass < kRenderPasses; ++pass) {
        mesh_->Render(kIdentityMatrix, pass, 0, nullptr);
    }
    video->PopRenderTarget();
    video->PopDepthStencil();
    video->EndScene();
}

namespace {

class qzCubeMapperFactory : public qzMLPFactory {
public:
    qzCubeMapperFactory() : qzMLPFactory(u"qzCubeMapper", true) {}

    // A capture that could not start has said why; PUSHMLP then has nothing to push.
    qzMLP* Create(const qzSharedString& arguments) override {
        auto mapper = std::make_unique<qzCubeMapper>(arguments);
        return mapper->Captured() ? mapper.release() : nullptr;
    }
};

}  // namespace

void RegisterCubeMapperFactory() {
    static qzCubeMapperFactory factory;
    RemoveMLPFactory(&factory);
    AddMLPFactory(&factory);
}
