// The HLSL translator: the effect-syntax pre-pass, register and sampler numbering, semantics,
// and a corpus of programs shaped like the effect files' that must translate, compile and link.
#include "platform/d3d/hlsl_translator.h"
#include "platform/d3d/direct3d.h"
#include "platform/d3d/hlsl_prepass.h"
#include "platform/d3d/shader_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace d3d = qz::platform::d3d;

// Checks the HLSL translator mostly by what it returns: snippets and corpus files go through the
// pre-pass or the translator, and the tests search the GLSL, the constant list and the error text.
// These cases share the small helpers and need no GL. The corpus fixture goes further: with a
// device alive, it translates the .hlsl files, compiles the results and links them through a
// program cache. Corpus text is read as raw bytes, and a file that cannot be opened gives empty
// text.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

const std::filesystem::path kCorpus = std::filesystem::path(QZ_TEST_DATA_DIR) / "hlsl";

// Includes are looked up in the corpus folder alone, and a name not found there makes the handler
// return false, which the error test relies on. The source name matters too: it is the prefix of
// the nesting errors compared below. Tests that need macros or another include handler change the
// returned request.
d3d::TranslateRequest Request(d3d::ShaderStage stage, const std::string& source) {
    d3d::TranslateRequest request;
    request.stage = stage;
    request.source = source;
    request.sourceName = "test";
    request.include = [](const std::string& name, std::string& text) {
        const auto path = kCorpus / name;
        if (!std::filesystem::exists(path)) {
            return false;
        }
        text = ReadText(path);
        return true;
    };
    return request;
}

// The pointer leads into the stage's own list, so it must not be used once that stage is
// translated into again. Null means the name is not listed, which is also how a test sees that an
// unused uniform was dropped.
const d3d::ShaderConstant* FindConstant(const d3d::TranslatedStage& stage,
                                        const std::string& name) {
    for (const auto& constant : stage.constants) {
        if (constant.name == name) {
            return &constant;
        }
    }
    return nullptr;
}

TEST(HlslPrepass, StripsEffectSyntaxAndKeepsTheProgram) {
    const auto result = d3d::PrepareHlsl(ReadText(kCorpus / "ps_effect_syntax.hlsl"));
    EXPECT_EQ(result.text.find("texture"), std::string::npos);
    EXPECT_EQ(result.text.find("sampler_state"), std::string::npos);
    EXPECT_EQ(result.text.find("technique"), std::string::npos);
    EXPECT_EQ(result.text.find("ResourceName"), std::string::npos);
    // The sampler keeps its name but loses its state block, so the tex2D call below still has
    // something to refer to. The searches are case-sensitive and look through the whole text, so
    // one leftover word anywhere fails them.
    EXPECT_NE(result.text.find("sampler DiffuseSampler;"), std::string::npos);
    EXPECT_NE(result.text.find("return tex2D(DiffuseSampler, uv) * Colour;"), std::string::npos);
    ASSERT_EQ(result.explicitRegisters.size(), 1u);
    EXPECT_EQ(result.explicitRegisters[0], "Colour");
}

// Only uniforms change type. N must remain an int because it sizes the array a, and a function's
// parameters and result are not globals. The original types are not lost: integerGlobals lists
// each changed name with its component count, so int2 Count gives 2.
TEST(HlslPrepass, IntegerUniformsBecomeFloatsButConstantsStay) {
    const auto result = d3d::PrepareHlsl(
        "bool Flag : register(b3);\nuniform int2 Count;\nstatic const int N = 4;\n"
        "int Helper(int x) { return x; }\nfloat4 a[N];\n");
    EXPECT_NE(result.text.find("float Flag "), std::string::npos) << result.text;
    EXPECT_EQ(result.text.find("register"), std::string::npos) << result.text;
    EXPECT_NE(result.text.find("uniform float2 Count;"), std::string::npos);
    EXPECT_NE(result.text.find("static const int N = 4;"), std::string::npos);
    EXPECT_NE(result.text.find("int Helper(int x)"), std::string::npos);
    ASSERT_EQ(result.integerGlobals.size(), 2u);
    EXPECT_EQ(result.integerGlobals[0], std::make_pair(std::string("Flag"), 1u));
    EXPECT_EQ(result.integerGlobals[1], std::make_pair(std::string("Count"), 2u));
}

