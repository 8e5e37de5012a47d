// The device's fixed-function side: the transforms, material and clip planes the programs set,
// and the generated programs handed to the layer before a draw.
#include "video/d3d9/d3d9_vertex_declaration.h"
#include "video/d3d9/d3d9_video.h"
#include "video/fixed_function_program.h"

#include <cstring>

namespace d3d = qz::platform::d3d;

// Holds the fixed-function state of the device and turns it into generated shaders before a draw.
// The setters store matrices and the material in fixedState_; PrepareFixedFunction completes it
// with render states, stage states, lights, the declaration and the viewport, then gives it to the
// generator. A side enters fixed mode by dropping its own shader first and raising its flag last,
// so the flag stands whatever dropping the shader did to it. stateSerial_ rises here when a flag
// turns on, not on repeated calls.
void qzD3D9Video::UseFixedVertexProgram() {
    if (currentVertexShader_) {
        SetCurrentVertexShader(nullptr);
    }
    if (!fixedVertex_) {
        ++stateSerial_;
    }
    fixedVertex_ = true;
}

void qzD3D9Video::UseFixedPixelProgram() {
    if (currentPixelShader_) {
        SetCurrentPixelShader(nullptr);
    }
    if (!fixedPixel_) {
        ++stateSerial_;
    }
    fixedPixel_ = true;
}

// An unknown type or a null matrix leaves both the state and the counter as they were.
// kTransformTexture0 + 2 lands in texture[2]; 16 floats are copied, so the caller's array may go
// afterwards.
void qzD3D9Video::SetTransform(uint32_t type, const float* matrix) {
    std::array<float, 16>* target = nullptr;
    if (type == d3d::kTransformWorld) {
        target = &fixedState_.world;
    } else if (type == d3d::kTransformView) {
        target = &fixedState_.view;
    } else if (type == d3d::kTransformProjection) {
        target = &fixedState_.projection;
    } else if (type >= d3d::kTransformTexture0 &&
               type < d3d::kTransformTexture0 + d3d::kFixedStages) {
        target = &fixedState_.texture[type - d3d::kTransformTexture0];
    }
    if (!target || !matrix) {
        return;
    }
    ++transformSets;
    std::memcpy(target->data(), matrix, 64);
}

void qzD3D9Video::SetMaterial(const d3d::Material& material) {
    ++materialSets;
    fixedState_.material = material;
}

// The plane goes straight to the device and is not kept in fixedState_; without a device the
// serial still rises.
void qzD3D9Video::SetClipPlane(uint32_t index, const float plane[4]) {
    ++stateSerial_;
    if (device_) {
        device_->SetClipPlane(index, plane);
    }
}

void qzD3D9Video::PrepareFixedFunction() {
    d3d::Pipeline* pipeline = Pipeline();
    if ((!fixedVertex_ && !fixedPixel_) || !pipeline || !device_) {
        return;
    }
    if (!fixedFunction_) {
        fixedFunction_ = std::make_unique<d3d::FixedFunction>();
    }
    // Static because fixedState_ keeps a pointer to it after this method returns.
    static std::array<uint32_t, 256> renderStates;
    for (uint32_t i = 0; i < renderStates.size(); ++i) {
        renderStates[i] = device_->GetRenderState(static_cast<d3d::RenderState>(i));
    }
    fixedState_.renderStates = &renderStates;
    fixedState_.stageStates = textureStageStates.data();
    fixedState_.stageTextures = stageTextures_;
    fixedState_.declaration = declaration_ ? declaration_->declaration.get() : nullptr;
    fixedState_.lights = FixedFunctionLights();
    fixedState_.enabledLights = 0;
    // Bit i stands for light i: valid types in lights 0 and 2 give 1 | 4 = 5. A type outside point
    // to directional leaves its bit clear.
    for (uint32_t i = 0; i < d3d::kFixedLights; ++i) {
        if (fixedState_.lights[i].type >= d3d::kLightPoint &&
            fixedState_.lights[i].type <= d3d::kLightDirectional) {
            fixedState_.enabledLights |= 1u << i;
        }
    }
    // Pre-transformed vertices are pixels of the target; the viewport places clip space.
    fixedState_.targetX = viewport.x0;
    fixedState_.targetY = viewport.y0;
    // An empty viewport counts as one pixel wide, so the size handed on is above zero.
    fixedState_.targetWidth = viewportWidth > 0 ? static_cast<float>(viewportWidth) : 1.0f;
    fixedState_.targetHeight = viewportHeight > 0 ? static_cast<float>(viewportHeight) : 1.0f;
    std::string errors;
    // A side with a program of its own keeps it; a side without one is fixed-function whenever
    // either side asked for the fixed pipeline.
    if (!currentVertexShader_) {
        pipeline->SetVertexShader(fixedFunction_->VertexShader(fixedState_, &errors));
    }
    if (!currentPixelShader_) {
        pipeline->SetPixelShader(fixedFunction_->PixelShader(fixedState_, &errors));
    }
    fixedFunction_->Upload(fixedState_);
}
