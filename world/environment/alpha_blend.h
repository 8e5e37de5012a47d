// qzAlphaBlend: the shader variables with which alpha-blended lit materials find their own pixel
// in a screen-sized lighting texture.
//
// It declares, in the scene's variable set, "AlphaLighting" (a texture: the lighting the
// alpha-blended materials read; this class declares it and leaves it to whoever renders that
// texture), "AlphaLightMatrix" (the screen scale-bias of the current screen size, transposed)
// and "AlphaLightProjMatrix" (that scale-bias times the projection of the camera of the latest
// pass-0 render message), and keeps the two matrices current:
//
//     auto* alpha = new qzAlphaBlend(sceneVariables);   // while the scene is set up
//     manager->AddEntity(alpha);
//
// The scale-bias B of a W x H screen, as written in row order, maps clip x and y in [-1, 1] to
// texture coordinates in [0, 1] with y downwards, shifted by half a pixel:
//     0.5, 0, 0, 0,   0, -0.5, 0, 0,   0, 0, 1, 0,   0.5 + 0.5 / W, 0.5 + 0.5 / H, 0, 1.
// The matrices are held by the object and referred to (not copied) by the variables, so the
// object must outlive the set's use of them: the scene destroys it with its other entities.
//
// The screen size is that of the device it listens to, the current video device when it is made
// (model/mesh/mesh_services.h); without a device, or once the device is gone, the object only
// declares its variables. Main thread only; the device calls its listener on
// the main thread.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/matrix.h"
#include "scene/render_messages.h"
#include "video/video.h"

#include <cstdint>

class qzShaderVarSet;

// B for a screen of width x height pixels (see the header).
qzMatrix ScreenScaleBias(float width, float height);

class qzAlphaBlend : public qzEntity, public qzVideoListener {
    QZ_CLASS(qzAlphaBlend, qzEntity, QZ_ON(qzMessages::qzRender, OnRender))
public:
    // Declares the three variables in `worldVariables` (not owned), listens to the current
    // video device and sets "AlphaLightMatrix" at once.
    explicit qzAlphaBlend(qzShaderVarSet* worldVariables);
    ~qzAlphaBlend() override;

    void OnDeviceLost(qzVideo* video) override;
    // "AlphaLightMatrix" = the transpose of B for the device's current screen size.
    void OnDeviceReset(qzVideo* video) override;
    // Pass 0 only: "AlphaLightProjMatrix" = B x the projection of the message's camera.
    void OnRender(qzRender* message);

    int32_t AlphaLightingId() const { return alphaLightingId_; }
    const qzMatrix& LightMatrix() const { return lightMatrix_; }
    const qzMatrix& ProjectionMatrix() const { return projectionMatrix_; }

private:
    qzShaderVarSet* variables_ = nullptr;
    int32_t alphaLightingId_ = 0;
    int32_t alphaLightMatrixId_ = 0;
    qzMatrix lightMatrix_;
    int32_t alphaLightProjMatrixId_ = 0;
    qzMatrix projectionMatrix_;
};