// M is fixed at c4 and covers c4 to c7. The others fill the free registers in order of
// declaration: A takes c0, Arr needs three in a row and fits c1 to c3, and S must go past M to c8.
// Unused takes no register, or S would be at c9. B follows at c9.
TEST(HlslTranslator, RegistersFollowTheSourceOrTheDeclarationOrder) {
    const char* source = R"(
float4 A;
float4x4 M : register(c4);
float4 Arr[3];
float Unused;
float S;
bool B;
float4 main(float4 p : POSITION) : POSITION {
    float4 r = mul(p, M) + A + Arr[2] * S;
    if (B) r.x = 0;
    return r;
})";
    d3d::TranslatedStage out;
    std::string errors;
    ASSERT_TRUE(d3d::TranslateHlsl(Request(d3d::ShaderStage::kVertex, source), out, errors))
        << errors;
    struct Expected {
        const char* name;
        uint32_t index, count, elements, type;
    };
    // The columns are first register, register count, array elements and type. A matrix is one
    // element over four registers, while Arr is three elements of one register each. B is still
    // reported with its own type, 1, where the float constants have 3.
    const Expected expected[] = {{"A", 0, 1, 1, 3},
                                 {"M", 4, 4, 1, 3},
                                 {"Arr", 1, 3, 3, 3},
                                 {"S", 8, 1, 1, 3},
                                 {"B", 9, 1, 1, 1}};
    for (const auto& e : expected) {
        const auto* constant = FindConstant(out, e.name);
        ASSERT_NE(constant, nullptr) << e.name;
        EXPECT_EQ(constant->registerIndex, e.index) << e.name;
        EXPECT_EQ(constant->registerCount, e.count) << e.name;
        EXPECT_EQ(constant->elements, e.elements) << e.name;
        EXPECT_EQ(constant->type, e.type) << e.name;
    }
    EXPECT_EQ(FindConstant(out, "Unused"), nullptr);
    EXPECT_NE(out.glsl.find("vec4 vs_c[256];"), std::string::npos);
    EXPECT_NE(out.glsl.find("binding = 0"), std::string::npos);
    EXPECT_NE(out.glsl.find("gl_Position"), std::string::npos) << out.glsl;
}

TEST(HlslTranslator, SamplersKeepTheirDirect3DNumbers) {
    d3d::TranslatedStage out;
    std::string errors;
    ASSERT_TRUE(d3d::TranslateHlsl(
        Request(d3d::ShaderStage::kPixel, ReadText(kCorpus / "ps_envmap.hlsl")), out, errors))
        << errors;
    const auto* env = FindConstant(out, "EnvMap");
    const auto* base = FindConstant(out, "Base");
    ASSERT_TRUE(env && base);
    EXPECT_EQ(env->type, d3d::kParameterSamplerCube);
    EXPECT_EQ(base->type, d3d::kParameterSampler2D);
    EXPECT_NE(env->registerIndex, base->registerIndex);
    // The order of the two is left open: being different and adding up to less than 2, they can
    // only be 0 and 1.
    EXPECT_LT(env->registerIndex + base->registerIndex, 2u);

    // The same stage is filled again here, so env and base must not be used from this point on.
    ASSERT_TRUE(d3d::TranslateHlsl(
        Request(d3d::ShaderStage::kVertex, ReadText(kCorpus / "vs_vertex_texture.hlsl")), out,
        errors))
        << errors;
    const auto* height = FindConstant(out, "HeightMap");
    ASSERT_NE(height, nullptr);
    // The constant keeps the number within its own stage. Only the binding in the GLSL is moved up
    // for vertex samplers, by 16: 16 + 1 = 17.
    EXPECT_EQ(height->registerIndex, 1u);
    // Vertex sampler 1 is Direct3D sampler 258, GL unit 17.
    EXPECT_NE(out.glsl.find("binding = 17"), std::string::npos) << out.glsl;
}

