// Fixed-function programs: the keyword tables, reading program files, transforms and material
// sent only when they change, the stage states and textures, and pictures drawn through the
// generated programs.
#include "platform/d3d/fixed_function.h"
#include "foundation/property_list.h"
#include "platform/d3d/render_state_gl.h"
#include "tests/log_capture.h"
#include "tests/video/device_in_temp_folder.h"
#include "video/d3d9/fixed_function_program.h"
#include "video/shader.h"
#include "video/shader_instance.h"
#include "video/shader_keywords.h"
#include "video/shader_var_name.h"
#include "video/shader_var_set.h"
#include "video/texture.h"
#include "video/texture_format.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"

#include <fstream>
#include <random>

namespace d3d = qz::platform::d3d;

namespace {

// What the parsers return for a word they don't know. It is passed on, not replaced by a default:
// a light without a Type carries it, and so does the stage state when a pixel stage names an
// unknown operation.
constexpr uint32_t kInvalid = 0x7FFFFFFF;

TEST(FixedFunctionKeywords, TablesGiveTheDeviceValues) {
    LogCapture log;
    const struct {
        const char16_t* text;
        uint32_t value;
    } ops[] = {
        {u"Disable", 1},
        {u"selectarg1", 2},
        {u"SelectArg2", 3},
        {u"MODULATE", 4},
        {u"Modulate2x", 5},
        {u"Modulate4x", 6},
        {u"Add", 7},
        {u"AddSigned", 8},
        {u"AddSigned2x", 9},
        {u"Subtract", 10},
        {u"AddSmooth", 11},
        {u"BumpEnvMap", 22},
        {u"BumpEnvMapLuminance", 23},
        {u"DotProduct3", 24},
        {u"Mad", 25},
        {u"Lerp", 26},
        {u"Modulate ", kInvalid},
        {u"Blend", kInvalid},
    };
    // Matching ignores case but takes the whole word: "MODULATE" gives 4, while "Modulate " with
    // its trailing blank is as unknown as "Blend".
    for (const auto& op : ops) {
        EXPECT_EQ(ParseTextureOp(op.text), op.value) << qzSharedString(op.text).NewNarrow().get();
    }
    EXPECT_EQ(log.Count(u"BlendOp Blend is invalid"), 1u);

    // An argument is a source number plus modifier bits, 0x10 for Complement and 0x20 for Alpha,
    // in any letter case. "Texture.alpha.COMPLEMENT" is therefore 2 + 0x20 + 0x10 = 0x32.
    const struct {
        const char16_t* text;
        uint32_t value;
    } args[] = {
        {u"Current", 1},
        {u"diffuse", 0},
        {u"Texture", 2},
        {u"Specular", 4},
        {u"TFactor", 3},
        {u"Temp", 5},
        {u"Texture.alpha.COMPLEMENT", 0x32},
        {u"TempDiffuse", 0},  // words are tried in table order, not text order
        {u"Nothing.Alpha", kInvalid},
    };
    for (const auto& arg : args) {
        EXPECT_EQ(ParseTextureArg(arg.text), arg.value)
            << qzSharedString(arg.text).NewNarrow().get();
    }
    // A valid modifier does not rescue an unknown source: the result is kInvalid and the log
    // quotes the whole text, modifier included.
    EXPECT_EQ(log.Count(u"BlendArg Nothing.Alpha is invalid"), 1u);

    // The number before the dot lands in the low bits and the word after it adds a mode, a
    // multiple of 0x10000: "1.CamSpaceReflection" is 0x30000 + 1. Without a leading number the
    // index is 0, so ".CamSpacePosition" is just 0x20000 and "x1" is 0.
    const struct {
        const char16_t* text;
        uint32_t value;
    } sources[] = {
        {u"0.SphereMap", 0x40000},
        {u"2", 2},
        {u"1.CamSpaceReflection", 0x30001},
        {u"3.camspacenormal", 0x10003},
        {u".CamSpacePosition", 0x20000},
        {u"", 0},
        {u"x1", 0},
    };
    for (const auto& source : sources) {
        EXPECT_EQ(ParseTexCoordSource(source.text), source.value)
            << qzSharedString(source.text).NewNarrow().get();
    }
    // The word for type 1 is "Positional". "Point" is not in the table and gives kInvalid, not
    // some default light.
    EXPECT_EQ(ParseLightType(u"Directional"), 3u);
    EXPECT_EQ(ParseLightType(u"positional"), 1u);
    EXPECT_EQ(ParseLightType(u"SPOT"), 2u);
    EXPECT_EQ(ParseLightType(u"Point"), kInvalid);
}

// Stage, ClipPlane and Light appear both with attributes and bare, so one read shows the parsed
// values and the defaults side by side. Names vary in case (STAGE, texcoordsource) and must still
// be recognised.
TEST(FixedFunctionFile, VertexElementsTheirAttributesAndDefaults) {
    // Reading touches no device, so the program is made with a null one and its parsed fields are
    // examined directly.
    qzFixedVertexProgram program(nullptr, u"v.QZLS");
    const std::string text = R"(<Root Lighting="1"><Stage/>
        <STAGE TexCoordSource="0.SphereMap" TexTransform="TexMat"/><Stage texcoordsource="2"/>
        <ClipPlane Data="Water"/><ClipPlane/><Fogging/><Specular/>
        <Light Type="Spot" Diffuse="LightColour" Dir="LightDir"/><Light/>
        <Material Diffuse="Paint" Shininess="Gloss"/><Unknown Lighting="0"/></Root>)";
    ASSERT_TRUE(program.Read(text.data(), text.size()));
    ASSERT_EQ(program.stages.size(), 3u);
    EXPECT_EQ(program.stages[0].texCoordIndex, 0u);
    // A variable the file does not name is stored as -1, which keeps it apart from the ids
    // GetShaderVarId gives.
    EXPECT_EQ(program.stages[0].matrix, -1);
    EXPECT_EQ(program.stages[1].texCoordIndex, 0x40000u);
    EXPECT_EQ(program.stages[1].matrix, GetShaderVarId(u"TexMat"));
    EXPECT_EQ(program.stages[2].texCoordIndex, 2u);
    // A ClipPlane without Data is still counted and gets id 0, unlike the stage matrices, light
    // colours and material fields, where a missing name is -1. One check for -1 would not cover
    // both.
    EXPECT_EQ(program.clipPlanes, (std::vector<int32_t>{GetShaderVarId(u"Water"), 0}));
    // The Unknown element carries Lighting="0", yet lighting stays on: attributes of an element
    // that is not recognised are not applied.
    EXPECT_TRUE(program.lighting && program.fogging && program.specular);
    ASSERT_EQ(program.lights.size(), 2u);
    EXPECT_EQ(program.lights[0].type, 2u);
    EXPECT_EQ(program.lights[0].diffuse, GetShaderVarId(u"LightColour"));
    EXPECT_EQ(program.lights[0].direction, GetShaderVarId(u"LightDir"));
    EXPECT_EQ(program.lights[0].ambient, -1);
    EXPECT_EQ(program.lights[1].type, kInvalid);
    // The material is five variable ids in a fixed order. Diffuse belongs at index 2 and Shininess
    // at index 4; the three the file leaves out stay -1.
    const int32_t material[5] = {-1, -1, GetShaderVarId(u"Paint"), -1, GetShaderVarId(u"Gloss")};
    EXPECT_TRUE(std::equal(material, material + 5, program.material));
}

