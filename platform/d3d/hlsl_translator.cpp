/*
 * Translates one HLSL vertex or pixel program into GLSL 4.50. TranslateHlsl builds a Translation,
 * whose Run cleans the source with PrepareHlsl, compiles it to SPIR-V with glslang, validates that
 * and hands it to SPIRV-Cross. Before the GLSL is generated, the Map methods fix registers,
 * sampler units and interface names, and queue text rewrites in rewrites_. Finish then applies
 * those to the generated lines and adds the state code. Each step needs the one before it, and the
 * first failure leaves its reason in the error string and stops the run.
 */
#include "platform/d3d/hlsl_translator.h"

#include "platform/d3d/hlsl_prepass.h"
#include "platform/d3d/program_state.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>
#include <spirv-tools/libspirv.hpp>

#include <algorithm>
#include <cctype>
#include <list>
#include <memory>
#include <mutex>
#include <set>

#include "platform/d3d/spirv_cross_functions.h"  // last: its functions load at first call

namespace qz::platform::d3d {

namespace {

// The two register files hold this many four-component constants. Finish writes the same sizes,
// 256 and 224, into the uniform blocks as text, so both places must change together.
constexpr uint32_t kVertexRegisters = 256;
constexpr uint32_t kPixelRegisters = 224;
// Vertex samplers sit above the sixteen pixel units: vertex sampler 0 uses unit 16 and sampler 3
// uses unit 19, so the two stages cannot collide.
constexpr uint32_t kVertexSamplerUnitBase = 16;
constexpr uint32_t kVertexSamplers = 4;
constexpr uint32_t kPixelSamplers = 16;
constexpr size_t kIncludeDepthLimit = 16;
// Brackets of any kind nest at most this deep in a source and in each file it includes: the
// front end parses them by recursion, and a deeper source would overflow the stack.
constexpr size_t kNestingLimit = 128;

std::string TooDeepError(const std::string& name) {
    return name + ": brackets nest more than " + std::to_string(kNestingLimit) + " deep";
}
// Colours 0-1, texture coordinates 0-7 and fog: the outputs of vertex programs up to 2.0.
constexpr int32_t kVaryingLocations = 11;

// glslang's set-up is for the whole process. call_once makes threads that arrive together wait
// until the first has finished it.
void InitialiseCompilerOnce() {
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// "TEXCOORD3" gives ("TEXCOORD", 3); no digits give index 0.
void SplitSemantic(const std::string& semantic, std::string& base, uint32_t& index) {
    // Semantics are matched without regard to case, so everything compared with `base` must be in
    // capitals.
    const std::string upper = Upper(semantic);
    size_t digits = upper.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(upper[digits - 1]))) {
        --digits;
    }
    base = upper.substr(0, digits);
    // At most four digits are read, so std::stoul cannot overflow on a long run of digits.
    index = digits < upper.size() ? static_cast<uint32_t>(std::stoul(upper.substr(digits, 4))) : 0;
}

// Serves the compiler's #include requests through the caller's reader and runs each file through
// PrepareHlsl. The compiler gets pointers into texts_, so the includer has to live until parsing
// is over.
class SourceIncluder : public glslang::TShader::Includer {
public:
    SourceIncluder(const IncludeReader& reader, TranslatedStage& out)
        : reader_(reader), out_(out) {}

