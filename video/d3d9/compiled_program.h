// Programs compiled from HLSL for the device: a layer shader (platform/d3d/shader_program.h)
// and the constant list read once from its constant table.
//
// The constant list has one entry per top-level constant and, for an array, one more per
// element named with its index: an array `d` of three elements gives entries for d, d[0],
// d[1] and d[2], each with its own registers, so variables may feed the whole array or one
// element. Names are interned to variable ids when the program is built.
//
// Registers and samplers are shared by every program, so applying one never leaves a leftover:
// a constant whose variable is missing, switched off or empty reads zero, and such a sampler
// samples no texture. Applied without a set, a program only binds itself (its caller feeds it).
#pragma once

#include "platform/d3d/shader_program.h"
#include "video/shader_program.h"

#include <memory>
#include <vector>

// The constant list of a translated program, in table order.
std::vector<qzProgramConstant> ReadConstantTable(
    const std::vector<qz::platform::d3d::ShaderConstant>& table);

class qzCompiledVertexProgram : public qzVertexProgram {
public:
    qzCompiledVertexProgram(qzD3D9Video* video, const qzSharedString& path,
                            std::unique_ptr<qz::platform::d3d::Shader> shader);
    ~qzCompiledVertexProgram() override;

    void Apply(qzShaderVarSet* set, qzConstantCache& cache) override;
    void Describe(qzShaderVarSet* set) override;
    bool IncludesUnchanged() const override;

    qz::platform::d3d::Shader* Shader() const { return shader_.get(); }
    const std::vector<qzProgramConstant>& Constants() const { return constants_; }

private:
    qzD3D9Video* video_;
    std::unique_ptr<qz::platform::d3d::Shader> shader_;
    std::vector<qzProgramConstant> constants_;
};

class qzCompiledPixelProgram : public qzPixelProgram {
public:
    qzCompiledPixelProgram(qzD3D9Video* video, const qzSharedString& path,
                           std::unique_ptr<qz::platform::d3d::Shader> shader);
    ~qzCompiledPixelProgram() override;

    void Apply(qzShaderVarSet* set, qzConstantCache& cache) override;
    void Preload(qzShaderVarSet* set, qzConstantCache& cache) override;
    void Describe(qzShaderVarSet* set) override;
    bool IncludesUnchanged() const override;

    qz::platform::d3d::Shader* Shader() const { return shader_.get(); }
    const std::vector<qzProgramConstant>& Constants() const { return constants_; }

private:
    qzD3D9Video* video_;
    std::unique_ptr<qz::platform::d3d::Shader> shader_;
    std::vector<qzProgramConstant> constants_;
};
