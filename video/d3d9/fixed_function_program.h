// The two fixed-function program kinds, read from `.QZLS` files (video/fixed_function_program.h).
//
// A vertex program sets the World, View and Projection transforms, the stage texture matrices
// and coordinate indices and the material from the instance's variables; the transforms and the
// material are sent only when the variable record or its stamp changed since the last
// fixed-function application anywhere (the remembered values are process-wide and forgotten by
// `ResetFixedFunctionState`). A pixel program sets the blending of its stages, binds their
// textures (none for a stage whose variable holds none) and disables the stages after its last one.
// The device carries both out with the layer's generated programs (platform/d3d/fixed_function.h).
//
// File format (XML, element and attribute names compared without regard to case):
//   vertex: <Root Lighting="n"> <Stage TexCoordSource="1.CamSpaceReflection" TexTransform="var"/>
//           <ClipPlane Data="var"/> <Fogging/> <Specular/>
//           <Light Type="Directional" Ambient= Diffuse= Specular= Dir= Position=/>
//           <Material Emissive= Ambient= Diffuse= Specular= Shininess=/>
//   pixel:  <Stage Texture="var" ColorOp= AlphaOp= ColorArg0..2= AlphaArg0..2= ResultArg=/>
// Lights, the three flags and the clip planes are kept but not applied.
//
// Values read from variables are bounded by the variable's size: a matrix shorter than 16
// floats or a colour shorter than 4 is not applied. Stages past the device's 8 are read but not
// applied by a vertex program; a pixel program with that many fails its validity check.
#pragma once

#include "platform/d3d/fixed_function.h"
#include "video/fixed_function_program.h"

#include <cstdint>
#include <vector>

class qzFixedVertexProgram : public qzVertexProgram {
public:
    struct LightRecord {
        uint32_t type = 0x7FFFFFFF;
        int32_t ambient = -1;
        int32_t diffuse = -1;
        int32_t specular = -1;
        int32_t direction = -1;
        int32_t position = -1;
    };
    struct Stage {
        uint32_t texCoordIndex = 0;
        int32_t matrix = -1;
    };

    qzFixedVertexProgram(qzD3D9Video* video, const qzSharedString& path);
    // Reads the text as the file's contents; false on malformed XML (what came before stays).
    bool Read(const char* text, size_t size);
    void Apply(qzShaderVarSet* set, qzConstantCache& cache) override;

    qzD3D9Video* video;
    std::vector<LightRecord> lights;
    bool lighting = false;
    bool fogging = false;
    bool specular = false;
    int32_t material[5] = {-1, -1, -1, -1, -1};  // emissive, ambient, diffuse, specular, shininess
    std::vector<Stage> stages;
    std::vector<int32_t> clipPlanes;
};

class qzFixedPixelProgram : public qzPixelProgram {
public:
    struct Stage {
        int32_t texture = -1;
        uint32_t resultArg = 1;
        uint32_t colourOp = 4;
        uint32_t colourArg[3] = {1, 2, 0};
        uint32_t alphaOp = 4;
        uint32_t alphaArg[3] = {1, 2, 0};
    };

    qzFixedPixelProgram(qzD3D9Video* video, const qzSharedString& path);
    bool Read(const char* text, size_t size);
    // Whether the device can blend this many stages with textures up to the last one.
    bool Valid(uint32_t maxBlendStages, uint32_t maxSimultaneousTextures) const;
    void Apply(qzShaderVarSet* set, qzConstantCache& cache) override;
    void Preload(qzShaderVarSet* set, qzConstantCache& cache) override;

    qzD3D9Video* video;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<Stage> stages;
};