// Case does not matter, and a name without a number means index 0. The values fit TEXCOORDn at 8 +
// n for vertex inputs and 2 + n for varyings. TEXCOORD8 would then be 16, past the last input at
// 15, or 10, which is FOG's varying, so both lookups give -1, as for an unknown name.
TEST(HlslTranslator, SemanticsGiveLocationsAndBuiltIns) {
    EXPECT_EQ(d3d::VertexInputLocation("POSITION"), 0);
    EXPECT_EQ(d3d::VertexInputLocation("normal"), 3);
    EXPECT_EQ(d3d::VertexInputLocation("COLOR1"), 5);
    EXPECT_EQ(d3d::VertexInputLocation("TEXCOORD7"), 15);
    EXPECT_EQ(d3d::VertexInputLocation("TEXCOORD8"), -1);
    EXPECT_EQ(d3d::VaryingLocation("COLOR0"), 0);
    EXPECT_EQ(d3d::VaryingLocation("TEXCOORD3"), 5);
    EXPECT_EQ(d3d::VaryingLocation("FOG"), 10);
    EXPECT_EQ(d3d::VaryingLocation("TEXCOORD8"), -1);
    EXPECT_EQ(d3d::VaryingLocation("WHATEVER"), -1);

    d3d::TranslatedStage out;
    std::string errors;
    ASSERT_TRUE(d3d::TranslateHlsl(
        Request(d3d::ShaderStage::kPixel, ReadText(kCorpus / "ps_vpos_vface.hlsl")), out, errors))
        << errors;
    // These semantics turn into GL built-ins and have no location to compare, so the test looks
    // for the built-in's name in the GLSL.
    EXPECT_NE(out.glsl.find("gl_FragCoord"), std::string::npos);
    EXPECT_NE(out.glsl.find("gl_FrontFacing"), std::string::npos);
    ASSERT_TRUE(d3d::TranslateHlsl(
        Request(d3d::ShaderStage::kPixel, ReadText(kCorpus / "ps_depth.hlsl")), out, errors))
        << errors;
    EXPECT_NE(out.glsl.find("gl_FragDepth"), std::string::npos);
    ASSERT_TRUE(d3d::TranslateHlsl(
        Request(d3d::ShaderStage::kVertex, ReadText(kCorpus / "vs_psize.hlsl")), out, errors))
        << errors;
    EXPECT_NE(out.glsl.find("gl_PointSize"), std::string::npos);
}

// A pixel program keeps every carrier it declares at its location or names in any way; a
// carrier's number is never read as the start of a longer one.
TEST(HlslTranslator, APixelProgramKeepsTheVaryingsItMayRead) {
    // Bit n of the mask stands for location n. The second case counts by its layout although its
    // name says nothing, and the third by its name alone. In the fourth, declaring and using a
    // carrier still sets one bit, and an output sets none.
    const struct {
        const char* pixel;
        uint32_t reads;
    } cases[] = {
        {"layout(location = 3) in vec4 qz_varying3;\n", 1u << 3},
        {"layout(location = 1) in vec4 carried;\n", 1u << 1},
        {"in vec4 qz_varying10;\n", 1u << 10},
        {"in vec4 qz_varying1;\nvec4 x = qz_varying1.xy;\n", 1u << 1},
        {"out vec4 colour;\n", 0u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d3d::VaryingInputs(c.pixel), c.reads) << c.pixel;
    }
    const std::string vertex =
        "#version 450 core\nlayout(location = 1) out vec4 qz_varying1;\n"
        "layout(location = 10) out vec4 qz_varying10;\nvoid main()\n{\n}\n";
    EXPECT_EQ(d3d::VaryingOutputs(vertex), (1u << 1) | (1u << 10));
    // The pixel text reads only varying 10, so varying 1 stops being an output. It stays as a
    // plain global, so that vertex code assigning to it would still compile. When the pixel text
    // reads both, the vertex text comes back unchanged.
    const std::string cut = d3d::VertexTextForPixel(vertex, "in vec4 qz_varying10;\n");
    EXPECT_EQ(d3d::VaryingOutputs(cut), 1u << 10);
    EXPECT_NE(cut.find("\nvec4 qz_varying1;\n"), std::string::npos) << cut;
    EXPECT_EQ(d3d::VertexTextForPixel(vertex, "in vec4 qz_varying1;\nin vec4 qz_varying10;"),
              vertex);
}

