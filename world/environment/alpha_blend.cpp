/*
 * Publishes two matrices that lead from clip or view space to texture coordinates on the screen.
 * The one that depends only on the screen size is rebuilt on a device reset, and the constructor
 * calls that handler itself to have a value at once. The one that depends on the camera is rebuilt
 * by each pass-0 render message that has a camera.
 */
#include "world/environment/alpha_blend.h"

#include "model/mesh/mesh_services.h"
#include "video/camera.h"
#include "video/shader_var_set.h"

qzMatrix ScreenScaleBias(float width, float height) {
    qzMatrix b;
    // On an 800 x 600 screen, clip (-1, 1) gives u = 0.5 / 800 and v = 0.5 / 600, the centre of
    // the top-left texel.
    MatrixSet(b, 0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f + 0.5f / width,
              0.5f + 0.5f / height, 0, 1);
    return b;
}

namespace {

qzMatrix CurrentScreenScaleBias(const qzVideo& video) {
    return ScreenScaleBias(static_cast<float>(video.screenWidth),
                           static_cast<float>(video.screenHeight));
}

}  // namespace

qzAlphaBlend::qzAlphaBlend(qzShaderVarSet* worldVariables) : variables_(worldVariables) {
    if (variables_ != nullptr) {
        alphaLightingId_ = variables_->Declare(u"AlphaLighting", kShaderVarObject, true, false);
        alphaLightMatrixId_ =
            variables_->Declare(u"AlphaLightMatrix", kShaderVarMatrix, true, false);
        alphaLightProjMatrixId_ =
            variables_->Declare(u"AlphaLightProjMatrix", kShaderVarMatrix, true, false);
    }
    if (qzVideo* video = CurrentVideoDevice()) {
        video->AddListener(this);
        OnDeviceReset(video);
    }
}

// The listener base leaves the device.
qzAlphaBlend::~qzAlphaBlend() = default;

void qzAlphaBlend::OnDeviceLost(qzVideo*) {}

void qzAlphaBlend::OnDeviceReset(qzVideo* video) {
    if (video == nullptr) {
        return;
    }
    lightMatrix_ = MatrixTranspose(CurrentScreenScaleBias(*video));
    if (variables_ != nullptr) {
        variables_->SetMatrix(alphaLightMatrixId_, lightMatrix_.m);
    }
}

void qzAlphaBlend::OnRender(qzRender* message) {
    // owner is the device being listened to; without it there is no screen size to build from.
    if (message->pass != 0 || message->camera == nullptr || owner == nullptr) {
        return;
    }
    // B x P: B applied after the projection.
    projectionMatrix_ = MatrixMultiply(message->camera->projection, CurrentScreenScaleBias(*owner));
    if (variables_ != nullptr) {
        variables_->SetMatrix(alphaLightProjMatrixId_, projectionMatrix_.m);
    }
}
