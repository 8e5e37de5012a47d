// The demo's first 3D picture: the demo car turning slowly on its ground tile under a fixed
// camera, both drawn as mesh entities through the mesh effect ("Shaders\Mesh\Mesh.QZS"), and
// the demo figure walking on the spot beside it, a skinned mesh drawn by its skeleton through
// the skinning effect ("Shaders\Skin\Skin.QZS").
//
// The start-up screen owns one (it exists only with a video device, which the meshes make
// their buffers on), turns it in its update and draws it after clearing the screen and before
// its text. Meshes that the data folder lacks draw nothing (the factory logs them).
#pragma once

#include "model/animation/animation.h"
#include "model/animation/skeleton.h"
#include "model/mesh/advanced_mesh.h"
#include "model/mesh/soft_mesh.h"
#include "video/shader_var_set.h"

#include <memory>

class qzVideo;

class qzDemoMeshView {
public:
    qzDemoMeshView();
    ~qzDemoMeshView();

    // Turns the car by the frame's share of its slow turn and moves the figure's walk on.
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
    // The figure: its body goes after the skeleton that draws it, the walk after both.
    std::unique_ptr<qzAnimation> walk_;
    std::unique_ptr<qzSoftMesh> figure_;
    std::unique_ptr<qzSkeleton> skeleton_;
};
