// The program compiler: shared program lists, the pixel-shader target rules and the
// translation of HLSL sources through the device's pool of let-go shaders and the disk cache.
#include "foundation/console.h"
#include "foundation/property_list.h"
#include "platform/d3d/translation_cache.h"
#include "platform/os/file.h"
#include "video/d3d9/compiled_program.h"
#include "video/d3d9/d3d9_video.h"
#include "video/fixed_function_program.h"
#include "video/shader_compiler.h"

#include <algorithm>

namespace d3d = qz::platform::d3d;

namespace {

// Hands out vertex and pixel programs and shares one object between requests with the same path
// and defines. A Compile call searches its list, then reads a .QZLS file as a fixed-function
// program or translates HLSL, trying the pool of released shaders before the disk cache. New
// programs join the list with one use. Each program returned must be given back through the
// matching Release call, which deletes it at the last use. Null means the program could not be
// made, and failed translations are reported on the console.
std::vector<qzVertexProgram*> g_vertexPrograms;
std::vector<qzPixelProgram*> g_pixelPrograms;

template <typename Program>
Program* FindShared(std::vector<Program*>& list, const qzSharedString& path,
                    const std::vector<qzShaderDefine>& defines) {
    // With 4 uses of which 3 are kept, a program is shared and goes to 5. With 3 of 3 it is passed
    // over but stays in the list until released, so two entries may carry the same path and
    // defines.
    for (Program* program : list) {
        // A program only kept effects hold may be older than its file: a new one is made.
        if (program->useCount > program->keptUses && program->name.EqualsNoCase(path) &&
            SameDefines(program->defines, defines)) {
            ++program->useCount;
            return program;
        }
    }
    return nullptr;
}

template <typename Program>
Program* Adopt(std::vector<Program*>& list, Program* program,
               const std::vector<qzShaderDefine>& defines) {
    list.push_back(program);
    program->defines = defines;
    // The one use belongs to the caller of the Compile function, which has to release it.
    program->useCount = 1;
    return program;
}

std::string Narrow(const qzSharedString& text) {
    return text.NewNarrow().get();
}

std::vector<d3d::ShaderMacro> Macros(const std::vector<qzShaderDefine>& defines) {
    std::vector<d3d::ShaderMacro> macros;
    // The global defines go first and the program's own after them; a name found in both is passed
    // twice.
    for (const qzShaderDefine& define : ShaderDefines()) {
        macros.push_back({Narrow(define.name), Narrow(define.value)});
    }
    for (const qzShaderDefine& define : defines) {
        macros.push_back({Narrow(define.name), Narrow(define.value)});
    }
    return macros;
}

// Translated stages are kept under the write folder.
d3d::TranslationCache DiskCache() {
    // The folder is worked out anew for each translation, so a changed WritePath counts from the
    // next one.
    qzSharedString folder = g_Variables.Get(u"WritePath").Text();
    folder.Append(u"ShaderCache");
    return d3d::TranslationCache(qz::platform::NativePath(folder.CStr(), folder.Length()));
}

// Null when the program cannot be translated (the caller reports) or the layer refuses it.
std::unique_ptr<d3d::Shader> Translate(qzD3D9Video* video, d3d::ShaderStage stage,
                                       const qzShaderCompiler& compiler,
                                       const std::vector<d3d::ShaderMacro>& macros,
                                       std::string& errors, bool& compileFailed) {
    // Tells the two null results apart: true after a failed translation, with the messages in
    // `errors`, and false when the shader object could not be made.
    compileFailed = false;
    d3d::TranslateRequest request;
    request.stage = stage;
    request.source = compiler.Source();
    request.sourceName = Narrow(compiler.Path());
    request.macros = macros;
    request.target = Narrow(compiler.Target());
    // Holds the compiler by reference, which is sound while the request does not outlive this
    // call. Open answers 0 for success, turned here into true.
    request.include = [&compiler](const std::string& name, std::string& text) {
        return compiler.Open(name.c_str(), text) == 0;
    };
    d3d::Device* device = video->Device();
    // Without a device the pool is null and is passed on as such.
    const std::shared_ptr<d3d::CompiledShaderPool> pool =
        device ? device->ShaderPool() : std::shared_ptr<d3d::CompiledShaderPool>();
    // A program whose last user let it go earlier gave back its translation and GL object.
    std::string identity = d3d::RequestIdentity(request);
    // A hit skips the translation and the disk cache. The identity is taken from the complete
    // request, so it must be computed after the last field is set.
    if (auto shader = d3d::Shader::Reuse(request, identity, pool)) {
        return shader;
    }
    const d3d::TranslationCache cache = DiskCache();
    d3d::TranslatedStage translated;
    if (!d3d::TranslateHlslCached(request, &cache, translated, errors)) {
        compileFailed = true;
        return nullptr;
    }
    // Messages from a translation that succeeded go to the debug console and are cleared, so the
    // caller does not take them for errors.
    if (!errors.empty()) {
        ConsolePrintDebug(&g_Console, "ShaderFactory: %s", errors.c_str());
        errors.clear();
    }
    // The driver compiles it when a pair first draws with it.
    return d3d::Shader::CreateDeferred(translated, pool, std::move(identity));
}

void ReportErrors(const std::string& errors) {
    if (errors.empty()) {
        ConsolePrintf(&g_Console, "No error messages");
    } else {
        ConsolePrintf(&g_Console, "%s", errors.c_str());
    }
}

}  // namespace

