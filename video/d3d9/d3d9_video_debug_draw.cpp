// The device's debug draws from memory: positions with one colour or a colour each, drawn
// without a vertex buffer of their own, through the line shader ("qzLine.QZS").
//
// The line shader places positions by "ViewProj". Its parent is the variable set last given
// with a viewport; until one is, a set of the device's own holds the identity, so positions
// are clip space. Without the effect file the draws fall back to the layer's pass-through
// program, which also reads clip space, so a missing file costs the view and nothing else.
#include "foundation/math/matrix.h"
#include "foundation/math/vector3.h"
#include "foundation/property_list.h"
#include "video/d3d9/d3d9_video.h"
#include "video/shader.h"
#include "video/shader_instance.h"
#include "video/shader_var.h"
#include "video/shader_var_set.h"
#include "video/vertex_format.h"

#include <algorithm>
#include <vector>

namespace d3d = qz::platform::d3d;

namespace {

struct LineVertex {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(LineVertex) == 16);

const qzVertexElement kLineElements[] = {
    {0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
    {0, 12, kDeclColour, 0, kDeclUsageColour, 0},
};

}  // namespace

void qzD3D9Video::MakeLineDrawing() {
    if (!lineFormat_) {
        lineFormat_.reset(CreateVertexFormat(kLineElements, 2));
    }
    if (!lineView_) {
        lineView_ = std::make_unique<qzShaderVarSet>();
        lineView_->SetMatrix(lineView_->Declare(u"ViewProj", kShaderVarMatrix, false, true),
                             kIdentityMatrix.m);
    }
    if (!lineShader_) {
        lineShader_ = LoadShader(u"qzLine.QZS", qzPropertyList());
        lineShader_->SetParent(lineParent_ != nullptr ? lineParent_ : lineView_.get());
    }
}

void qzD3D9Video::FreeLineDrawing() {
    // The instance leaves the refresh list itself; its parent must outlive it.
    delete lineShader_;
    lineShader_ = nullptr;
    lineView_.reset();
    lineFormat_.reset();
    lineParent_ = nullptr;
}

void qzD3D9Video::SetLineViewVariables(qzShaderVarSet* variables) {
    lineParent_ = variables;
    if (lineShader_ && variables && lineShader_->Parent() != variables) {
        lineShader_->SetParent(variables);
    }
}

void qzD3D9Video::DrawFromMemory(const uint32_t* indices, int32_t indexCount,
                                 const qzVector3* positions, const qzColour* colours,
                                 const qzColour& colour, qzRange vertexRange, int32_t type) {
    const int32_t primitiveCount = PrimitiveCount(type, indices ? indexCount : vertexRange.count);
    d3d::Pipeline* pipeline = Pipeline();
    if (!pipeline || !positions || vertexRange.first < 0 || vertexRange.count <= 0 ||
        primitiveCount <= 0 || type > kPrimitiveTriangleFan) {
        return;
    }
    // An index past the vertices given would read memory nobody handed over.
    if (indices && std::any_of(indices, indices + indexCount, [&](uint32_t index) {
            return index >= static_cast<uint32_t>(vertexRange.count);
        })) {
        return;
    }
    std::vector<LineVertex> built(static_cast<size_t>(vertexRange.count));
    const uint32_t packed = PackColour(colour);
    for (int32_t k = 0; k < vertexRange.count; ++k) {
        const qzVector3& p = positions[vertexRange.first + k];
        built[static_cast<size_t>(k)] = {
            p.x, p.y, p.z, colours ? PackColour(colours[vertexRange.first + k]) : packed};
    }
    if (indices) {
        SetIndexBuffer(nullptr);
    }
    SetStreamSource(0, nullptr);
    MakeLineDrawing();
    SetVertexFormat(lineFormat_.get());
    const bool effect = lineShader_->Effect() != nullptr;
    int32_t fragments = 1;
    if (effect) {
        SetShader(lineShader_, 0, 0);
        fragments = lineShader_->BeginDraw(0, 0);
    } else {
        // The pass-through program: whatever programs the last draw left must not apply.
        SetCurrentVertexShader(nullptr);
        SetCurrentPixelShader(nullptr);
    }
    const auto layerType = static_cast<d3d::PrimitiveType>(type);
    for (int32_t i = 0; i < fragments; ++i) {
        vertices += static_cast<uint32_t>(vertexRange.count);
        primitives += static_cast<uint32_t>(primitiveCount);
        drawCalls += 1;
        if (effect) {
            lineShader_->ApplyFragment(0, i, 0);
            PrepareFixedFunction();
        }
        if (indices) {
            pipeline->DrawIndexedPrimitiveUP(layerType, 0, static_cast<uint32_t>(vertexRange.count),
                                             static_cast<uint32_t>(primitiveCount), indices,
                                             d3d::kFormatIndex32, built.data(), sizeof(LineVertex));
        } else {
            pipeline->DrawPrimitiveUP(layerType, static_cast<uint32_t>(primitiveCount),
                                      built.data(), sizeof(LineVertex));
        }
    }
}

void qzD3D9Video::DrawUserPrimitives(const qzVector3* positions, qzRange range,
                                     const qzColour& colour, int32_t type) {
    DrawFromMemory(nullptr, 0, positions, nullptr, colour, range, type);
}

void qzD3D9Video::DrawUserPrimitivesColours(const qzVector3* positions, const qzColour* colours,
                                            qzRange range, int32_t type) {
    if (colours) {
        DrawFromMemory(nullptr, 0, positions, colours, {}, range, type);
    }
}

void qzD3D9Video::DrawIndexedUserPrimitives(const uint32_t* indices, qzRange indexRange,
                                            const qzVector3* positions, qzRange vertexRange,
                                            const qzColour& colour, int32_t type) {
    if (indices && indexRange.count > 0) {
        DrawFromMemory(indices, indexRange.count, positions, nullptr, colour, vertexRange, type);
    }
}

void qzD3D9Video::DrawIndexedUserPrimitivesColours(const uint32_t* indices, qzRange indexRange,
                                                   const qzVector3* positions,
                                                   const qzColour* colours, qzRange vertexRange,
                                                   int32_t type) {
    if (indices && colours && indexRange.count > 0) {
        DrawFromMemory(indices, indexRange.count, positions, colours, {}, vertexRange, type);
    }
}
