/*
 * Turns translated shader texts into GL shader objects and linked programs, compiling as late and
 * as seldom as it can. `ProgramCache::Get` drives the work: it asks both shaders which carriers
 * their texts use, has the vertex shader supply an object without the unread ones, links the pair
 * and records the result, zero included. Objects come from the pool when it holds the same text
 * and from the driver otherwise. A shader that is destroyed first drops its programs from the
 * cache, then hands its objects and translation to the pool. The text edits rely on exact line
 * spellings, and whatever reaches GL needs the device's context current.
 */
#include "platform/d3d/shader_program.h"

#include "platform/d3d/bound_objects.h"

#include <epoxy/gl.h>

#include <string_view>
#include <vector>

namespace qz::platform::d3d {

namespace {

std::string ShaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // GL reports a length of 0 when there is no log, so the extra byte keeps the buffer non-empty
    // and terminated, and the result is then an empty string.
    std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return log.data();
}

std::string ProgramLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    return log.data();
}

// Locations a carrier may have: the translator's eleven fit well below.
constexpr uint32_t kCarriers = 32;

// The one spelling of an output declaration that the vertex side recognises, for location 3
// `layout(location = 3) out vec4 qz_varying3;`. `VaryingOutputs` and `VertexTextWithout` both
// compare against it, so a change in how the translator writes outputs must be made here too.
std::string CarrierOutput(uint32_t location) {
    const std::string n = std::to_string(location);
    return "layout(location = " + n + ") out vec4 qz_varying" + n + ";";
}

// The number at `at` in `text`, kCarriers when there is none or it is not below kCarriers;
// `end` is where it stops.
uint32_t CarrierNumber(const std::string& text, size_t at, size_t& end) {
    uint32_t number = 0;
    end = at;
    // Stopping once the number reaches kCarriers keeps a long run of digits from overflowing: the
    // value before the last step is at most 31. "12)" gives 12 with `end` on the bracket, while
    // "123" reaches 123 and is refused.
    while (end < text.size() && text[end] >= '0' && text[end] <= '9' && number < kCarriers) {
        number = number * 10 + static_cast<uint32_t>(text[end] - '0');
        ++end;
    }
    if (end == at || number >= kCarriers ||
        (end < text.size() && text[end] >= '0' && text[end] <= '9')) {
        return kCarriers;
    }
    return number;
}

// A GL shader object of `stage` compiled from `text`; 0 with GL's log in `errors` when the
// driver refuses it.
GLuint CompileText(ShaderStage stage, const std::string& text, std::string& errors) {
    const GLuint name =
        glCreateShader(stage == ShaderStage::kVertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    if (!name) {
        errors = "no GL shader object";
        return 0;
    }
    const char* source = text.c_str();
    // No length array is passed, so GL reads the text up to its terminating null, which `c_str`
    // provides.
    glShaderSource(name, 1, &source, nullptr);
    glCompileShader(name);
    GLint ok = GL_FALSE;
    glGetShaderiv(name, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        errors = ShaderLog(name);
        glDeleteShader(name);
        return 0;
    }
    return name;
}

// Matched character for character, spaces included: a declaration written `layout(location=2)` is
// not found by this search.
constexpr std::string_view kLocation = "layout(location = ";
constexpr std::string_view kCarrier = "qz_varying";

}  // namespace

// Tries each `layout(location = ` in the text and sets a bit where the whole line equals the
// declaration `CarrierOutput` gives for that number. Outputs at locations 0 and 3 give the mask
// 0b1001.
uint32_t VaryingOutputs(const std::string& vertexGlsl) {
    uint32_t outputs = 0;
    for (size_t at = vertexGlsl.find(kLocation); at != std::string::npos;
         at = vertexGlsl.find(kLocation, at + 1)) {
        // Counts whole lines only, the same rule `VertexTextWithout` applies when it replaces
        // them, so an output reported here is one that can be dropped.
        if (at > 0 && vertexGlsl[at - 1] != '\n') {
            continue;
        }
        size_t end = 0;
        const uint32_t location = CarrierNumber(vertexGlsl, at + kLocation.size(), end);
        if (location == kCarriers) {
            continue;
        }
        const std::string line = CarrierOutput(location);
        if (vertexGlsl.compare(at, line.size(), line) == 0 &&
            (at + line.size() == vertexGlsl.size() || vertexGlsl[at + line.size()] == '\n')) {
            outputs |= 1u << location;
        }
    }
    return outputs;
}