// The text ends with its third Stage still open, so Read returns false, but all three stages are
// there. A stage is stored without waiting for its end tag, and a failed read does not take back
// what it has stored.
TEST(FixedFunctionFile, PixelStagesKeepTheirDefaultsAndBadTextKeepsWhatCameBefore) {
    qzFixedPixelProgram program(nullptr, u"p.QZLS");
    const std::string text = R"(<Root><Stage ColorOp="SelectArg1"/>
        <Stage Texture="Base" ColorArg1="Diffuse.Complement" AlphaArg2="TFactor.Alpha"
               ResultArg="Temp" ColorOp="Lerp"/><Stage>)";
    EXPECT_FALSE(program.Read(text.data(), text.size()));
    ASSERT_EQ(program.stages.size(), 3u);
    const qzFixedPixelProgram::Stage& first = program.stages[0];
    EXPECT_EQ(first.colourOp, 2u);
    EXPECT_EQ(first.alphaOp, 4u);
    EXPECT_EQ(first.texture, -1);
    EXPECT_EQ(first.resultArg, 1u);
    // Colour and alpha arguments share their defaults by index: 0 is Current, 1 is Texture, 2 is
    // Diffuse. With the default operation 4, Modulate, an untouched stage multiplies its texture
    // by the vertex colour.
    for (const uint32_t* args : {first.colourArg, first.alphaArg}) {
        EXPECT_EQ(args[0], 1u);
        EXPECT_EQ(args[1], 2u);
        EXPECT_EQ(args[2], 0u);
    }
    const qzFixedPixelProgram::Stage& second = program.stages[1];
    EXPECT_EQ(second.texture, GetShaderVarId(u"Base"));
    // Diffuse is 0, so the Complement bit 0x10 is all that is left. Below, TFactor.Alpha is 3 +
    // 0x20 = 0x23.
    EXPECT_EQ(second.colourArg[1], 0x10u);
    EXPECT_EQ(second.alphaArg[2], 0x23u);
    EXPECT_EQ(second.resultArg, 5u);
    EXPECT_EQ(second.colourOp, 26u);
}

