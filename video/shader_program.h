// Vertex and pixel programs: what one fragment of an effect draws with.
//
// The effect reader asks the program compiler for the program of a "VShader" or "PShader"
// attribute (`CompileVertexProgram`, `CompilePixelProgram`) with its define list. Programs are
// shared: each kind has one global list, and a request for a path already built with an equal
// define list (names and values compared without regard to case, in order) returns that
// program with one more use. The fragments holding a program drop their uses with
// `ReleaseVertexProgram` / `ReleasePixelProgram`; the last one destroys it. Uses held by
// effects kept after their last instance went (video/shader.h) are counted apart: a program
// only such effects hold is not shared out again, since its file may have changed since it was
// built; only the kept effect, once it has checked its files, takes it back.
//
// Applying a program binds it and feeds its constants and textures from a shader variable set
// (video/shader_var_set.h) through a per-instance constant cache: one entry per constant, null
// until looked up, `kMissingShaderVar` once the variable is known to be missing, else the
// record found, so a draw does no name or id lookup.
//
// A path ending "QZLS" names a fixed-function program (video/fixed_function_program.h); any
// other path is HLSL, translated for the layer (platform/d3d/hlsl_translator.h).
//
// Main (render) thread only.
#pragma once

#include "foundation/array.h"
#include "foundation/shared_string.h"
#include "video/shader_define.h"

#include <cstdint>
#include <vector>

class qzShaderVar;
class qzShaderVarSet;
class qzD3D9Video;
struct qzProgramSource;

using qzConstantCache = qzArray<qzShaderVar*>;
// The cache's marker for a variable that is not in the set.
inline qzShaderVar* const kMissingShaderVar = reinterpret_cast<qzShaderVar*>(uintptr_t{1});

// One constant of a compiled program: the variable's id, its registers and its parameter type
// (1 bool, 2 int, 3 float, 10 to 14 samplers; 11 to 14 bind a texture).
struct qzProgramConstant {
    int32_t id = -1;
    int32_t registerIndex = 0;
    int32_t registerCount = 0;
    int32_t type = 0;
    bool element = false;  // one element of an array that is listed whole before it
};

class qzVertexProgram {
public:
    virtual ~qzVertexProgram() = default;
    virtual void Apply(qzShaderVarSet* set, qzConstantCache& cache) = 0;
    virtual void Describe(qzShaderVarSet* set) {}

    // False when a file the translation included no longer reads as it did.
    virtual bool IncludesUnchanged() const { return true; }

    qzSharedString name;  // the resolved path of the source
    std::vector<qzShaderDefine> defines;
    int32_t useCount = 0;
    int32_t keptUses = 0;  // of `useCount`, those held by kept effects
};

class qzPixelProgram {
public:
    virtual ~qzPixelProgram() = default;
    virtual void Apply(qzShaderVarSet* set, qzConstantCache& cache) = 0;
    virtual void Preload(qzShaderVarSet* set, qzConstantCache& cache) = 0;
    virtual void Describe(qzShaderVarSet* set) {}

    virtual bool IncludesUnchanged() const { return true; }

    qzSharedString name;
    std::vector<qzShaderDefine> defines;
    int32_t useCount = 0;
    int32_t keptUses = 0;
};

// A program with one more use, or null (the reasons are logged as the failure table says).
// `source`, when given, keeps the file's text for the caller's next compile of the same file.
qzVertexProgram* CompileVertexProgram(qzD3D9Video* video, const qzSharedString& path,
                                      const std::vector<qzShaderDefine>& defines,
                                      qzProgramSource* source = nullptr);
qzPixelProgram* CompilePixelProgram(qzD3D9Video* video, const qzSharedString& path,
                                    const std::vector<qzShaderDefine>& defines,
                                    qzProgramSource* source = nullptr);

// One use less; at none the program leaves its list and is destroyed.
void ReleaseVertexProgram(qzVertexProgram* program);
void ReleasePixelProgram(qzPixelProgram* program);

const std::vector<qzVertexProgram*>& VertexPrograms();
const std::vector<qzPixelProgram*>& PixelPrograms();

// True when both lists name the same defines in the same order (case-insensitive).
bool SameDefines(const std::vector<qzShaderDefine>& a, const std::vector<qzShaderDefine>& b);

// Looks the constant's variable up through the cache as the programs do; `report` logs a miss
// with `message` (a format taking the name), and `mark` stores the missing marker. A draw
// finds its variables cached: that answer stays inline, the lookup does not.
qzShaderVar* LookUpCachedVar(qzShaderVarSet* set, qzConstantCache& cache, uint32_t index,
                             int32_t id, const char* message, bool mark);
inline qzShaderVar* FindCachedVar(qzShaderVarSet* set, qzConstantCache& cache, uint32_t index,
                                  int32_t id, const char* message, bool mark) {
    qzShaderVar* entry = cache.data[index];
    if (entry == kMissingShaderVar) {
        return nullptr;
    }
    return entry ? entry : LookUpCachedVar(set, cache, index, id, message, mark);
}