    IncludeResult* includeLocal(const char* name, const char*, size_t depth) override {
        return Read(name, depth);
    }
    IncludeResult* includeSystem(const char* name, const char*, size_t depth) override {
        return Read(name, depth);
    }
    // Frees just the small result object; the text it points to stays in texts_.
    void releaseInclude(IncludeResult* result) override { delete result; }

private:
    IncludeResult* Read(const char* name, size_t depth) {
        std::string text;
        // The compiler asks again as a system include after a local miss: read once.
        if (!reader_ || depth > kIncludeDepthLimit || missing_.count(name) ||
            !reader_(name, text)) {
            // Every refusal is remembered by name, whether the reader failed, the depth was
            // exceeded or there is no reader, and a later request for that name is turned down
            // without reading.
            missing_.insert(name);
            return nullptr;
        }
        // The included text may carry effect syntax of its own.
        HlslPrepass prepared = PrepareHlsl(text);
        if (prepared.deepestNesting > kNestingLimit) {
            // Kept apart from the compiler's log so that Compile can name the nesting as the cause
            // instead of a failed include.
            tooDeep_ = name;
            missing_.insert(name);
            return nullptr;
        }
        // The caller gets the text as it was read, before the pre-pass. A file included twice is
        // listed twice.
        out_.includes.emplace_back(name, text);
        texts_.push_back(std::move(prepared.text));
        return new IncludeResult(name, texts_.back().data(), texts_.back().size(), nullptr);
    }

public:
    // The include refused for its nesting, or empty.
    const std::string& TooDeep() const { return tooDeep_; }

private:
    const IncludeReader& reader_;
    TranslatedStage& out_;
    std::string tooDeep_;
    // A list does not move its elements as it grows, while a vector could move them and leave the
    // compiler with dangling pointers.
    std::list<std::string> texts_;  // stable storage for the compiler's reads
    std::set<std::string> missing_;
};

// Owns a SPIRV-Cross context and collects its error messages. The callback holds the address of
// this object, so it must not be copied or moved.
struct CrossContext {
    spvc_context context = nullptr;
    std::string error;
    CrossContext() {
        spvc_context_create(&context);
        spvc_context_set_error_callback(
            context,
            [](void* user, const char* message) {
                static_cast<CrossContext*>(user)->error += message;
            },
            this);
    }
    // Destroying the context also frees what was made from it: the parsed code, the compiler, the
    // resource lists and the generated text.
    ~CrossContext() { spvc_context_destroy(context); }
};

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The comparison lets start equal the size, so text ending in a newline gives a last empty
    // line: "a\nb\n" becomes "a", "b" and "".
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The line declaring the interface variable `name` (ends in " name;"), or lines.size().
size_t FindDeclaration(const std::vector<std::string>& lines, const std::string& name) {
    // The leading space and the ';' make the match exact, so a search for "qz_in_TEXCOORD1" does
    // not stop at "qz_in_TEXCOORD10".
    const std::string tail = " " + name + ";";
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const bool interface = line.find(" in ") != std::string::npos ||
                               line.find(" out ") != std::string::npos ||
                               line.rfind("in ", 0) == 0 || line.rfind("out ", 0) == 0;
        if (interface && line.size() >= tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
            return i;
        }
    }
    return lines.size();
}

// The GLSL type word just before the name on a declaration line.
std::string DeclaredType(const std::string& line, const std::string& name) {
    const size_t nameAt = line.rfind(" " + name + ";");
    // Position 0 is refused as well, because nameAt - 1 below would wrap round.
    if (nameAt == std::string::npos || nameAt == 0) {
        return {};
    }
    // For "layout(location = 0) in vec2 qz_in_NORMAL;" nameAt is the space before the name, the
    // space found here stands before "vec2", and "vec2" is returned.
    const size_t typeStart = line.rfind(' ', nameAt - 1);
    return line.substr(typeStart == std::string::npos ? 0 : typeStart + 1,
                       nameAt - (typeStart == std::string::npos ? 0 : typeStart + 1));
}

// Gives the components of a vec4 that stand for a narrower type. Integer vectors, matrices and
// other types return false and leave the swizzle alone.
bool SwizzleFor(const std::string& type, std::string& swizzle) {
    if (type == "vec4") {
        swizzle.clear();
    } else if (type == "vec3") {
        swizzle = ".xyz";
    } else if (type == "vec2") {
        swizzle = ".xy";
    } else if (type == "float") {
        swizzle = ".x";
    } else {
        return false;
    }
    return true;
}

// One pending edit to the generated GLSL. MapInterface and Varying queue these before the text
// exists; Finish swaps the declaration line and adds a #define, so that every use of the name in
// the program turns into the expression.
struct Rewrite {
    std::string name;         // the variable as the cross compiler declared it
    std::string replacement;  // what replaces its declaration line ("" removes it)
    std::string define;       // the expression that stands for it
    bool onlyVec4 = false;    // applies only where the variable is declared vec4
};

struct InterfaceVariable {
    spvc_variable_id id;
    std::string semantic;
};

std::vector<InterfaceVariable> Interface(spvc_compiler compiler, spvc_resources resources,
                                         spvc_resource_type type) {
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    spvc_resources_get_resource_list_for_type(resources, type, &list, &count);
    std::vector<InterfaceVariable> variables;
    for (size_t i = 0; i < count; ++i) {
        // The semantic is present because Compile turns on the HLSL functionality extension. A
        // variable without one gets an empty string, which the semantic lookups refuse.
        const char* semantic =
            spvc_compiler_get_decoration_string(compiler, list[i].id, SpvDecorationUserSemantic);
        variables.push_back({list[i].id, semantic ? semantic : ""});
    }
    return variables;
}

// Carries one program through all the steps. It keeps references to the request, the result and
// the error string, which must outlive it. Run does not reset rewrites_ or flattened_, so each
// translation needs a new object.
class Translation {
public:
    Translation(const TranslateRequest& request, TranslatedStage& out, std::string& errors)
        : request_(request), out_(out), errors_(errors) {}