TEST(HlslTranslator, ErrorsCarryTheCompilersText) {
    const struct {
        const char* source;
        const char* expected;
    } cases[] = {
        {"float4 main() : COLOR { return undefinedThing; }", "undefinedThing"},
        {"float4 main() : COLOR { return 1 }", "error"},
        {"#include \"missing.hlsli\"\nfloat4 main() : COLOR { return 1; }", "missing.hlsli"},
        {"", "Entry point"},
    };
    for (const auto& c : cases) {
        d3d::TranslatedStage out;
        std::string errors;
        EXPECT_FALSE(d3d::TranslateHlsl(Request(d3d::ShaderStage::kPixel, c.source), out, errors));
        EXPECT_NE(errors.find(c.expected), std::string::npos) << c.source << ": " << errors;
    }
    d3d::TranslatedStage out;
    std::string errors;
    // This program has nothing wrong in itself, so the failure must come from the macro, whose
    // name holds a line break and is no identifier.
    auto request = Request(d3d::ShaderStage::kPixel, "float4 main() : COLOR { return 1; }");
    request.macros = {{"A\n#error", "1"}};
    EXPECT_FALSE(d3d::TranslateHlsl(request, out, errors));
}

// The front end parses brackets by recursion: 100,000 of them once overflowed the stack.
TEST(HlslTranslator, SourcesNestingTooDeepAreRefusedBeforeTheCompiler) {
    // The brackets stand inside main's braces, which count as one more level: a depth of 120
    // reaches 121 and stays within the limit of 128.
    auto nested = [](int depth) {
        return "float4 main() : COLOR { return " + std::string(depth, '(') + "1" +
               std::string(depth, ')') + "; }";
    };
    d3d::TranslatedStage out;
    std::string errors;
    EXPECT_TRUE(d3d::TranslateHlsl(Request(d3d::ShaderStage::kPixel, nested(120)), out, errors))
        << errors;
    EXPECT_FALSE(
        d3d::TranslateHlsl(Request(d3d::ShaderStage::kPixel, nested(100000)), out, errors));
    EXPECT_EQ(errors, "test: brackets nest more than 128 deep");
    // The depth that counts is the text the compiler gets: an annotation the pass removes here
    // holds the closing brackets that kept the source itself at 100.
    const std::string unclosed = "float B" + std::string(100, '[') + "x <" + std::string(100, ')') +
                                 ">" + std::string(100, '(') +
                                 ";\nfloat4 main() : COLOR { return 1; }";
    EXPECT_EQ(d3d::PrepareHlsl(unclosed).deepestNesting, 201u);  // main's body on top
    EXPECT_FALSE(d3d::TranslateHlsl(Request(d3d::ShaderStage::kPixel, unclosed), out, errors));
    EXPECT_EQ(errors, "test: brackets nest more than 128 deep");

    auto request = Request(d3d::ShaderStage::kPixel,
                           "#include \"deep.hlsli\"\nfloat4 main() : COLOR { return f(); }");
    // The include handler supplies the deep text here, while the main source hardly nests at all.
    // Included text is therefore measured as well, and the error names the include instead of
    // "test".
    request.include = [](const std::string&, std::string& text) {
        text = "float4 f() { return " + std::string(100000, '[') + "; }";
        return true;
    };
    EXPECT_FALSE(d3d::TranslateHlsl(request, out, errors));
    // The errors string still held the message of the previous refusal, so an exact match shows
    // that a new error replaces the old text and is not added to it.
    EXPECT_EQ(errors, "deep.hlsli: brackets nest more than 128 deep");
}