// Compares by position and without regard to case. The lists {A, B} and {B, A} count as different,
// so they give two programs.
bool SameDefines(const std::vector<qzShaderDefine>& a, const std::vector<qzShaderDefine>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (!a[i].name.EqualsNoCase(b[i].name) || !a[i].value.EqualsNoCase(b[i].value)) {
            return false;
        }
    }
    return true;
}

// This is the live list, not a copy: compiling or releasing a vertex program changes it, so a loop
// over it must do neither.
const std::vector<qzVertexProgram*>& VertexPrograms() {
    return g_vertexPrograms;
}

const std::vector<qzPixelProgram*>& PixelPrograms() {
    return g_pixelPrograms;
}

qzVertexProgram* CompileVertexProgram(qzD3D9Video* video, const qzSharedString& path,
                                      const std::vector<qzShaderDefine>& defines,
                                      qzProgramSource* source) {
    // Searched before the device is checked, so a program already made is returned even without a
    // pipeline.
    if (qzVertexProgram* shared = FindShared(g_vertexPrograms, path, defines)) {
        return shared;
    }
    if (!video || !video->Pipeline()) {
        return nullptr;
    }
    if (path.EndsWithNoCase(u"QZLS")) {
        qzVertexProgram* fixed = CreateFixedVertexProgram(video, path);
        return fixed ? Adopt(g_vertexPrograms, fixed, {}) : nullptr;
    }
    // Serves when the caller passes no source; otherwise the caller's object is used.
    qzProgramSource own;
    qzShaderCompiler compiler(path, video->VertexShaderProfile(), source ? *source : own);
    if (!compiler.HasSource()) {
        return nullptr;
    }
    std::string errors;
    bool compileFailed = false;
    auto shader = Translate(video, d3d::ShaderStage::kVertex, compiler, Macros(defines), errors,
                            compileFailed);
    if (!shader) {
        // Only a failed translation has messages to print; a shader refused by the layer gives
        // null in silence.
        if (compileFailed) {
            ConsolePrintf(&g_Console,
                          "ShaderFactory: Error compiling vertex shader ^1%ls: ", path.CStr());
            ReportErrors(errors);
        }
        return nullptr;
    }
    return Adopt<qzVertexProgram>(
        g_vertexPrograms, new qzCompiledVertexProgram(video, path, std::move(shader)), defines);
}