// Errs towards reading too much: a carrier counted needlessly costs some vertex work, but a missed
// one would leave the pixel program without its input. Hence two searches, one for inputs declared
// at a location under whatever name, one for the carrier's name anywhere in the text.
uint32_t VaryingInputs(const std::string& pixelGlsl) {
    uint32_t inputs = 0;
    for (size_t at = pixelGlsl.find(kLocation); at != std::string::npos;
         at = pixelGlsl.find(kLocation, at + 1)) {
        size_t end = 0;
        const uint32_t location = CarrierNumber(pixelGlsl, at + kLocation.size(), end);
        if (location < kCarriers && pixelGlsl.compare(end, 5, ") in ") == 0) {
            inputs |= 1u << location;
        }
    }
    for (size_t at = pixelGlsl.find(kCarrier); at != std::string::npos;
         at = pixelGlsl.find(kCarrier, at + 1)) {
        size_t end = 0;
        // Reads the full number after the name, so `qz_varying12` marks carrier 12 and not carrier
        // 1.
        const uint32_t location = CarrierNumber(pixelGlsl, at + kCarrier.size(), end);
        if (location < kCarriers) {
            inputs |= 1u << location;
        }
    }
    return inputs;
}

std::string VertexTextWithout(const std::string& vertexGlsl, uint32_t dropped) {
    std::string text = vertexGlsl;
    for (uint32_t location = 0; location < kCarriers; ++location) {
        if (!(dropped >> location & 1u)) {
            continue;
        }
        const std::string line = CarrierOutput(location);
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
            const size_t end = at + line.size();
            if ((at == 0 || text[at - 1] == '\n') && (end == text.size() || text[end] == '\n')) {
                // Keeps the variable and its name and removes just the layout and `out`, so the
                // statements that assign it still compile: `layout(location = 5) out vec4
                // qz_varying5;` becomes `vec4 qz_varying5;`.
                text.replace(at, line.size(), "vec4 " + line.substr(line.find("qz_varying")));
                break;
            }
        }
    }
    return text;
}

std::string VertexTextForPixel(const std::string& vertexGlsl, const std::string& pixelGlsl) {
    // Declared but not read: outputs 0b1011 with inputs 0b0010 drop 0b1001, locations 0 and 3.
    return VertexTextWithout(vertexGlsl, VaryingOutputs(vertexGlsl) & ~VaryingInputs(pixelGlsl));
}

std::string VertexTextWithoutClipDistances(const std::string& vertexGlsl) {
    static constexpr std::string_view kClipStatement = "    gl_ClipDistance[";
    std::string text;
    text.reserve(vertexGlsl.size());
    size_t at = 0;
    while (at < vertexGlsl.size()) {
        size_t end = vertexGlsl.find('\n', at);
        // The line keeps its newline, so a removed statement leaves no blank line behind; a last
        // line without a newline ends at the end of the text.
        end = end == std::string::npos ? vertexGlsl.size() : end + 1;
        const std::string_view line(vertexGlsl.data() + at, end - at);
        // Only whole statements on a line of their own, as the translator and the
        // fixed-function programs write them.
        const bool clip = line.substr(0, kClipStatement.size()) == kClipStatement &&
                          line.find(';') == line.find_last_not_of(" \n");
        // The first semicolon must also be the last character that is not blank. `
        // gl_ClipDistance[0] = d;` goes, but a line with a second statement after it, or a
        // statement that runs on to the next line, stays whole.
        if (!clip) {
            text.append(line);
        }
        at = end;
    }
    return text;
}

// Searches from the newest entry and passes over translations without an object. The entry is
// erased along with its translation and identity, so the caller now owns the object and a later
// `TakeRequested` no longer finds that entry.
uint32_t CompiledShaderPool::Take(ShaderStage stage, const std::string& glsl) {
    for (size_t i = entries_.size(); i-- > 0;) {
        if (entries_[i].name != 0 && entries_[i].stage.stage == stage &&
            entries_[i].stage.glsl == glsl) {
            const uint32_t name = entries_[i].name;
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
            return name;
        }
    }
    return 0;
}