    // When this returns false, `out_` may already hold includes or constants from the steps that
    // worked, so its contents count just on success.
    bool Run() {
        InitialiseCompilerOnce();
        out_ = {};
        out_.stage = request_.stage;
        prepass_ = PrepareHlsl(request_.source);
        // Has to come before Compile, since the parser's recursion is what the limit guards.
        // Included files are checked one by one in SourceIncluder.
        if (prepass_.deepestNesting > kNestingLimit) {
            errors_ = TooDeepError(request_.sourceName);
            return false;
        }
        std::vector<uint32_t> spirv;
        if (!Compile(spirv) || !Validate(spirv)) {
            return false;
        }
        return Cross(spirv);
    }

private:
    bool Vertex() const { return request_.stage == ShaderStage::kVertex; }

    bool Compile(std::vector<uint32_t>& spirv) {
        const EShLanguage language = Vertex() ? EShLangVertex : EShLangFragment;
        glslang::TShader shader(language);
        const char* text = prepass_.text.c_str();
        const int length = static_cast<int>(prepass_.text.size());
        const char* name = request_.sourceName.c_str();
        // The shader keeps these pointers and does not copy the text, so the strings behind them
        // have to last until parse returns.
        shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
        std::string preamble;
        for (const ShaderMacro& macro : request_.macros) {
            // A name that is no identifier would turn the preamble into code.
            if (macro.name.empty() ||
                !std::all_of(macro.name.begin(), macro.name.end(), [](char c) {
                    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                })) {
                errors_ = "invalid define name '" + macro.name + "'";
                return false;
            }
            std::string value = macro.value;
            // A newline would end the #define and turn the rest of the value into program code:
            // "1\nfoo" goes out as "1 foo".
            std::replace(value.begin(), value.end(), '\n', ' ');
            preamble += "#define " + macro.name + " " + value + "\n";
        }
        // The preamble is kept by pointer as well, so the string is declared outside the loop and
        // lives on through the parse.
        shader.setPreamble(preamble.c_str());
        // The source must call its entry function "main".
        shader.setEntryPoint("main");
        shader.setSourceEntryPoint("main");
        shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientOpenGL, 100);
        shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
        shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
        // Makes the compiler write each variable's semantic into the SPIR-V, which Interface reads
        // back. Without it MapInterface would see empty names.
        shader.setEnvTargetHlslFunctionality1();
        shader.setHlslIoMapping(true);
        // Gives samplers without a stated register a binding of their own; MapSamplers later takes
        // the binding as the sampler number.
        shader.setAutoMapBindings(true);
        shader.setAutoMapLocations(true);
        // Without the Direct3D 9 mode, sampler2D and tex2D come out as code that only fails
        // much later, in the validator or the driver.
        const auto messages = static_cast<EShMessages>(
            EShMsgSpvRules | EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgHlslLegalization);
        SourceIncluder includer(request_.include, out_);
        if (!shader.parse(GetDefaultResources(), 100, false, messages, includer)) {
            // An include refused for its nesting looks like a missing file to the compiler, so the
            // includer is asked first for the better message.
            errors_ = includer.TooDeep().empty() ? std::string(shader.getInfoLog())
                                                 : TooDeepError(includer.TooDeep());
            return false;
        }
        // Declared after the shader and so destroyed before it, as glslang requires: a program
        // refers to its shaders without owning them.
        glslang::TProgram program;
        program.addShader(&shader);
        // mapIO is the step that hands out the automatic bindings and locations asked for above,
        // so it has to run before code is generated.
        if (!program.link(messages) || !program.mapIO()) {
            errors_ = std::string(shader.getInfoLog()) + program.getInfoLog();
            return false;
        }
        glslang::SpvOptions options;
        options.disableOptimizer = false;  // HLSL needs legalising before it is valid SPIR-V
        spv::SpvBuildLogger logger;
        glslang::GlslangToSpv(*program.getIntermediate(language), spirv, &logger, &options);
        if (spirv.empty()) {
            errors_ = "no code generated: " + logger.getAllMessages();
            return false;
        }
        return true;
    }

    bool Validate(const std::vector<uint32_t>& spirv) {
        // The same OpenGL 4.5 rules the compiler was told to aim for.
        spvtools::SpirvTools tools(SPV_ENV_OPENGL_4_5);
        std::string messages;
        // Validate itself returns just true or false; the reasons arrive through this callback,
        // one line each.
        tools.SetMessageConsumer(
            [&](spv_message_level_t, const char*, const spv_position_t&, const char* message) {
                messages += message;
                messages += '\n';
            });
        if (!tools.Validate(spirv)) {
            errors_ = "invalid SPIR-V: " + messages;
            return false;
        }
        return true;
    }

    // Each call in the first condition fills the handle the next one needs, and || stops at the
    // first failure. The compiler takes over the parsed code.
    bool Cross(const std::vector<uint32_t>& spirv) {
        CrossContext cross;
        spvc_parsed_ir ir = nullptr;
        spvc_compiler compiler = nullptr;
        spvc_resources resources = nullptr;
        if (spvc_context_parse_spirv(cross.context, spirv.data(), spirv.size(), &ir) !=
                SPVC_SUCCESS ||
            spvc_context_create_compiler(cross.context, SPVC_BACKEND_GLSL, ir,
                                         SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                         &compiler) != SPVC_SUCCESS ||
            spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS) {
            errors_ = "cross compiler: " + cross.error;
            return false;
        }
        // These must run before the compile call, because the names, offsets, bindings and
        // locations they set decide the text that comes out.
        if (!MapConstants(compiler, resources) || !MapSamplers(compiler, resources) ||
            !MapInterface(compiler, resources)) {
            return false;
        }
        spvc_compiler_options options = nullptr;
        spvc_compiler_create_compiler_options(compiler, &options);
        spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS,
                                       SPVC_FALSE);
        spvc_compiler_install_compiler_options(compiler, options);
        const char* glsl = nullptr;
        if (spvc_compiler_compile(compiler, &glsl) != SPVC_SUCCESS || !glsl) {
            errors_ = "cross compiler: " + cross.error;
            return false;
        }
        // The text belongs to the context. Finish takes it as a std::string, which copies it while
        // `cross` is still alive.
        return Finish(glsl);
    }

    // Gives each global the program reads a place in the stage's register file, records it for the
    // caller and turns the block into a plain vec4 array.
    bool MapConstants(spvc_compiler compiler, spvc_resources resources) {
        const spvc_reflected_resource* blocks = nullptr;
        size_t blockCount = 0;
        spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER,
                                                  &blocks, &blockCount);
        // A program without globals is fine. flattened_ stays false and Finish looks for no array.
        if (blockCount == 0) {
            return true;
        }
        if (blockCount > 1) {
            errors_ = "constant buffers other than the globals are not supported";
            return false;
        }
        const spvc_reflected_resource& block = blocks[0];
        const spvc_type blockType = spvc_compiler_get_type_handle(compiler, block.base_type_id);
        const unsigned members = spvc_type_get_num_member_types(blockType);

        // Globals the program does not read are left out: they take no register and do not appear
        // in out_.constants.
        std::set<unsigned> active;
        const spvc_buffer_range* ranges = nullptr;
        size_t rangeCount = 0;
        spvc_compiler_get_active_buffer_ranges(compiler, block.id, &ranges, &rangeCount);
        for (size_t i = 0; i < rangeCount; ++i) {
            active.insert(ranges[i].index);
        }

        const uint32_t fileSize = Vertex() ? kVertexRegisters : kPixelRegisters;
        std::vector<bool> used(fileSize, false);
        struct Member {
            unsigned index;
            ShaderConstant constant;
            bool placed;
        };
        std::vector<Member> list;
        for (unsigned k = 0; k < members; ++k) {
            if (!active.count(k)) {
                continue;
            }
            Member member{k, {}, false};
            const char* memberName = spvc_compiler_get_member_name(compiler, block.base_type_id, k);
            member.constant.name = memberName ? memberName : "";
            const spvc_type_id typeId = spvc_type_get_member_type(blockType, k);
            const spvc_type type = spvc_compiler_get_type_handle(compiler, typeId);
            size_t size = 0;
            spvc_compiler_get_declared_struct_member_size(compiler, blockType, k, &size);
            // Rounds bytes up to whole 16-byte registers: a float of 4 bytes gives 19 / 16 = 1,
            // and a 64-byte matrix gives 79 / 16 = 4.
            member.constant.registerCount = static_cast<uint32_t>((size + 15) / 16);
            // Just one array dimension is looked at, and only when its size is a plain number. An
            // unsized array counts as one element.
            if (spvc_type_get_num_array_dimensions(type) > 0 &&
                spvc_type_array_dimension_is_literal(type, 0)) {
                member.constant.elements =
                    std::max<uint32_t>(1, spvc_type_get_array_dimension(type, 0));
            }
            member.constant.type = spvc_type_get_basetype(type) == SPVC_BASETYPE_STRUCT
                                       ? kParameterVoid
                                       : kParameterFloat;
            // The compiler saw these globals as float after the pre-pass, so the type the source
            // declared is restored here for the caller.
            for (const auto& [name, integerType] : prepass_.integerGlobals) {
                if (name == member.constant.name) {
                    member.constant.type = integerType;
                }
            }
            if (std::find(prepass_.explicitRegisters.begin(), prepass_.explicitRegisters.end(),
                          member.constant.name) != prepass_.explicitRegisters.end()) {
                // The front end turns register(c5) into byte offset 80, and 80 / 16 gives 5 back.
                const uint32_t offset = spvc_compiler_get_member_decoration(
                    compiler, block.base_type_id, k, SpvDecorationOffset);
                member.constant.registerIndex = offset / 16;
                if (!Claim(used, member.constant)) {
                    return false;
                }
                // Stated registers are all claimed in this first loop, so the search below cannot
                // hand one of them to an earlier global.
                member.placed = true;
            }
            list.push_back(member);
        }
        // The rule for globals without a stated register: declaration order, lowest free run.
        for (Member& member : list) {
            if (member.placed) {
                continue;
            }
            const uint32_t count = member.constant.registerCount;
            bool found = false;
            // Tries each start from 0 upwards. With c0 and c2 taken, a one-register constant lands
            // in c1 and a four-register matrix in c3 to c6. The first test stops a constant larger
            // than the file from being tried at all.
            for (uint32_t first = 0; count <= fileSize && first + count <= fileSize; ++first) {
                if (std::none_of(used.begin() + first, used.begin() + first + count,
                                 [](bool b) { return b; })) {
                    member.constant.registerIndex = first;
                    found = true;
                    break;
                }
            }
            if (!found) {
                errors_ = "too many constants: '" + member.constant.name +
                          "' does not fit the register file";
                return false;
            }
            // Cannot fail: the run was just found free and inside the file.
            Claim(used, member.constant);
        }
        for (const Member& member : list) {
            // Writes the choice back as a byte offset, so register 5 becomes 80 and the flattened
            // code reads element 5 of the array.
            spvc_compiler_set_member_decoration(compiler, block.base_type_id, member.index,
                                                SpvDecorationOffset,
                                                member.constant.registerIndex * 16);
            out_.constants.push_back(member.constant);
        }
        const char* arrayName = Vertex() ? "vs_c" : "ps_c";
        // Finish finds the flattened array by this name, so the two spellings must agree.
        spvc_compiler_set_name(compiler, block.id, arrayName);
        spvc_compiler_set_name(compiler, block.base_type_id, arrayName);
        if (spvc_compiler_flatten_buffer_block(compiler, block.id) != SPVC_SUCCESS) {
            errors_ = "the constants cannot be flattened";
            return false;
        }
        flattened_ = true;
        return true;
    }

    // Marks the constant's registers as taken, or sets the error when they leave the file or are
    // in use. After an overlap some may already be marked, which does no harm because the caller
    // gives up.
    bool Claim(std::vector<bool>& used, const ShaderConstant& constant) {
        const uint32_t first = constant.registerIndex;
        // Written with a subtraction so that a huge count cannot wrap the sum. In a file of 224,
        // two registers from 223 fail, since 2 > 1.
        if (first >= used.size() || constant.registerCount > used.size() - first) {
            errors_ = "constant '" + constant.name + "' lies outside the register file";
            return false;
        }
        for (uint32_t r = first; r < first + constant.registerCount; ++r) {
            if (used[r]) {
                errors_ = "constant '" + constant.name + "' overlaps another constant";
                return false;
            }
            used[r] = true;
        }
        return true;
    }

    bool MapSamplers(spvc_compiler compiler, spvc_resources resources) {
        const spvc_reflected_resource* list = nullptr;
        size_t count = 0;
        spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SEPARATE_IMAGE,
                                                  &list, &count);
        // A separate image comes from a texture object used without a combined sampler, which has
        // no counterpart in the numbering used here.
        if (count != 0) {
            errors_ = "textures must be sampled through sampler types";
            return false;
        }
        spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE,
                                                  &list, &count);
        const uint32_t limit = Vertex() ? kVertexSamplers : kPixelSamplers;
        for (size_t i = 0; i < count; ++i) {
            ShaderConstant constant;
            constant.name = list[i].name;
            const spvc_type type = spvc_compiler_get_type_handle(compiler, list[i].type_id);
            switch (spvc_type_get_image_dimension(type)) {
                case SpvDim1D:
                    constant.type = kParameterSampler1D;
                    break;
                case SpvDim3D:
                    constant.type = kParameterSampler3D;
                    break;
                case SpvDimCube:
                    constant.type = kParameterSamplerCube;
                    break;
                // Plain 2D samplers end here, and so does any dimension not listed above.
                default:
                    constant.type = kParameterSampler2D;
                    break;
            }
            if (spvc_type_get_num_array_dimensions(type) > 0) {
                constant.elements = std::max<uint32_t>(1, spvc_type_get_array_dimension(type, 0));
            }
            constant.registerIndex =
                spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
            constant.registerCount = constant.elements;
            // An array must fit whole: three pixel samplers from number 14 fail, because 3 is more
            // than 16 - 14.
            if (constant.registerIndex >= limit ||
                constant.elements > limit - constant.registerIndex) {
                errors_ = "sampler '" + constant.name + "' has no sampler number";
                return false;
            }
            // Just the GLSL binding moves to the vertex units. The registerIndex given to the
            // caller stays the program's own number, so vertex sampler 1 is reported as 1 but
            // bound to unit 17.
            spvc_compiler_set_decoration(
                compiler, list[i].id, SpvDecorationBinding,
                constant.registerIndex + (Vertex() ? kVertexSamplerUnitBase : 0));
            // A sampler is found by its unit alone. The uniform location the front end gives it
            // counts from 0 in each stage, so a vertex program's sampler and a pixel program's
            // would share a location and the pair would not link.
            spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
            out_.constants.push_back(constant);
        }
        return true;
    }

    // Gives each input and output a name built from its semantic, then either sets its location or
    // queues a rewrite to a built-in or a carrier.
    bool MapInterface(spvc_compiler compiler, spvc_resources resources) {
        for (const InterfaceVariable& input :
             Interface(compiler, resources, SPVC_RESOURCE_TYPE_STAGE_INPUT)) {
            std::string base;
            uint32_t index = 0;
            SplitSemantic(input.semantic, base, index);
            // A name made from the semantic in capitals can be found again by Finish, however the
            // source spelled it.
            const std::string name = "qz_in_" + Upper(input.semantic);
            spvc_compiler_set_name(compiler, input.id, name.c_str());
            if (Vertex()) {
                const int32_t location = VertexInputLocation(input.semantic);
                if (location < 0) {
                    errors_ = "vertex input semantic '" + input.semantic + "' is not supported";
                    return false;
                }
                spvc_compiler_set_decoration(compiler, input.id, SpvDecorationLocation,
                                             static_cast<uint32_t>(location));
                // Four-component inputs read through the packed-type fix-up; the others never
                // see a fourth component.
                const std::string raw = "qz_input" + std::to_string(location);
                // For a vec4 POSITION the line becomes "layout(location = 0) in vec4 qz_input0;"
                // and each use becomes "qz_VertexInput(qz_input0, 0u)". An input of another type
                // keeps its declaration and the location set above.
                rewrites_.push_back(
                    {name,
                     "layout(location = " + std::to_string(location) + ") in vec4 " + raw + ";",
                     "qz_VertexInput(" + raw + ", " + std::to_string(location) + "u)", true});
            } else if (base == "VPOS" || base == "SV_POSITION" || base == "POSITION") {
                // Finish compares the define with this exact word to apply the pixel offset, so
                // the spelling matters there.
                rewrites_.push_back({name, "", "gl_FragCoord"});
            } else if (base == "VFACE" || base == "SV_ISFRONTFACE") {
                // The face arrives as a signed number, positive for front faces, in place of the
                // built-in's true or false.
                rewrites_.push_back({name, "", "(gl_FrontFacing ? 1.0 : -1.0)"});
            } else if (!Varying(compiler, input.id, input.semantic, name, "in")) {
                return false;
            }
        }
        for (const InterfaceVariable& output :
             Interface(compiler, resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT)) {
            std::string base;
            uint32_t index = 0;
            SplitSemantic(output.semantic, base, index);
            const std::string name = "qz_out_" + Upper(output.semantic);
            spvc_compiler_set_name(compiler, output.id, name.c_str());
            if (Vertex() && ((base == "POSITION" && index == 0) || base == "SV_POSITION")) {
                // The empty replacement removes the declaration, since the built-in needs none.
                rewrites_.push_back({name, "", "gl_Position"});
            } else if (Vertex() && base == "PSIZE") {
                rewrites_.push_back({name, "", "gl_PointSize"});
            } else if (Vertex()) {
                if (!Varying(compiler, output.id, output.semantic, name, "out")) {
                    return false;
                }
            } else if (base == "DEPTH" || base == "SV_DEPTH") {
                rewrites_.push_back({name, "", "gl_FragDepth"});
            } else if ((base == "COLOR" || base == "SV_TARGET") && index < 4) {
                // The index is the render target: COLOR or COLOR0 goes to location 0, the one
                // MainEnding looks for, and COLOR3 to location 3.
                spvc_compiler_set_decoration(compiler, output.id, SpvDecorationLocation, index);
            } else {
                errors_ = "pixel output semantic '" + output.semantic + "' is not supported";
                return false;
            }
        }
        return true;
    }

    // Varyings travel as vec4 at their semantic's location; the program's own variable
    // becomes a view of the components it declared.
    bool Varying(spvc_compiler compiler, spvc_variable_id id, const std::string& semantic,
                 const std::string& name, const char* direction) {
        // A pixel input float2 with TEXCOORD0 gets location 2. Its line becomes "layout(location =
        // 2) in vec4 qz_varying2;" and its name is defined as "qz_varying2.xy". Both stages use
        // the same table, so their carriers meet.
        const int32_t location = VaryingLocation(semantic);
        if (location < 0) {
            errors_ = "varying semantic '" + semantic + "' is not supported";
            return false;
        }
        spvc_compiler_set_decoration(compiler, id, SpvDecorationLocation,
                                     static_cast<uint32_t>(location));
        const std::string carrier = "qz_varying" + std::to_string(location);
        Rewrite rewrite;
        rewrite.name = name;
        rewrite.replacement = "layout(location = " + std::to_string(location) + ") " + direction +
                              " vec4 " + carrier + ";";
        rewrite.define = carrier + "%";  // the swizzle follows once the type is known
        if (Vertex()) {
            rewrite.replacement.clear();  // every vertex program declares all carriers
        }
        rewrites_.push_back(rewrite);
        return true;
    }

    // Edits the generated GLSL as lines: first the queued rewrites, then the header below
    // #version, then the code at the start and end of main. It depends on the layout SPIRV-Cross
    // writes, such as a brace on its own line.
    bool Finish(const std::string& glsl) {
        std::vector<std::string> lines = SplitLines(glsl);
        std::string defines;
        std::string initialisers;
        for (const Rewrite& rewrite : rewrites_) {
            const size_t at = FindDeclaration(lines, rewrite.name);
            if (at == lines.size()) {
                continue;  // the program never touches it
            }
            // Three or fewer components: the original declaration stays and nothing is defined.
            if (rewrite.onlyVec4 && DeclaredType(lines[at], rewrite.name) != "vec4") {
                continue;
            }
            std::string define = rewrite.define;
            // The '%' marks a define that still lacks its swizzle, which can be known just now
            // that the declared type can be read from the line.
            if (!define.empty() && define.back() == '%') {
                std::string swizzle;
                const std::string type = DeclaredType(lines[at], rewrite.name);
                if (!SwizzleFor(type, swizzle)) {
                    errors_ =
                        "varying '" + rewrite.name + "' of type " + type + " is not supported";
                    return false;
                }
                define.pop_back();
                define += swizzle;
            }
            if (rewrite.define == "gl_FragCoord") {
                // Direct3D gives the pixel's corner, in the components the program declared.
                std::string swizzle;
                SwizzleFor(DeclaredType(lines[at], rewrite.name), swizzle);
                // The pixel whose centre is at (10.5, 20.5) reads as (10, 20); depth and w are
                // left alone.
                define = "(gl_FragCoord - vec4(0.5, 0.5, 0.0, 0.0))" + swizzle;
            }
            // The line is replaced in place, even by an empty one, so that no other line changes
            // its index.
            lines[at] = rewrite.replacement;
            defines += "#define " + rewrite.name + " " + define + "\n";
        }
        if (Vertex()) {
            // A pixel program may read any varying, so every vertex program writes them all;
            // what the program leaves alone reads as (0, 0, 0, 1).
            for (int32_t location = 0; location < kVaryingLocations; ++location) {
                const std::string carrier = "qz_varying" + std::to_string(location);
                defines += "layout(location = " + std::to_string(location) + ") out vec4 " +
                           carrier + ";\n";
                // These go at the top of main, so whatever the program writes itself comes later
                // and wins.
                initialisers += "    " + carrier + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
            }
        }
        defines += kProgramStateBlock;
        // Taken after the rewrites, since it reads the output declarations from the edited lines.
        const std::string ending = MainEnding(lines);
        std::string text;
        bool headerDone = false;
        bool inMain = false;
        const std::string flattened = Vertex() ? "uniform vec4 vs_c[" : "uniform vec4 ps_c[";
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string line = lines[i];
            // The cross compiler sizes its array to what this program uses. A block with the full
            // register file takes its place, so the layout is the same for every program of a
            // stage, and the array keeps its name so the code that reads it still works. The two
            // stages use different bindings.
            if (flattened_ && line.rfind(flattened, 0) == 0) {
                line = Vertex() ? "layout(std140, binding = 0) uniform qz_VertexConstants\n{\n"
                                  "    vec4 vs_c[256];\n};"
                                : "layout(std140, binding = 1) uniform qz_PixelConstants\n{\n"
                                  "    vec4 ps_c[224];\n};";
            }
            text += line;
            text += '\n';
            // GLSL wants #version ahead of any other code, so the definitions follow it directly,
            // and they still come before every use.
            if (!headerDone && line.rfind("#version", 0) == 0) {
                text += defines;
                headerDone = true;
            }
            if (line == "void main()" && i + 1 < lines.size() && lines[i + 1] == "{") {
                text += "{\n";
                text += initialisers;
                // Skips the brace line, which was already written above.
                ++i;
                inMain = true;
                // An empty main has no last statement to wait for, so the ending goes in at once.
                if (i + 1 < lines.size() && lines[i + 1] == "}") {
                    text += ending;
                    inMain = false;
                }
                continue;
            }
            // Statements and inner blocks are indented, so the first "}" in column one after main
            // opens is the end of main. The ending goes in just before it.
            if (inMain && i + 1 < lines.size() && lines[i + 1] == "}") {
                text += ending;
                inMain = false;
            }
        }
        out_.glsl = std::move(text);
        return true;
    }

    // What every program does last, for the states a core context leaves to programs: a
    // vertex program writes one clip distance per user plane, a pixel program runs the alpha
    // test on its first colour.
    std::string MainEnding(const std::vector<std::string>& lines) const {
        std::string ending;
        if (Vertex()) {
            // Runs after the program's own code, when gl_Position has its final value.
            for (uint32_t i = 0; i < kUserClipPlanes; ++i) {
                const std::string index = std::to_string(i);
                ending += "    gl_ClipDistance[" + index + "] = dot(gl_Position, qz_clipPlanes[" +
                          index + "]);\n";
            }
            return ending;
        }
        const std::string prefix = "layout(location = 0) out ";
        for (const std::string& line : lines) {
            // An empty line fails the prefix test first, so back() is not called on it.
            if (line.rfind(prefix, 0) != 0 || line.back() != ';') {
                continue;
            }
            // "layout(location = 0) out vec4 qz_out_COLOR0;" leaves "vec4 qz_out_COLOR0", which is
            // split at the space into type and name.
            const std::string declaration =
                line.substr(prefix.size(), line.size() - prefix.size() - 1);
            const size_t space = declaration.find(' ');
            if (space == std::string::npos) {
                break;
            }
            const std::string type = declaration.substr(0, space);
            const std::string name = declaration.substr(space + 1);
            // A vec4 is tested by its fourth component and a single float by its own value. A vec2
            // or vec3 carries no alpha, so the ending stays empty and no test is made.
            if (type == "vec4") {
                ending = "    if (!qz_AlphaPasses(" + name + ".w)) discard;\n";
            } else if (type == "float") {
                ending = "    if (!qz_AlphaPasses(" + name + ")) discard;\n";
            }
            break;
        }
        return ending;
    }

    const TranslateRequest& request_;
    TranslatedStage& out_;
    std::string& errors_;
    HlslPrepass prepass_;
    // Filled by MapInterface and Varying, used up in order by Finish.
    std::vector<Rewrite> rewrites_;
    // Set by MapConstants once the globals have become an array; tells Finish to look for that
    // array.
    bool flattened_ = false;
};

}  // namespace