// Two limits are checked. The number of stages must stay below blendStages: 7 of 8 pass, 8 of 8 do
// not. The index of the last textured stage must be below textures, and a program without textures
// passes even when that limit is 0.
TEST(FixedFunctionFile, ValidityCountsStagesAndTheLastTexturedOne) {
    const struct {
        int stages;
        int lastTextured;  // -1: none
        uint32_t blendStages, textures;
        bool valid;
    } cases[] = {
        {3, 2, 8, 8, true}, {7, 6, 8, 8, true},  {8, -1, 8, 8, false}, {3, 2, 8, 2, false},
        {3, 1, 8, 2, true}, {4, -1, 8, 0, true}, {0, -1, 1, 0, true},
    };
    for (const auto& c : cases) {
        qzFixedPixelProgram program(nullptr, u"p.QZLS");
        program.stages.resize(static_cast<size_t>(c.stages));
        // One stage at most gets a texture, so the cases show that its position counts and not the
        // number of textures used: a single texture at stage 2 fails with a limit of 2, the same
        // texture at stage 1 passes.
        if (c.lastTextured >= 0) {
            program.stages[static_cast<size_t>(c.lastTextured)].texture = 1;
        }
        EXPECT_EQ(program.Valid(c.blendStages, c.textures), c.valid)
            << c.stages << " stages, texture at " << c.lastTextured;
    }
}

TEST(FixedFunctionFile, MutatedFilesNeitherCrashNorHang) {
    const std::string seed = R"(<Root Lighting="1"><Stage TexCoordSource="1.SphereMap"
        TexTransform="M"/><ClipPlane Data="P"/><Light Type="Spot" Dir="D"/><Material
        Diffuse="C"/><Stage Texture="T" ColorOp="Lerp" ColorArg0="Texture.Alpha"
        AlphaArg2="TFactor" ResultArg="Temp"/><Fogging/></Root>)";
    // The engine starts from a constant, so a given build goes through the same texts each time
    // and a failure can be repeated.
    std::mt19937 random(5);
    LogCapture quiet;
    for (int run = 0; run < 2000; ++run) {
        std::string text = seed;
        const int edits = 1 + static_cast<int>(random() % 6);
        // An erase can leave nothing, and the next edit would then take a remainder by zero. The
        // condition ends the edits first.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random() % text.size();
            switch (random() % 3) {
                case 0:
                    text[at] = static_cast<char>(random());
                    break;
                case 1:
                    // Both erase and substr cut their length at the end of the string, so the
                    // random counts need no check; only the start position has to lie inside the
                    // text.
                    text.erase(at, 1 + random() % 8);
                    break;
                default:
                    text.insert(at, text.substr(random() % text.size(), 1 + random() % 16));
                    break;
            }
        }
        qzFixedVertexProgram vertex(nullptr, u"v.QZLS");
        // The result is ignored because a mutated text may still parse. What matters is that both
        // readers return, whatever they are given.
        vertex.Read(text.data(), text.size());
        qzFixedPixelProgram pixel(nullptr, u"p.QZLS");
        pixel.Read(text.data(), text.size());
        // Valid is asked even after a failed Read, since the stages stored before the error are
        // still in the program.
        pixel.Valid(8, 8);
    }
}

