// The demo's first 3D picture: the demo car turning slowly on its ground tile under a fixed
// camera, both drawn as mesh entities through the mesh effect ("Shaders\Mesh\Mesh.QZS").
//
// The start-up screen owns one (it exists only with a video device, which the meshes make
// their buffers on), turns it in its update and draws it after clearing the screen and before
// its text. Meshes that the data folder lacks draw nothing (the factory logs them).
#pragma once

#include "model/mesh/advanced_mesh.h"
#include "video/shader_var_set.h"

#include <memory>

class qzVideo;

class qzDemoMeshView {
public:
    qzDemoMeshView();
    ~qzDemoMeshView();

    // Turns the car by the frame's share of its slow turn.
    void Turn(float frameTime);
    // Draws both meshes with the camera fitted to the video device's screen size.
    void Render(qzVideo* video);

private:
    qzShaderVarSet camera_;  // "ViewProjection"
    int32_t viewProjectionId_ = 0;
    qzMatrix viewProjection_ = kIdentityMatrix;
    std::unique_ptr<qzAdvancedMesh> car_;
    std::unique_ptr<qzAdvancedMesh> ground_;
    float angle_ = 0.0f;
};