// Both macros are needed for success: without PS20 the other branch returns an undeclared name,
// and without VALUE the first one does. The value's commas and brackets must arrive whole.
TEST(HlslTranslator, MacrosReachTheProgram) {
    auto request = Request(d3d::ShaderStage::kPixel,
                           "float4 main() : COLOR {\n#ifdef PS20\nreturn VALUE;\n#else\n"
                           "return undefinedThing;\n#endif\n}");
    request.macros = {{"PS20", "1"}, {"VALUE", "float4(1, 0, 0, 1)"}};
    d3d::TranslatedStage out;
    std::string errors;
    EXPECT_TRUE(d3d::TranslateHlsl(request, out, errors)) << errors;
}

// Shaders are compiled by GL, so a device is created before any test body runs. Shaders and caches
// made inside a test are its locals and are gone before the fixture's device is destroyed.
class HlslCorpus : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        if (!d3d::HeadlessRenderingAvailable(&reason)) {
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        direct3d = d3d::Direct3D::Create();
        d3d::PresentParameters parameters;
        parameters.backBufferWidth = parameters.backBufferHeight = 4;
        ASSERT_EQ(direct3d->CreateDevice(0, parameters, device), d3d::kOk);
    }

    // The file name chooses the stage: a leading "vs_" means vertex, and anything else is a pixel
    // program. Null comes back if there is error text or the compile fails, so callers must test
    // the result.
    std::unique_ptr<d3d::Shader> Make(const std::filesystem::path& path) {
        const bool vertex = path.filename().string().rfind("vs_", 0) == 0;
        d3d::TranslatedStage out;
        std::string errors;
        EXPECT_TRUE(d3d::TranslateHlsl(
            Request(vertex ? d3d::ShaderStage::kVertex : d3d::ShaderStage::kPixel, ReadText(path)),
            out, errors))
            << path << ": " << errors;
        if (!errors.empty()) {
            return nullptr;
        }
        auto shader = d3d::Shader::Create(out, errors);
        EXPECT_NE(shader, nullptr) << path << ": " << errors << "\n" << out.glsl;
        return shader;
    }

    std::unique_ptr<d3d::Direct3D> direct3d;
    std::unique_ptr<d3d::Device> device;
};

TEST_F(HlslCorpus, EveryProgramTranslatesCompilesAndLinks) {
    // These two are the fixed partners for the loop, so the test stops at once if either is
    // missing.
    auto colourVertex = Make(kCorpus / "vs_transform.hlsl");
    auto colourPixel = Make(kCorpus / "ps_colour.hlsl");
    ASSERT_TRUE(colourVertex && colourPixel);
    d3d::ProgramCache cache;
    size_t programs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
        // Include files end in .hlsli and are passed over, as they are not programs of their own.
        if (entry.path().extension() != ".hlsl") {
            continue;
        }
        ++programs;
        auto shader = Make(entry.path());
        // Going on to the next file lets one run report all the programs that fail.
        if (!shader) {
            continue;
        }
        std::string errors;
        const bool vertex = shader->Stage() == d3d::ShaderStage::kVertex;
        // Every vertex program links with every pixel program: try the simple partner.
        EXPECT_NE(vertex ? cache.Get(shader.get(), colourPixel.get(), &errors)
                         : cache.Get(colourVertex.get(), shader.get(), &errors),
                  0u)
            << entry.path() << ": " << errors;
    }
    // Guards against a wrong or nearly empty folder, where the loop would pass with little or
    // nothing checked.
    EXPECT_GE(programs, 20u);
    // A varying declared with fewer components than its reader still links.
    auto textured = Make(kCorpus / "vs_textured.hlsl");
    auto projected = Make(kCorpus / "ps_projected.hlsl");
    ASSERT_TRUE(textured && projected);
    std::string errors;
    EXPECT_NE(cache.Get(textured.get(), projected.get(), &errors), 0u) << errors;
    // Asking again for a pair already linked must find the stored program, so the link count may
    // not rise.
    const uint32_t links = cache.Links();
    cache.Get(textured.get(), projected.get());
    EXPECT_EQ(cache.Links(), links);
    // After the reset the cache is handed a null vertex shader, and must answer 0 even though it
    // has linked this pixel shader before.
    textured.reset();
    EXPECT_EQ(cache.Get(textured.get(), projected.get()), 0u);
}

}  // namespace
