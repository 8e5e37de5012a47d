// The cube-map capture: a content tool that renders a mesh, seen from the origin, into the six
// faces of a cube texture, writes the faces as "CubeFace_0.TGA" to "CubeFace_5.TGA" (24-bit,
// +X, -X, +Y, -Y, +Z, -Z) in the write folder and ends the program.
//
//     VAR CUBESIZE 256
//     PUSHMLP qzCubeMapper Meshes\Sky.QZM
//
// `qzCubeMapper` does the whole job while it is made; PUSHMLP then pushes it and the engine's
// normal quit ends the main loop after the current frame, so every clean-up of a normal exit
// runs. The edge length is the variable "CUBESIZE" (128 when it is not set or set to nothing).
// The mesh gets the matrices "View" and "Proj" of each face's camera; its effects draw it with
// them in every render pass, with the identity as its placement. Only depth and stencil are
// cleared: what a mesh leaves uncovered keeps the texture's first content.
//
// Nothing is rendered, no file is written and the program goes on when the capture cannot
// start: without a video device (the dedicated server, or before the devices exist), without
// a mesh file name or with one that no search folder holds, with an edge length outside 1 to
// the device's largest texture, or when the cube texture or its depth-stencil cannot be made.
// Each case logs one line saying why, and `RegisterCubeMapperFactory`'s factory then hands
// PUSHMLP no process. A face that cannot be written is reported by name.
#pragma once

#include "foundation/mlp.h"
#include "foundation/shared_string.h"

#include <cstdint>
#include <memory>

class qzStaticMesh;
class qzTexture;
class qzVideo;

class qzCubeMapper : public qzMLP {
public:
    explicit qzCubeMapper(const qzSharedString& meshFile);
    ~qzCubeMapper() override;

    // Whether the faces were rendered and their files attempted (the engine is then stopping).
    bool Captured() const { return captured_; }
    int32_t Size() const { return size_; }

private:
    bool Prepare(qzVideo* video, const qzSharedString& meshFile);
    void RenderFace(qzVideo* video, int32_t face);

    // They go in reverse: the depth-stencil, the cube texture, then the mesh.
    std::unique_ptr<qzStaticMesh> mesh_;
    std::unique_ptr<qzTexture> cubeTexture_;
    std::unique_ptr<qzTexture> depthStencil_;
    int32_t viewId_ = 0;
    int32_t projId_ = 0;
    int32_t size_ = 128;
    bool captured_ = false;
};

// Adds PUSHMLP's "qzCubeMapper" factory (unblock flag set); later calls add nothing more.
void RegisterCubeMapperFactory();