bool CompiledShaderPool::TakeRequested(const std::string& identity, TranslatedStage& stage,
                                       uint32_t& name) {
    // Variants and shaders made without a request are kept under an empty identity, so an empty
    // one must not match them.
    if (identity.empty()) {
        return false;
    }
    for (size_t i = entries_.size(); i-- > 0;) {
        if (entries_[i].identity == identity) {
            name = entries_[i].name;
            stage = std::move(entries_[i].stage);
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
}

// Entries with equal text are not merged, since each carries its own GL object. When the pool is
// full the oldest entry makes room; its name may be 0, which glDeleteShader ignores.
void CompiledShaderPool::Keep(TranslatedStage stage, std::string identity, uint32_t name) {
    if (entries_.size() >= kMaxShaders) {
        glDeleteShader(entries_.front().name);
        entries_.erase(entries_.begin());
    }
    entries_.push_back({std::move(stage), std::move(identity), name});
}

void CompiledShaderPool::Clear() {
    for (const Entry& entry : entries_) {
        glDeleteShader(entry.name);
    }
    entries_.clear();
}

// A vertex request for target `vs_3_0` with source `abc` and the define A=1 gives
// `v6:vs_3_03:abc1:A1:1`. The order of the defines counts. The contents of includes are not part
// of it, which is why `Reuse` compares them separately.
std::string RequestIdentity(const TranslateRequest& request) {
    // Each part is preceded by its length, so no two requests give the same text.
    std::string identity;
    const auto add = [&identity](const std::string& part) {
        identity += std::to_string(part.size());
        identity += ':';
        identity += part;
    };
    identity += request.stage == ShaderStage::kVertex ? 'v' : 'p';
    add(request.target);
    add(request.source);
    for (const ShaderMacro& macro : request.macros) {
        add(macro.name);
        add(macro.value);
    }
    return identity;
}

std::unique_ptr<Shader> Shader::Reuse(const TranslateRequest& request, const std::string& identity,
                                      const std::shared_ptr<CompiledShaderPool>& pool) {
    TranslatedStage stage;
    uint32_t name = 0;
    if (!pool || !pool->TakeRequested(identity, stage, name)) {
        return nullptr;
    }
    // The identity does not cover included files, so each one is read again and compared with the
    // text the translation saw. A missing reader, a failed read or a difference discards the
    // entry, which has already left the pool, and the caller has to translate afresh.
    for (const auto& [file, text] : stage.includes) {
        std::string now;
        if (!request.include || !request.include(file, now) || now != text) {
            glDeleteShader(name);
            return nullptr;
        }
    }
    std::unique_ptr<Shader> shader(new Shader);
    shader->stage_ = std::move(stage);
    shader->identity_ = identity;
    shader->name_ = name;
    // An entry without an object leaves this false, so the first `Name` call compiles the text.
    // That includes a text the driver refused earlier, whose log is then produced again.
    shader->compiled_ = name != 0;
    shader->pool_ = pool;
    return shader;
}

std::unique_ptr<Shader> Shader::Create(const TranslatedStage& stage, std::string& errors,
                                       const std::shared_ptr<CompiledShaderPool>& pool,
                                       std::string identity) {
    std::unique_ptr<Shader> shader = CreateDeferred(stage, pool, std::move(identity));
    // Asking for the name forces the compile that `CreateDeferred` puts off. The log is copied out
    // before the return because the failed shader is destroyed there.
    if (!shader->Name()) {
        errors = shader->errors_;
        return nullptr;
    }
    return shader;
}

std::unique_ptr<Shader> Shader::CreateDeferred(const TranslatedStage& stage,
                                               const std::shared_ptr<CompiledShaderPool>& pool,
                                               std::string identity) {
    std::unique_ptr<Shader> shader(new Shader);
    shader->stage_ = stage;
    shader->identity_ = std::move(identity);
    // Only texts that compiled are kept, so a kept object needs no second look.
    shader->name_ = pool ? pool->Take(stage.stage, stage.glsl) : 0;
    shader->compiled_ = shader->name_ != 0;
    shader->pool_ = pool;
    return shader;
}

uint32_t Shader::Name() {
    if (!compiled_) {
        // Set before the outcome is known, so a refused text is sent to the driver once and later
        // calls return 0 with the log still in `errors_`.
        compiled_ = true;
        name_ = CompileText(stage_.stage, stage_.glsl, errors_);
    }
    return name_;
}

uint32_t Shader::Varyings() {
    if (!varyingsFound_) {
        varyings_ = stage_.stage == ShaderStage::kVertex ? VaryingOutputs(stage_.glsl)
                                                         : VaryingInputs(stage_.glsl);
        varyingsFound_ = true;
    }
    return varyings_;
}

std::string Shader::VariantText(uint32_t dropped, bool clipDistances) const {
    std::string text = VertexTextWithout(stage_.glsl, dropped);
    return clipDistances ? text : VertexTextWithoutClipDistances(text);
}

// The full text is compiled only when a path falls back to `Name`; a vertex shader drawn through
// variants alone may never compile it.
uint32_t Shader::VariantName(uint32_t dropped, bool clipDistances) {
    // Removes carriers this text does not declare, so masks that differ only in those share one
    // variant. With outputs 0b0011, dropping 0b0110 and dropping 0b0010 both become 0b0010.
    dropped &= Varyings();
    if (stage_.stage != ShaderStage::kVertex || (dropped == 0 && clipDistances)) {
        return Name();
    }
    for (const Variant& variant : variants_) {
        if (variant.dropped == dropped && variant.clipDistances == clipDistances) {
            return variant.name ? variant.name : Name();
        }
    }
    const std::string text = VariantText(dropped, clipDistances);
    if (text == stage_.glsl) {
        // Nothing was there to remove. The 0 records that, so the next call skips building the
        // text and the same text is not compiled twice.
        variants_.push_back({dropped, clipDistances, 0});
        return Name();
    }
    const std::shared_ptr<CompiledShaderPool> pool = pool_.lock();
    GLuint name = pool ? pool->Take(ShaderStage::kVertex, text) : 0;
    if (!name) {
        // A variant that does not compile is not tried again: the full shader links as well.
        std::string errors;
        name = CompileText(ShaderStage::kVertex, text, errors);
    }
    // Recorded even when the compile failed; the 0 sends later calls for this variant to the
    // shader's own object.
    variants_.push_back({dropped, clipDistances, name});
    return name ? name : Name();
}

// Programs leave the cache first, while this address still identifies the shader. The pool is held
// weakly, so a shader may outlive it and then deletes its objects itself.
Shader::~Shader() {
    if (cache_) {
        cache_->Forget(this);
    }
    const std::shared_ptr<CompiledShaderPool> pool = pool_.lock();
    for (const Variant& variant : variants_) {
        if (!variant.name) {
            continue;
        }
        if (pool) {
            TranslatedStage kept;
            kept.stage = ShaderStage::kVertex;
            // Rebuilt rather than stored with each variant. It reads `stage_`, so the variants
            // must be handed over before `stage_` is moved into the pool below. The empty identity
            // means such an entry is found by its text alone.
            kept.glsl = VariantText(variant.dropped, variant.clipDistances);
            pool->Keep(std::move(kept), {}, variant.name);
        } else {
            glDeleteShader(variant.name);
        }
    }
    // A shader never compiled leaves its translation alone.
    if (pool) {
        pool->Keep(std::move(stage_), std::move(identity_), name_);
    } else {
        glDeleteShader(name_);
    }
}

ProgramCache::~ProgramCache() {
    for (const auto& [pair, program] : programs_) {
        if (program) {
            glDeleteProgram(program);
            CountBoundObjectDeletion();
        }
        const_cast<Shader*>(std::get<0>(pair))->Attach(nullptr);
        const_cast<Shader*>(std::get<1>(pair))->Attach(nullptr);
    }
}

// The key is the two addresses and the clip flag, so one pair can hold two programs. The flag is
// part of the key because it selects a different vertex object.
uint32_t ProgramCache::Get(Shader* vertex, Shader* pixel, bool clipDistances, std::string* errors) {
    if (!vertex || !pixel || vertex->Stage() != ShaderStage::kVertex ||
        pixel->Stage() != ShaderStage::kPixel) {
        return 0;
    }
    const std::tuple<const Shader*, const Shader*, bool> key(vertex, pixel, clipDistances);
    const auto found = programs_.find(key);
    if (found != programs_.end()) {
        // A remembered failure returns 0 here and leaves `errors` untouched; the log is given out
        // only by the call that first tried the pair.
        return found->second;
    }
    // Counts attempts, including those that fail.
    ++links_;
    // The vertex side without the outputs this pixel side never reads.
    const GLuint vertexName =
        vertex->VariantName(vertex->Varyings() & ~pixel->Varyings(), clipDistances);
    const GLuint pixelName = pixel->Name();
    if (!vertexName || !pixelName) {
        // A side the driver refused: the pair never links, and says why.
        if (errors) {
            *errors = vertexName ? pixel->CompileErrors() : vertex->CompileErrors();
        }
        programs_[key] = 0;
        // A failed pair is attached as well, so that its entry is removed when either shader goes.
        vertex->Attach(this);
        pixel->Attach(this);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertexName);
    glAttachShader(program, pixelName);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        if (errors) {
            *errors = ProgramLog(program);
        }
        glDeleteProgram(program);
        program = 0;
    } else {
        // A linked program no longer needs its shader objects. Left attached, an object passed to
        // glDeleteShader would stay alive until the program was deleted.
        glDetachShader(program, vertexName);
        glDetachShader(program, pixelName);
    }
    programs_[key] = program;
    vertex->Attach(this);
    pixel->Attach(this);
    return program;
}

// Called from the shader's destructor, so the pointer is compared and not followed. Entries for
// both clip settings and for every partner go in one pass.
void ProgramCache::Forget(const Shader* shader) {
    for (auto it = programs_.begin(); it != programs_.end();) {
        if (std::get<0>(it->first) == shader || std::get<1>(it->first) == shader) {
            if (it->second) {
                glDeleteProgram(it->second);
            }
            // Also a pair that failed to link: a new shader at the same address must link.
            CountBoundObjectDeletion();
            it = programs_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace qz::platform::d3d
