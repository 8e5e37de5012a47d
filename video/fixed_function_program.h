// Fixed-function programs: vertex and pixel programs described by small `.QZLS` XML files
// instead of HLSL. A vertex program sets the transforms, texture-coordinate generation,
// texture matrices and material from the instance's variables; a pixel program sets the
// texture-stage blending and binds the stage textures. The layer carries both out with GLSL
// generated from the current stage states.
#pragma once

#include "foundation/shared_string.h"
#include "video/shader_program.h"

// Null when the file gives no usable program (a pixel program must pass its validity check).
qzVertexProgram* CreateFixedVertexProgram(qzD3D9Video* video, const qzSharedString& path);
qzPixelProgram* CreateFixedPixelProgram(qzD3D9Video* video, const qzSharedString& path);

// Forgets the remembered transforms and material so the next application sets them all; the
// device calls it on every mode set.
void ResetFixedFunctionState();
