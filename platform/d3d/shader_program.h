// The layer's vertex and pixel shaders: translated programs (platform/d3d/hlsl_translator.h)
// compiled into GL shader objects, and the linked GL programs of the pairs that draw.
//
// A `Shader` is made from a translation with the device's context current and keeps the
// translation's constant table. The pipeline links a vertex and a pixel shader into one GL
// program the first time the pair draws and keeps it in a `ProgramCache` keyed by the pair; a
// shader that goes away takes its programs with it.
//
// Compiling a text GL has compiled before costs as much as the first time, and an effect that
// is loaded again after its last user let it go asks for the very same texts. So a shader made
// with the device's `CompiledShaderPool` gives its GL shader object back to the pool when it
// goes, and the next shader of the same stage and text takes that object instead of compiling.
// A shader made for a translation request (`RequestIdentity`) also gives back its translation:
// the same request later takes both, and reads neither the disk cache nor the compiler, once
// every include it read still reads the same.
//
// Every vertex program writes all the varyings any pixel program might read, so that any pair
// links. A pixel program reads few of them, and the work of the rest would be paid on every
// vertex. So a pair is linked with a variant of the vertex shader whose unread outputs are plain
// variables (`VertexTextForPixel`), which the compiler drops with the code that only fills them;
// what a pixel program reads is found in its text, and one that names a carrier in any way keeps
// it. The vertex shader keeps its variants by the set they drop, and gives them to the pool with
// itself, where the next shader of the same text finds them by text.
//
// Vertex programs also write one clip distance per user clip plane (platform/d3d/program_state.h).
// While no plane is enabled those distances only cost: the driver then takes every triangle
// through its clipper. So a pair drawn with no plane enabled links a variant without them
// (`VertexTextWithoutClipDistances`), kept beside the others; enabling a plane goes back to the
// full program.
#pragma once

#include "platform/d3d/hlsl_translator.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace qz::platform::d3d {

class ProgramCache;

// GL shader objects given up by shaders, by stage and text, the most recent `kMaxShaders`;
// older ones are deleted. Owned by the device; its context must be current for every call.
class CompiledShaderPool {
public:
    // Vertex shaders come with up to a few variants each.
    static constexpr size_t kMaxShaders = 128;

    CompiledShaderPool() = default;
    CompiledShaderPool(const CompiledShaderPool&) = delete;
    CompiledShaderPool& operator=(const CompiledShaderPool&) = delete;

    // A kept object compiled from this text, no longer kept; 0 when none.
    uint32_t Take(ShaderStage stage, const std::string& glsl);
    // The kept object and translation of a shader made for this request identity, no longer
    // kept; false when none. The object is 0 for a shader that was never compiled.
    bool TakeRequested(const std::string& identity, TranslatedStage& stage, uint32_t& name);
    // `identity` is empty for a shader made without a request; `name` is 0 for a translation
    // that was never compiled.
    void Keep(TranslatedStage stage, std::string identity, uint32_t name);
    // Deletes every kept object.
    void Clear();
    size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        TranslatedStage stage;
        std::string identity;
        uint32_t name;
    };
    std::vector<Entry> entries_;  // oldest first
};

// Everything that decides a translation (stage, target, source and defines), as one text.
std::string RequestIdentity(const TranslateRequest& request);

// Varyings travel in carriers `qz_varyingN` at location N (platform/d3d/hlsl_translator.h).
// The carriers a vertex program declares as outputs, bit N for location N.
uint32_t VaryingOutputs(const std::string& vertexGlsl);
// The carriers a pixel program may read: those it declares at their location or names at all.
uint32_t VaryingInputs(const std::string& pixelGlsl);
// The vertex program's text with the outputs of `dropped` turned into plain variables.
std::string VertexTextWithout(const std::string& vertexGlsl, uint32_t dropped);
// The vertex program's text without the outputs the pixel program does not read.
std::string VertexTextForPixel(const std::string& vertexGlsl, const std::string& pixelGlsl);
// The vertex program's text without its statements writing `gl_ClipDistance`, for drawing with
// every user clip plane off.
std::string VertexTextWithoutClipDistances(const std::string& vertexGlsl);