// Fixed attribute slots 0 to 15, one for each supported semantic, or -1 for one that has none. A
// missing digit means index 0, so "TEXCOORD" gives 8, "TEXCOORD3" gives 11 and "TEXCOORD8" gives
// -1.
int32_t VertexInputLocation(const std::string& semantic) {
    std::string base;
    uint32_t index = 0;
    SplitSemantic(semantic, base, index);
    if ((base == "POSITION" || base == "POSITIONT" || base == "SV_POSITION") && index == 0) {
        return 0;
    }
    if (base == "BLENDWEIGHT" && index == 0) {
        return 1;
    }
    if (base == "BLENDINDICES" && index == 0) {
        return 2;
    }
    if (base == "NORMAL" && index == 0) {
        return 3;
    }
    if (base == "COLOR" && index < 2) {
        return 4 + static_cast<int32_t>(index);
    }
    if (base == "TANGENT" && index == 0) {
        return 6;
    }
    if (base == "BINORMAL" && index == 0) {
        return 7;
    }
    if (base == "TEXCOORD" && index < 8) {
        return 8 + static_cast<int32_t>(index);
    }
    return -1;
}

// A numbering apart from the vertex inputs: here "TEXCOORD3" gives 5, not 11. The highest result,
// 10 for fog, must stay below kVaryingLocations, or a pixel program could read a carrier that no
// vertex program declares.
int32_t VaryingLocation(const std::string& semantic) {
    std::string base;
    uint32_t index = 0;
    SplitSemantic(semantic, base, index);
    if (base == "COLOR" && index < 2) {
        return static_cast<int32_t>(index);
    }
    if (base == "TEXCOORD" && index < 8) {
        return 2 + static_cast<int32_t>(index);
    }
    if (base == "FOG" && index == 0) {
        return 10;
    }
    return -1;
}

bool TranslateHlsl(const TranslateRequest& request, TranslatedStage& out, std::string& errors) {
    // Empties the caller's string so that a message from an earlier call is not taken for this
    // one's.
    errors.clear();
    Translation translation(request, out, errors);
    return translation.Run();
}

}  // namespace qz::platform::d3d