// ---- On a device ------------------------------------------------------------------------------

class FixedFunction : public DeviceInTempFolder {
protected:
    // Shader instances are locals of the test bodies and are gone when TearDown runs, so an effect
    // still in the cache here is one that was not released. A test that keeps an instance
    // elsewhere would fail at this point.
    void TearDown() override {
        EXPECT_TRUE(EffectCache().empty());
        DeviceInTempFolder::TearDown();
    }
    // The stream is a temporary, so the file is flushed and closed when the statement ends and can
    // be opened by the next line. The name is relative to the current folder.
    static void Write(const char* name, const std::string& text) { std::ofstream(name) << text; }
    // The states lie in one flat array with 32 entries a stage: state t of stage 2 is at 64 + t.
    // This reads the copy kept by video_, not the device.
    uint32_t StageState(uint32_t stage, uint32_t type) const {
        return video_->textureStageStates[stage * 32 + type];
    }
};

// Owns one fixed-function program of either kind; the other pointer stays null, and deleting null
// does nothing. Keep it as a local and don't copy it, or the same program is deleted twice.
// Compiled programs are given to their Release functions instead.
struct Program {
    explicit Program(qzVertexProgram* made) : vertex(made) {}
    explicit Program(qzPixelProgram* made) : pixel(made) {}
    ~Program() {
        delete vertex;
        delete pixel;
    }
    qzVertexProgram* vertex = nullptr;
    qzPixelProgram* pixel = nullptr;
};