qzPixelProgram* CompilePixelProgram(qzD3D9Video* video, const qzSharedString& path,
                                    const std::vector<qzShaderDefine>& defines,
                                    qzProgramSource* source) {
    if (qzPixelProgram* shared = FindShared(g_pixelPrograms, path, defines)) {
        return shared;
    }
    if (!video || !video->Pipeline()) {
        return nullptr;
    }
    if (path.EndsWithNoCase(u"QZLS")) {
        qzPixelProgram* fixed = CreateFixedPixelProgram(video, path);
        return fixed ? Adopt(g_pixelPrograms, fixed, {}) : nullptr;
    }
    const int32_t version = video->pixelShaderVersion;
    // Version 0 rules out HLSL pixel programs. The fixed-function branch stands above this test
    // and so still works.
    if (version == 0) {
        return nullptr;
    }
    qzSharedString target = video->PixelShaderProfile();
    // A define can replace the device's own profile. The version is ten times the shader model, so
    // 14 passes PS14 and fails PS20 with null. If several of these names are given, the last one
    // sets the target, though each must pass its own test.
    for (const qzShaderDefine& define : defines) {
        if (define.name.EqualsNoCase(u"PS11")) {
            target = u"ps_1_1";
        } else if (define.name.EqualsNoCase(u"PS14")) {
            if (version < 14) {
                return nullptr;
            }
            target = u"ps_1_4";
        } else if (define.name.EqualsNoCase(u"PS20")) {
            if (version < 20) {
                return nullptr;
            }
            target = u"ps_2_0";
        }
    }
    qzProgramSource own;
    qzShaderCompiler compiler(path, target, source ? *source : own);
    if (!compiler.HasSource()) {
        return nullptr;
    }
    // Tests the target the compiler settled on, which also covers one that came from the device's
    // profile and not from a define.
    if ((compiler.Target().EqualsNoCase(u"ps_2_0") && version < 20) ||
        (compiler.Target().EqualsNoCase(u"ps_1_4") && version < 14)) {
        return nullptr;
    }
    // Kept in a variable because the failure report below prints the same list.
    const std::vector<d3d::ShaderMacro> macros = Macros(defines);
    std::string errors;
    bool compileFailed = false;
    auto shader =
        Translate(video, d3d::ShaderStage::kPixel, compiler, macros, errors, compileFailed);
    if (!shader) {
        if (compileFailed) {
            ConsolePrintf(&g_Console,
                          "ShaderFactory: Error compiling pixel shader ^1%ls: ", path.CStr());
            ReportErrors(errors);
            // The path alone does not tell which variant failed, since one file is compiled with
            // different defines. The names are widened again because the format expects wide text.
            for (const d3d::ShaderMacro& macro : macros) {
                ConsolePrintf(&g_Console, "#define %ls %ls",
                              qzSharedString::FromNarrow(macro.name.c_str()).CStr(),
                              qzSharedString::FromNarrow(macro.value.c_str()).CStr());
            }
        }
        return nullptr;
    }
    return Adopt<qzPixelProgram>(
        g_pixelPrograms, new qzCompiledPixelProgram(video, path, std::move(shader)), defines);
}

// Null is ignored. A count of 2 drops to 1 and the program stays; 1 drops to 0, and it leaves the
// list before it is deleted, so a search cannot meet a dead pointer.
void ReleaseVertexProgram(qzVertexProgram* program) {
    if (program && --program->useCount <= 0) {
        g_vertexPrograms.erase(
            std::remove(g_vertexPrograms.begin(), g_vertexPrograms.end(), program),
            g_vertexPrograms.end());
        delete program;
    }
}

// The same rules as for vertex programs, on the pixel list; the pointer must not be used after the
// last release.
void ReleasePixelProgram(qzPixelProgram* program) {
    if (program && --program->useCount <= 0) {
        g_pixelPrograms.erase(std::remove(g_pixelPrograms.begin(), g_pixelPrograms.end(), program),
                              g_pixelPrograms.end());
        delete program;
    }
}