class Shader {
public:
    // Null with GL's compile log in `errors` when the driver refuses the text. With a pool the
    // GL object comes from it when it holds one of this text, and goes back to it at the end,
    // with the translation when `identity` names the request it was translated from.
    static std::unique_ptr<Shader> Create(const TranslatedStage& stage, std::string& errors,
                                          const std::shared_ptr<CompiledShaderPool>& pool = {},
                                          std::string identity = {});
    // The same, compiled when a pair first links (`Name`): an effect loads programs for every
    // style and pass, and most are never drawn. A compile also costs more when nothing links
    // it: the driver remembers the texts of linked programs across runs and passes over them
    // the next time, but compiles a text it has not seen linked again in every run. A text
    // the driver refuses shows when its pairs fail to link, with its log.
    static std::unique_ptr<Shader> CreateDeferred(const TranslatedStage& stage,
                                                  const std::shared_ptr<CompiledShaderPool>& pool,
                                                  std::string identity);
    // The shader the pool keeps for this request, whose includes still read as they did; null
    // when there is none.
    static std::unique_ptr<Shader> Reuse(const TranslateRequest& request,
                                         const std::string& identity,
                                         const std::shared_ptr<CompiledShaderPool>& pool);
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    ShaderStage Stage() const { return stage_.stage; }
    const TranslatedStage& Translation() const { return stage_; }
    // The GL object, compiled on the first call; 0 when the driver refuses the text.
    uint32_t Name();
    // GL's log of a refused text.
    const std::string& CompileErrors() const { return errors_; }
    // Programs linked from this shader; they leave the cache with it.
    void Attach(ProgramCache* cache) { cache_ = cache; }
    // Vertex: the carriers it writes. Pixel: the carriers it may read. Found in the text on
    // first use, which is a link: loading an effect reads no text.
    uint32_t Varyings();
    // The GL object of this vertex shader without the outputs of `dropped` (and without its
    // clip distances unless `clipDistances`), compiled on first use and kept; its own object
    // when the variant's text is its own or does not compile.
    uint32_t VariantName(uint32_t dropped, bool clipDistances = true);
    size_t VariantCount() const { return variants_.size(); }

private:
    struct Variant {
        uint32_t dropped;
        bool clipDistances;
        uint32_t name;  // 0: the shader's own object
    };
    Shader() = default;
    std::string VariantText(uint32_t dropped, bool clipDistances) const;
    TranslatedStage stage_;
    uint32_t varyings_ = 0;
    bool varyingsFound_ = false;
    std::vector<Variant> variants_;
    std::string identity_;
    uint32_t name_ = 0;
    bool compiled_ = false;  // the text went to the driver (or the object came from the pool)
    std::string errors_;
    ProgramCache* cache_ = nullptr;
    std::weak_ptr<CompiledShaderPool> pool_;
};

class ProgramCache {
public:
    ProgramCache() = default;
    ~ProgramCache();
    ProgramCache(const ProgramCache&) = delete;
    ProgramCache& operator=(const ProgramCache&) = delete;

    // The linked program of the pair, linking it on first use; 0 (with GL's log) when the pair
    // does not link. A failed pair is remembered and not linked again. Without
    // `clipDistances` the vertex side writes no clip distance: for draws with every user clip
    // plane off.
    uint32_t Get(Shader* vertex, Shader* pixel, bool clipDistances, std::string* errors = nullptr);
    uint32_t Get(Shader* vertex, Shader* pixel, std::string* errors = nullptr) {
        return Get(vertex, pixel, true, errors);
    }
    // Deletes every program made with the shader.
    void Forget(const Shader* shader);
    size_t Size() const { return programs_.size(); }
    uint32_t Links() const { return links_; }

private:
    std::map<std::tuple<const Shader*, const Shader*, bool>, uint32_t> programs_;
    uint32_t links_ = 0;
};

}  // namespace qz::platform::d3d