TEST_F(FixedFunction, TransformsAndMaterialAreSentOnlyWhenTheyChange) {
    Write("v.QZLS", R"(<Root><Stage/><Stage TexCoordSource="1.CamSpacePosition"/>
        <Material Diffuse="Paint" Shininess="Gloss"/></Root>)");
    Program program(CreateFixedVertexProgram(video_.get(), u"v.QZLS"));
    ASSERT_NE(program.vertex, nullptr);
    qzShaderVarSet set;
    qzConstantCache cache;
    // No "World", "View" or "Proj" in the set: the identity, once.
    const uint32_t before = video_->transformSets;
    program.vertex->Apply(&set, cache);
    // World, view and projection make the three. Neither stage names a TexTransform, so no texture
    // matrix is added.
    EXPECT_EQ(video_->transformSets - before, 3u);
    EXPECT_EQ(video_->FixedState().world, d3d::IdentityMatrix());
    EXPECT_EQ(StageState(0, d3d::kTssTexCoordIndex), 0u);
    EXPECT_EQ(StageState(1, d3d::kTssTexCoordIndex), 0x20001u);
    EXPECT_TRUE(video_->FixedVertexProgramInUse());
    EXPECT_EQ(video_->CachedRenderState(d3d::kRsLighting), 0u);
    program.vertex->Apply(&set, cache);
    EXPECT_EQ(video_->transformSets - before, 3u);

    // A world matrix is sent once, then again only when its value changes.
    qzShaderVarSet withWorld;
    // A cache holds what was looked up for one variable set, so the new set starts with a cache of
    // its own.
    qzConstantCache worldCache;
    const int32_t world = withWorld.Declare(u"World", kShaderVarMatrix, false, true);
    std::array<float, 16> matrix = d3d::IdentityMatrix();
    matrix[3] = 0.5f;
    withWorld.SetMatrix(world, matrix.data());
    program.vertex->Apply(&withWorld, worldCache);
    program.vertex->Apply(&withWorld, worldCache);
    // Two applications raise the count from 3 to 4: the world matrix goes out once. View and
    // projection are still the identity and are not sent again, although this cache has not seen
    // them before.
    EXPECT_EQ(video_->transformSets - before, 4u);
    EXPECT_EQ(video_->FixedState().world, matrix);
    matrix[3] = 0.25f;
    withWorld.SetMatrix(world, matrix.data());
    program.vertex->Apply(&withWorld, worldCache);
    EXPECT_EQ(video_->transformSets - before, 5u);

    // The material: copied from its variables, sent when one of them changed. The earlier
    // cache knows the material variables as missing, so a fresh one reads them.
    qzConstantCache materialCache;
    const uint32_t materials = video_->materialSets;
    const float paint[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const float gloss = 12.0f;
    withWorld.SetBytes(withWorld.Declare(u"Paint", kShaderVarVector4, false, true), paint, 16);
    // Just the first four bytes of the vector are written, since the power is taken from its first
    // component.
    withWorld.SetBytes(withWorld.Declare(u"Gloss", kShaderVarVector4, false, true), &gloss, 4);
    program.vertex->Apply(&withWorld, materialCache);
    // Both variables are new to this cache, yet the material is sent as a whole, once, not once
    // for each variable.
    EXPECT_EQ(video_->materialSets - materials, 1u);
    EXPECT_EQ(video_->FixedState().material.diffuse,
              (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(video_->FixedState().material.power, 12.0f);
    program.vertex->Apply(&withWorld, materialCache);
    EXPECT_EQ(video_->materialSets - materials, 1u);
    // The fresh cache made the world matrix be read again, but its value equals the one last sent,
    // so the transform count stays at 5.
    EXPECT_EQ(video_->transformSets - before, 5u);

    // A mode set forgets everything: the next application sends it all again.
    video_->SetVideoMode(window_.get(), {16, 16}, 1);
    // Counted from after the mode set, so anything sent during it does not disturb the expected 3.
    const uint32_t afterReset = video_->transformSets;
    program.vertex->Apply(&withWorld, materialCache);
    EXPECT_EQ(video_->transformSets - afterReset, 3u);
    EXPECT_EQ(video_->materialSets - materials, 2u);
}

TEST_F(FixedFunction, PixelStagesSetTheirStatesAndDisableTheRest) {
    Write("p.QZLS", R"(<Root><Stage Texture="Base" ColorOp="SelectArg1"/><Stage
        ColorOp="Add" ColorArg2="Specular"/><Stage Texture="Missing" AlphaOp="Bogus"/></Root>)");
    LogCapture log;
    Program program(CreateFixedPixelProgram(video_.get(), u"p.QZLS"));
    ASSERT_NE(program.pixel, nullptr);
    // The unknown operation is reported while the file is read; the missing texture variable
    // further down is reported when the program is applied.
    EXPECT_EQ(log.Count(u"BlendOp Bogus is invalid"), 1u);
    qzTextureDesc desc;
    desc.format = kTextureA8R8G8B8;
    desc.usedWidth = desc.width = desc.usedHeight = desc.height = 1;
    desc.mipLevels = 1;
    std::unique_ptr<qzTexture> texture(video_->CreateTexture(desc, 0));
    qzShaderVarSet set;
    set.SetPointer(set.Declare(u"Base", kShaderVarObject, false, false), texture.get());
    qzConstantCache cache;
    // Every stage starts out blending, so a stage that reads as disabled afterwards was disabled
    // by the program and not left that way.
    for (uint32_t stage = 0; stage < 8; ++stage) {
        video_->SetTextureStageStateCached(stage, d3d::kTssColorOp, d3d::kTopModulate);
    }
    program.pixel->Apply(&set, cache);
    EXPECT_EQ(log.Count(u"PixelShader Constant Missing not found"), 1u);
    // The failed lookup is remembered at index 2, the index of the stage that names the variable.
    EXPECT_EQ(cache.data[2], kMissingShaderVar);
    EXPECT_EQ(StageState(0, d3d::kTssColorOp), 2u);
    // The file gives no ColorArg1, so this is the default, 2 for Texture, sent along with the
    // operation.
    EXPECT_EQ(StageState(0, d3d::kTssColorArg1), 2u);
    EXPECT_EQ(StageState(1, d3d::kTssColorOp), 7u);
    EXPECT_EQ(StageState(1, d3d::kTssColorArg2), 4u);
    // The unknown operation reaches the stage state unchanged as kInvalid, so the source generator
    // has to cope with it.
    EXPECT_EQ(StageState(2, d3d::kTssAlphaOp), kInvalid);
    // Both operations are set to 1, Disable, on each of the five stages the file does not use;
    // otherwise the Modulate set above would go on blending there.
    for (uint32_t stage = 3; stage < 8; ++stage) {
        EXPECT_EQ(StageState(stage, d3d::kTssColorOp), 1u) << stage;
        EXPECT_EQ(StageState(stage, d3d::kTssAlphaOp), 1u) << stage;
    }
    EXPECT_EQ(video_->CachedRenderState(d3d::kRsTextureFactor), 0xFFFFFFFFu);
    EXPECT_TRUE(video_->FixedPixelProgramInUse());
    // The generated program stops blending at the stage with the bad operation.
    const std::string text = d3d::FixedFunction::PixelSource(video_->FixedState());
    EXPECT_EQ(text.find("texel2"), std::string::npos);
}

TEST_F(FixedFunction, AFixedVertexProgramAfterACompiledOneTakesTheProgramAndLightingAway) {
    Write("quad.vsh", R"(float4 main(float4 pos : POSITION) : POSITION { return pos; })");
    Write("v.QZLS", "<Root/>");
    qzVertexProgram* compiled = CompileVertexProgram(video_.get(), u"quad.vsh", {});
    ASSERT_NE(compiled, nullptr);
    Program fixed(CreateFixedVertexProgram(video_.get(), u"v.QZLS"));
    qzConstantCache cache;
    compiled->Apply(nullptr, cache);
    EXPECT_NE(video_->CurrentVertexShader(), nullptr);
    // Switched on by hand, so that the 0 found later proves the fixed program writes the state
    // even though its file does not mention lighting.
    video_->SetRenderStateCached(d3d::kRsLighting, 1);
    qzConstantCache fixedCache;
    fixed.vertex->Apply(nullptr, fixedCache);
    EXPECT_EQ(video_->CurrentVertexShader(), nullptr);
    EXPECT_EQ(video_->CachedRenderState(d3d::kRsLighting), 0u);
    // The device is asked as well as the cached copy, as the two could differ if the change were
    // recorded but not passed on.
    EXPECT_EQ(video_->Device()->GetRenderState(static_cast<d3d::RenderState>(d3d::kRsLighting)),
              0u);
    // Applying a compiled program has to clear the fixed-function flag, the reverse of the switch
    // above.
    compiled->Apply(nullptr, cache);
    EXPECT_FALSE(video_->FixedVertexProgramInUse());
    ReleaseVertexProgram(compiled);
}

// Applying the program that is current already costs nothing, but only while the device, the
// layer and the fixed-function flags all still agree on it.
TEST_F(FixedFunction, AProgramAppliedAgainIsBoundAgainWhereverItWasLeft) {
    Write("quad.vsh", R"(float4 main(float4 pos : POSITION) : POSITION { return pos; })");
    Write("quad.psh", R"(float4 main(float4 col : COLOR0) : COLOR { return col; })");
    qzVertexProgram* vertex = CompileVertexProgram(video_.get(), u"quad.vsh", {});
    qzPixelProgram* pixel = CompilePixelProgram(video_.get(), u"quad.psh", {});
    ASSERT_NE(vertex, nullptr);
    ASSERT_NE(pixel, nullptr);
    qzConstantCache vertexCache;
    qzConstantCache pixelCache;
    vertex->Apply(nullptr, vertexCache);
    pixel->Apply(nullptr, pixelCache);
    d3d::Shader* vertexShader = video_->CurrentVertexShader();
    d3d::Shader* pixelShader = video_->CurrentPixelShader();
    d3d::Pipeline* pipeline = video_->Pipeline();
    // The serial moves when a state changes. Taken after the first round, it must stay put while
    // the same two programs are applied again.
    const uint32_t serial = video_->StateSerial();
    vertex->Apply(nullptr, vertexCache);
    pixel->Apply(nullptr, pixelCache);
    EXPECT_EQ(video_->StateSerial(), serial);

    // The layer's programs changed behind the device: applying binds them again.
    pipeline->SetVertexShader(nullptr);
    pipeline->SetPixelShader(nullptr);
    vertex->Apply(nullptr, vertexCache);
    pixel->Apply(nullptr, pixelCache);
    EXPECT_EQ(pipeline->GetVertexShader(), vertexShader);
    EXPECT_EQ(pipeline->GetPixelShader(), pixelShader);

    // Making no program current after the fixed-function ones ends them.
    video_->UseFixedVertexProgram();
    video_->UseFixedPixelProgram();
    // Taken after both fixed programs are in use, so the two calls that follow account for the
    // whole rise of 2: ending each one counts as a state change.
    const uint32_t fixedSerial = video_->StateSerial();
    video_->SetCurrentVertexShader(nullptr);
    video_->SetCurrentPixelShader(nullptr);
    EXPECT_FALSE(video_->FixedVertexProgramInUse());
    EXPECT_FALSE(video_->FixedPixelProgramInUse());
    EXPECT_EQ(video_->StateSerial(), fixedSerial + 2);
    ReleaseVertexProgram(vertex);
    ReleasePixelProgram(pixel);
}

// The same picture the HLSL effect test draws: a quarter of green over opaque red in the middle
// 8 x 8 pixels, here from a texture times the vertex colour, placed by a World matrix.
TEST_F(FixedFunction, AFixedFunctionEffectDrawsATexturedBlendedQuad) {
    Write("quad.QZLS", "<Root><Stage/></Root>");
    Write("blend.QZLS",
          R"(<Root><Stage Texture="DiffuseTex" ColorOp="Modulate" ColorArg1="Texture"
                   ColorArg2="Diffuse" AlphaOp="Modulate" AlphaArg1="Texture"
                   AlphaArg2="Diffuse"/></Root>)");
    Write("sprite.QZS", R"(<Effect><Style Name="Default"><Technique><Pass>
        <Fragment VShader="quad.QZLS" PShader="blend.QZLS" AlphaBlend="1" SrcBlend="SrcAlpha"
                  DestBlend="InvSrcAlpha" ZWrite="0" ZTest="Always" Culling="None"/>
        </Pass></Technique></Style></Effect>)");
    qzShaderInstance instance(video_.get(), u"sprite.QZS", qzPropertyList());
    ASSERT_TRUE(instance.HasAllPrograms());

    qzTextureDesc desc;
    desc.format = kTextureA8R8G8B8;
    desc.usedWidth = desc.width = desc.usedHeight = desc.height = 1;
    desc.mipLevels = 1;
    std::unique_ptr<qzTexture> texture(video_->CreateTexture(desc, 0));
    ASSERT_NE(texture, nullptr);
    texture->Fill({0, 0, 1, 1}, {1.0f, 1.0f, 1.0f, 1.0f});
    instance.SetPointer(instance.Declare(u"DiffuseTex", kShaderVarObject, false, false),
                        texture.get());
    std::array<float, 16> world = d3d::IdentityMatrix();
    // Halving x and y brings the corners from -1 and 1 to -0.5 and 0.5. On 16 pixels that is (-0.5
    // + 1) / 2 * 16 = 4 up to 12, the middle 8 x 8.
    world[0] = world[5] = 0.5f;
    instance.SetMatrix(instance.Declare(u"World", kShaderVarMatrix, false, true), world.data());

    // The offsets must match Vertex below: three floats take bytes 0 to 11, the colour 12 to 15,
    // the texture coordinates 16 to 23.
    static const qzVertexElement kElements[] = {
        {0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
        {0, 12, kDeclColour, 0, kDeclUsageColour, 0},
        {0, 16, kDeclFloat2, 0, kDeclUsageTexCoord, 0},
    };
    struct Vertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    std::unique_ptr<qzVertexFormat> format(video_->CreateVertexFormat(kElements, 3));
    std::unique_ptr<qzVertexBuffer> buffer(
        video_->CreateVertexBuffer(sizeof(Vertex), 4, false, true));
    auto* v = static_cast<Vertex*>(buffer->Lock({0, 4}, 0));
    const uint32_t green = 0x4000FF00u;
    // The corners run round the square from the top left, as the triangle fan needs; swapping two
    // of them would fold it.
    v[0] = {-1.0f, 1.0f, 0.5f, green, 0.0f, 0.0f};
    v[1] = {1.0f, 1.0f, 0.5f, green, 1.0f, 0.0f};
    v[2] = {1.0f, -1.0f, 0.5f, green, 1.0f, 1.0f};
    v[3] = {-1.0f, -1.0f, 0.5f, green, 0.0f, 1.0f};
    buffer->Unlock();

    const auto draw = [&](qzShaderInstance& drawn) {
        video_->BeginScene();
        // Each picture starts from opaque red, so two pictures can be compared without the first
        // showing through the second.
        video_->Clear(kClearColour, {1.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
        video_->SetVertexFormat(format.get());
        video_->SetStreamSource(0, buffer.get());
        video_->SetShader(&drawn, 0, 0);
        video_->Draw({0, 4}, kPrimitiveTriangleFan);
        video_->EndScene();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video_->Device()->ReadBackBuffer(pixels));
        // EXPECT_TRUE does not stop a failed read, and ASSERT cannot be used in a lambda that
        // returns a value. Sizing to 16 x 16 keeps the indexing below in range either way.
        pixels.resize(256);
        return pixels;
    };
    const std::vector<uint32_t> pixels = draw(instance);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
            // Source alpha is 0x40 / 255, about 0.251. Red keeps 255 * 0.749 = 191 (0xBF), green
            // gets 255 * 0.251 = 64 (0x40), and alpha is 64 * 0.251 + 255 * 0.749 = 207 (0xCF).
            EXPECT_EQ(pixels[static_cast<size_t>(y * 16 + x)], inside ? 0xCFBF4000u : 0xFFFF0000u)
                << x << "," << y;
        }
    }

    // Drawn after a black texture, the same effect without its texture variable samples no
    // texture, which is opaque white: the picture above, not a black quad.
    std::unique_ptr<qzTexture> black(video_->CreateTexture(desc, 0));
    ASSERT_NE(black, nullptr);
    black->Fill({0, 0, 1, 1}, {0.0f, 0.0f, 0.0f, 1.0f});
    qzShaderInstance dark(video_.get(), u"sprite.QZS", qzPropertyList());
    dark.SetPointer(dark.Declare(u"DiffuseTex", kShaderVarObject, false, false), black.get());
    dark.SetMatrix(dark.Declare(u"World", kShaderVarMatrix, false, true), world.data());
    // Black times the green vertex colour leaves no green, so this picture must differ. That shows
    // the texture really is sampled, without which the last comparison would prove nothing.
    EXPECT_NE(draw(dark), pixels);
    qzShaderInstance bare(video_.get(), u"sprite.QZS", qzPropertyList());
    bare.SetMatrix(bare.Declare(u"World", kShaderVarMatrix, false, true), world.data());
    EXPECT_EQ(draw(bare), pixels);
}

}  // namespace
