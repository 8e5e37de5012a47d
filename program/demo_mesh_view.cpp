#include "program/demo_mesh_view.h"

#include "foundation/math/quaternion.h"
#include "video/camera.h"
#include "video/shader_var.h"
#include "video/video.h"

namespace {

// Gives the entity its own "Colour" below the camera's variables.
std::unique_ptr<qzAdvancedMesh> ColouredMesh(const char16_t* name, qzShaderVarSet* camera,
                                             const float (&colour)[4]) {
    auto mesh = std::make_unique<qzAdvancedMesh>(nullptr, name, u"");
    mesh->variables.SetParent(camera);
    mesh->variables.SetBytes(mesh->variables.Declare(u"Colour", kShaderVarVector4, false, true),
                             colour, sizeof colour);
    return mesh;
}

}  // namespace

qzDemoMeshView::qzDemoMeshView() {
    viewProjectionId_ = camera_.Declare(u"ViewProjection", kShaderVarMatrix, false, true);
    car_ = ColouredMesh(u"Meshes\\Car.QZM", &camera_, {0.75f, 0.12f, 0.1f, 1.0f});
    ground_ = ColouredMesh(u"Meshes\\Ground.QZM", &camera_, {0.22f, 0.3f, 0.2f, 1.0f});
    const qzMatrix origin = kIdentityMatrix;
    ground_->SetWorldMatrices(&origin, 1, {}, {});
    walk_ = std::make_unique<qzAnimation>(u"Characters\\Figure\\Walk.QZA", true);
    figure_ = std::make_unique<qzSoftMesh>(u"Characters\\Figure\\Body.QZM");
    figure_->SetParent(&camera_);
    skeleton_ = std::make_unique<qzSkeleton>(u"Characters\\Figure\\Body.QZSK", figure_.get());
    skeleton_->BindAnimation(walk_.get());
    skeleton_->PlayAnimation(walk_.get(), 0.0f, -1, 0.0f, 1.0f);
    Turn(0.0f);
}

qzDemoMeshView::~qzDemoMeshView() = default;

void qzDemoMeshView::Turn(float frameTime) {
    angle_ += 0.5f * frameTime;  // radians per second
    const qzMatrix placement =
        MatrixFromQuaternionPosition(QuaternionFromAxisAngle({0, 1, 0}, angle_), {0, 0, 0});
    car_->SetWorldMatrices(&placement, 1, {}, {});
    // The walk's forward motion is taken out as root motion: the figure walks on the spot.
    skeleton_->Update(frameTime);
    skeleton_->GetRootMotion();
}

void qzDemoMeshView::Render(qzVideo* video) {
    if (!video || video->screenWidth <= 0 || video->screenHeight <= 0) {
        return;
    }
    // Above and behind the car, looking down at it, so that it turns below the version line.
    const qzQuaternion tilt = QuaternionFromAxisAngle({1, 0, 0}, 0.27f);
    const qzMatrix view = BuildViewMatrix({0, 5.0f, 10.0f}, tilt, {1, 1, 1});
    const float aspect =
        static_cast<float>(video->screenWidth) / static_cast<float>(video->screenHeight);
    viewProjection_ = MatrixMultiply(view, MatrixPerspectiveFov(aspect, 0.9f, 0.1f, 200.0f));
    camera_.SetMatrix(viewProjectionId_, viewProjection_.m);
    // The effects' own technique in pass 0, as the scene asks a mesh entity to draw.
    qzRender message;
    message.pass = 0;
    message.passMask = RenderPassMask(0);
    SendMessageTo(ground_.get(), qzMessages::qzRender, &message);
    SendMessageTo(car_.get(), qzMessages::qzRender, &message);
    // Beside the car, seen from the side, walking towards the left of the screen.
    const qzMatrix figurePlace = MatrixFromQuaternionPosition(
        QuaternionFromAxisAngle({0, 1, 0}, -1.5707964f), {4.2f, 0.0f, 0.5f});
    skeleton_->Render(figurePlace, message.pass, message.techniqueOverride);
}
