// Effect files and shader instances: the keyword tables, reading order, technique choice and
// validation, sharing, reloading, bad input, and an effect drawing a textured blended quad.
#include "foundation/property_list.h"
#include "platform/d3d/render_state_gl.h"
#include "tests/log_capture.h"
#include "tests/video/device_in_temp_folder.h"
#include "video/d3d9/compiled_program.h"
#include "video/shader.h"
#include "video/shader_instance.h"
#include "video/shader_keywords.h"
#include "video/shader_var_name.h"
#include "video/texture.h"
#include "video/texture_format.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"
#include "video/video.h"

#include <algorithm>
#include <fstream>
#include <random>

namespace {

// Each level is reached with at(), so an index the effect lacks throws std::out_of_range and fails
// the test instead of reading past the end of a list. Arguments run from the outside in: style,
// technique, pass position, fragment. Pass is the position in the list, not the Index attribute of
// the pass.
qzShaderFragment& FragmentAt(qzShader& effect, size_t style, size_t technique, size_t pass,
                             size_t fragment) {
    return *effect.styles.at(style).techniques.at(technique).passes.at(pass).fragments.at(fragment);
}

// An effect read from text, without a device (no programs are compiled).
std::unique_ptr<qzShader> EffectFromText(const std::string& text) {
    auto effect = std::make_unique<qzShader>(nullptr, u"", qzPropertyList());
    effect->fileName = u"test.QZS";
    // The parser's result is dropped here, so text it rejects shows up only as missing elements in
    // the returned effect. A test that cares about the result calls ParseShaderText itself.
    ParseShaderText(effect.get(), text.data(), text.size());
    return effect;
}

TEST(EffectKeywords, TablesGiveTheDeviceValues) {
    const struct {
        uint32_t (*parse)(const qzSharedString&);
        const char16_t* word;
        uint32_t value;
    } cases[] = {
        {ParseBlendFactor, u"Zero", 1},
        {ParseBlendFactor, u"BothInvSrcAlpha", 13},
        {ParseBlendFactor, u"invblendfactor", 15},
        {ParseBlendFactor, u"Purple", kUnknownKeyword},
        {ParseBlendOp, u"RevSub", 3},
        {ParseBlendOp, u"max", 5},
        {ParseCompareFunc, u"LessEqual", 4},
        {ParseCompareFunc, u"GREATEREQUAL", 7},
        {ParseCompareFunc, u"Less ", kUnknownKeyword},
        {ParseStencilOp, u"Set", 3},
        {ParseStencilOp, u"Decr", 8},
        {ParseCullMode, u"cw", 2},
        {ParseCullMode, u"CCW", 3},
        {ParseCullMode, u"None", 1},
        {ParseCullMode, u"Both", 0},
        {ParseTextureOp, u"SelectArg1", 2},
        {ParseTextureOp, u"Lerp", 26},
        {ParseTextureArg, u"Texture.Alpha", 0x22},
        {ParseTextureArg, u"Diffuse.Complement", 0x10},
        {ParseTextureArg, u"TFactor.Alpha", 0x23},
        {ParseTextureArg, u"CurrentTexture", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.parse(c.word), c.value) << std::string(c.word, c.word + 4).c_str();
    }
    LogCapture log;
    EXPECT_EQ(ParseTextureOp(u"Blend"), kUnknownKeyword);
    EXPECT_EQ(ParseTextureArg(u"Nothing"), kUnknownKeyword);
    // The texture operation and argument parsers report an unknown word as well as returning
    // kUnknownKeyword, and the message must name the word, once.
    EXPECT_EQ(log.Count(u"BlendOp Blend is invalid"), 1u);
    EXPECT_EQ(log.Count(u"BlendArg Nothing is invalid"), 1u);
}

// An element joins the latest parent read so far, whatever the nesting says. The first Technique
// comes before any Style and is dropped. Style "Second", nested in "First", becomes a second entry
// in the flat style list. Pass, Define and Fragment stand inside "First" but after "Second" and
// its technique were read, so they go to that technique, and the fragment to its one pass.
TEST(EffectFile, ElementsAttachByReadingOrder) {
    auto effect = EffectFromText(R"(<Effect>
        <Technique DetailID="4"/>
        <Style Name="First">
            <Technique DetailID="1"/>
            <Style Name="Second"><Technique DetailID="2"/></Style>
            <Pass Index="3"/>
            <Define Fog="1"/>
            <Fragment Define="LIT" Extra="2" AlphaBlend="1" SrcBlend="Zero" DestBlend="One"
                      TSSProject1="0" TSSTransform1="3" Culling="cw" ZTest="Greater" RefAlpha="300"
                      ZBias="0.5" BlendOp="Nonsense" TSSProject7="1"/>
        </Style>
    </Effect>)");
    ASSERT_EQ(effect->styles.size(), 2u);
    EXPECT_EQ(effect->styles[0].techniques.size(), 1u);
    EXPECT_TRUE(effect->styles[0].techniques[0].passes.empty());
    const qzShaderTechnique& second = effect->styles[1].techniques.at(0);
    ASSERT_EQ(second.passes.size(), 1u);
    EXPECT_EQ(second.passes[0].index, 3);
    EXPECT_TRUE(second.defines.back().name.EqualsNoCase(u"Fog"));
    const qzShaderFragment& f = FragmentAt(*effect, 1, 0, 0, 0);
    // The text asks for blending with factors Zero and One, which when added give 0 * source + 1 *
    // target, the target unchanged. The fragment ends up with no colour writes and with blending
    // off, despite AlphaBlend="1".
    EXPECT_EQ(f.colourWriteMask, 0u);
    EXPECT_EQ(f.alphaBlend, 0);
    // 0x103 is the projected flag 0x100 together with the 3 of TSSTransform1. The flag is expected
    // although TSSProject1 reads "0", and the transform value, which comes later in the text, must
    // not wipe it.
    EXPECT_EQ(f.stageTransformFlags[1], 0x103u);
    EXPECT_EQ(f.cullMode, 2u);
    EXPECT_EQ(f.depthTest, 5u);
    // The reference is cut to its low eight bits, so 300 is stored as 44 and not clamped to 255.
    EXPECT_EQ(f.alphaReference, 300 & 0xFF);
    EXPECT_EQ(f.depthBias, 0.5f);
    // An unknown word is stored as kUnknownKeyword and not replaced by a default, so code that
    // uses the field has to expect that value.
    EXPECT_EQ(f.blendOp, kUnknownKeyword);
    // Unknown attributes become defines, in document order; "Define" has an empty value.
    ASSERT_EQ(f.defines.size(), 3u);
    EXPECT_TRUE(f.defines[0].name.EqualsNoCase(u"LIT"));
    EXPECT_TRUE(f.defines[0].value.IsEmpty());
    EXPECT_TRUE(f.defines[1].name.EqualsNoCase(u"Extra"));
    EXPECT_TRUE(f.defines[1].value.EqualsNoCase(u"2"));
    // TSSProject1 was read as a state above, yet TSSProject7 lands among the defines: the stage
    // number decides whether the attribute is known at all.
    EXPECT_TRUE(f.defines[2].name.EqualsNoCase(u"TSSProject7"));
    // The map goes from the hash of a style's name to its position in the style list, so "Second"
    // gives 1.
    EXPECT_EQ(effect->styleIndexMap.at(HashResourceName(u"Second")), 1);
}

TEST(EffectFile, AMissingLoadGivesTheMissingStyle) {
    LogCapture log;
    auto effect = EffectFromText(R"(<E><Load Name="Nowhere.QZS"/></E>)");
    ASSERT_EQ(effect->styles.size(), 1u);
    EXPECT_TRUE(effect->styles[0].name.EqualsNoCase(u"Missing"));
    ASSERT_EQ(effect->styles[0].techniques.size(), 1u);
    EXPECT_TRUE(effect->styles[0].techniques[0].passes.empty());
    EXPECT_EQ(effect->GetPassMask(0, 0), 0u);
    EXPECT_EQ(effect->GetFragmentCount(0, 0, 0), 0);
    EXPECT_EQ(effect->styleIndexMap.count(HashResourceName(u"Missing")), 1u);
}

// The closing E arrives while style "B" is still open, so parsing fails there. The styles read up
// to that point stay in the effect, which means a non-empty style list does not prove that the
// text was sound; the return value does.
TEST(EffectFile, MalformedTextKeepsWhatCameBefore) {
    auto effect = std::make_unique<qzShader>(nullptr, u"", qzPropertyList());
    const std::string text = "<E><Style Name=\"A\"/><Style Name=\"B\"></E>";
    EXPECT_FALSE(ParseShaderText(effect.get(), text.data(), text.size()));
    EXPECT_EQ(effect->styles.size(), 2u);
}

// Damages a valid effect at random and expects the parser and the queries to return each time.
// Their results are ignored, since damaged text has no right answer.
TEST(EffectFile, MutatedFilesNeitherCrashNorHang) {
    const std::string seed = R"(<Effect><Style Name="Default"><Technique DetailID="2">
        <Define A="1"/><Pass Index="1"><Fragment AlphaBlend="1" SrcBlend="SrcAlpha"
        StencilEnable="1" StencilTest="Equal" RefStencil="7" TSSTransform3="2"/></Pass>
        </Technique></Style><Load Name="Missing.QZS"/><Style><Technique/></Style></Effect>)";
    // The fixed seed repeats the same sequence of numbers in each test run, so a failing text can
    // be produced again.
    std::mt19937 random(11);
    for (int run = 0; run < 3000; ++run) {
        // Starting from the seed text each time keeps the damage to one to six edits. Carried over
        // 3000 runs it would pile up until hardly any element was still recognisable.
        std::string text = seed;
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % text.size();
            switch (random() % 3) {
                case 0:
                    // The low byte of the random number can be anything, including a zero byte or
                    // half of a multi-byte character.
                    text[at] = static_cast<char>(random());
                    break;
                case 1:
                    // Removes one to eight bytes. erase stops at the end of the string by itself,
                    // so a position near the end is fine.
                    text.erase(at, 1 + random() % 8);
                    break;
                default:
                    // Copies one to sixteen bytes from elsewhere in the text, which produces
                    // repeated attributes and tags that open twice or close too early.
                    text.insert(at, text.substr(random() % text.size(), 1 + random() % 16));
                    break;
            }
            // The next edit takes a remainder by text.size(), which would divide by zero if the
            // text had become empty.
            if (text.empty()) {
                text = "<";
            }
        }
        auto effect = std::make_unique<qzShader>(nullptr, u"", qzPropertyList());
        ParseShaderText(effect.get(), text.data(), text.size());
        // The queries run over whatever survived, so pass indices garbled by the edits reach the
        // mask computation. Pass 1 is asked for without checking that the technique has one.
        for (size_t s = 0; s < effect->styles.size(); ++s) {
            for (size_t t = 0; t < effect->styles[s].techniques.size(); ++t) {
                effect->GetPassMask(static_cast<int32_t>(s), static_cast<int32_t>(t));
                effect->GetFragmentCount(static_cast<int32_t>(s), static_cast<int32_t>(t), 1);
            }
        }
    }
}

// Fixture for the tests that need a real device. The files a test writes go under relative names,
// and its instances load them through video_. An instance shares its effect with others of the
// same file and parameters through EffectCache; when the last one goes, the effect may be kept for
// a later load, and KeptEffectCount counts those separately.
class Effects : public DeviceInTempFolder {
protected:
    void TearDown() override {
        // Instances that are locals of the test body are gone by now, so an entry left here means
        // an effect whose use count did not come back to zero. The check has to come before the
        // base class takes the device down. Kept effects are not in this cache and do not disturb
        // it.
        EXPECT_TRUE(EffectCache().empty());
        DeviceInTempFolder::TearDown();
    }
    // The stream is a temporary that is destroyed at the end of the statement, so the text is
    // flushed and the file closed before the next line can load it. An existing file is replaced.
    static void Write(const char* name, const std::string& text) { std::ofstream(name) << text; }
};

// Positions pass through unchanged, so the vertices of the tests are given directly in clip space.
const char* const kQuadVertex = R"(
struct VS_OUT { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VS_OUT main(float4 pos : POSITION, float2 uv : TEXCOORD0) {
    VS_OUT o;
    o.pos = pos;
    o.uv = uv;
    return o;
}
)";

// The names DiffuseTex and Colour are what the drawing test declares on its instance to bind the
// texture and the tint; renaming one here breaks that link.
const char* const kQuadPixel = R"(
sampler2D DiffuseTex;
float4 Colour;
float4 main(float2 uv : TEXCOORD0) : COLOR {
    return tex2D(DiffuseTex, uv) * Colour;
}
)";

// File names are matched without regard to case, so "a.QZS" and "A.qzs" share one effect with a
// use count of 2. The parameters are part of the match: the third instance adds Fog=1 and gets an
// effect of its own, making two in the cache. That parameter becomes a define of the effect.
TEST_F(Effects, InstancesShareEffectsByFileAndParameters) {
    Write("a.QZS", "<E><Style Name=\"S\"><Technique/></Style></E>");
    qzPropertyList one, two;
    two.Set(u"Fog", u"1");
    {
        qzShaderInstance first(video_.get(), u"a.QZS", one);
        qzShaderInstance second(video_.get(), u"A.qzs", one);
        qzShaderInstance third(video_.get(), u"a.QZS", two);
        EXPECT_TRUE(first.SameEffect(second));
        EXPECT_FALSE(first.SameEffect(third));
        EXPECT_EQ(first.Effect()->useCount, 2);
        EXPECT_EQ(EffectCache().size(), 2u);
        ASSERT_EQ(third.Effect()->defines.size(), 1u);
        EXPECT_TRUE(third.Effect()->defines[0].name.EqualsNoCase(u"Fog"));
    }
}

// An instance whose file is absent still constructs, and its queries answer with -1, 0, false or
// an empty name instead of failing.
TEST_F(Effects, AnInstanceWithoutAFileAnswersEmpty) {
    LogCapture log;
    qzShaderInstance instance(video_.get(), u"absent.QZS", qzPropertyList());
    EXPECT_EQ(instance.GetStyleIndex(), -1);
    EXPECT_EQ(instance.GetPassMask(0), 0u);
    EXPECT_FALSE(instance.HasStyle(77));
    // The miss itself is remembered: asking for style hash 77 leaves an entry holding -1 in the
    // cache.
    EXPECT_EQ(instance.techniqueCache->at(77), -1);
    EXPECT_FALSE(instance.Begin(0, 0));
    EXPECT_EQ(instance.GetFragmentCount(0, 0), 0);
    EXPECT_TRUE(instance.GetFileName().IsEmpty());
}

// The order of calls matters here. The style index starts at 0, and the first GetPassMask moves it
// to the style named "Default", at index 1, whose pass gives 1 << 5 = 32. An explicit
// SelectStyle(0) afterwards holds: the next query answers 1 << 2 = 4 and does not move back to
// "Default".
TEST_F(Effects, TheDefaultStyleIsTakenAtTheFirstPassMaskQuery) {
    Write("s.QZS",
          "<E><Style Name=\"Plain\"><Technique><Pass Index=\"2\"/></Technique></Style>"
          "<Style Name=\"Default\"><Technique><Pass Index=\"5\"/></Technique></Style></E>");
    qzShaderInstance instance(video_.get(), u"s.QZS", qzPropertyList());
    EXPECT_EQ(instance.GetStyleIndex(), 0);
    EXPECT_EQ(instance.GetPassMask(0), 1u << 5);
    EXPECT_EQ(instance.GetStyleIndex(), 1);
    ASSERT_TRUE(instance.SelectStyle(0));
    EXPECT_EQ(instance.GetPassMask(0), 1u << 2);
    EXPECT_EQ(instance.GetStyleIndex(), 0);
}

// The first technique whose DetailID is at least the level is taken, and the last one if none
// reaches it. With 1, 3 and 7, level 5 gives index 2 (7), level 9 also index 2, and level 2 gives
// index 1 (3).
TEST_F(Effects, TechniquesAreChosenByDetailLevel) {
    Write("d.QZS",
          "<E><Style Name=\"S\"><Technique DetailID=\"1\"/><Technique DetailID=\"3\"/>"
          "<Technique DetailID=\"7\"/></Style></E>");
    qzShaderInstance instance(video_.get(), u"d.QZS", qzPropertyList());
    instance.ChooseTechniqueForLevel(5);
    EXPECT_EQ(instance.Effect()->styles[0].chosenTechnique, 2);
    instance.ChooseTechniqueForLevel(9);
    EXPECT_EQ(instance.Effect()->styles[0].chosenTechnique, 2);
    instance.ChooseTechniqueForLevel(2);
    EXPECT_EQ(instance.Effect()->styles[0].chosenTechnique, 1);
}

TEST_F(Effects, ValidationGoesDownFromTheDetailLevelThenUpTheList) {
    Write("quad.vsh", kQuadVertex);
    Write("quad.psh", kQuadPixel);
    // DetailID 2 (second technique) lacks its pixel program and fails; the third draws.
    Write("v.QZS", R"(<E><Style Name="S">
        <Technique DetailID="1"><Pass><Fragment VShader="quad.vsh" PShader="quad.psh"/></Pass></Technique>
        <Technique DetailID="2"><Pass><Fragment VShader="quad.vsh"/></Pass></Technique>
        <Technique DetailID="5"><Pass><Fragment VShader="quad.vsh" PShader="quad.psh"/></Pass></Technique>
    </Style></E>)");
    // The detail level is shared by the whole process and is not tied to an instance. It is put
    // back to 0 below; left at 3, it would change which techniques later tests get.
    SetEffectDetailLevel(3);
    qzShaderInstance instance(video_.get(), u"v.QZS", qzPropertyList());
    EXPECT_TRUE(instance.Begin(0, 0));
    // The first technique would draw as well, so 2 shows that the search does not simply take the
    // first one that works.
    EXPECT_EQ(instance.Effect()->styles[0].chosenTechnique, 2);
    // The cached mask is stored under the hash of the style name. The pass has no Index and counts
    // as 0, hence 1 << 0 = 1.
    EXPECT_EQ(instance.passMaskCache->at(HashResourceName(u"S")), 1u);
    SetEffectDetailLevel(0);
    // With nothing that validates, strict validation gives up on the style.
    Write("w.QZS",
          R"(<E><Style Name="S"><Technique><Pass><Fragment/></Pass></Technique></Style></E>)");
    LogCapture log;
    qzShaderInstance broken(video_.get(), u"w.QZS", qzPropertyList());
    EXPECT_FALSE(broken.Begin(0, 0));
    // -1 marks a style for which no technique validated. The log is counted before the second
    // Begin, so the test requires one message for the first failure and says nothing about the
    // repeat.
    EXPECT_EQ(broken.Effect()->styles[0].chosenTechnique, -1);
    EXPECT_EQ(log.Count(u"Shader 'w.QZS', style 'S' failed to validate"), 1u);
    EXPECT_FALSE(broken.Begin(0, 0));
}

// After the reload style "B" has moved from index 1 to 0 and has one fragment instead of two. The
// instance must find its selected style again by name, and indices remembered from before must be
// refused, not used to reach into the shorter lists. Begin takes pass and style; Apply takes pass,
// fragment and style.
TEST_F(Effects, AReloadThatDropsStylesLeavesInstancesSound) {
    Write("quad.vsh", kQuadVertex);
    Write("quad.psh", kQuadPixel);
    Write("r.QZS", R"(<E><Style Name="A"/><Style Name="B"><Technique><Pass>
        <Fragment VShader="quad.vsh" PShader="quad.psh"/><Fragment VShader="quad.vsh" PShader="quad.psh"/>
        </Pass></Technique></Style></E>)");
    qzShaderInstance instance(video_.get(), u"r.QZS", qzPropertyList());
    ASSERT_TRUE(instance.SelectStyleByName(u"B"));
    EXPECT_TRUE(instance.Begin(0, 1));
    EXPECT_TRUE(instance.Apply(0, 1, 1));
    Write("r.QZS", R"(<E><Style Name="B"><Technique><Pass>
        <Fragment VShader="quad.vsh" PShader="quad.psh"/></Pass></Technique></Style></E>)");
    ReloadAllShaders();
    EXPECT_EQ(instance.FindStyleIndex(HashResourceName(u"B")), 0);
    EXPECT_EQ(instance.FindStyleIndex(HashResourceName(u"A")), -1);
    EXPECT_EQ(instance.GetStyleIndex(), 0);
    EXPECT_FALSE(instance.Apply(0, 1, 1));  // style 1 and fragment 1 are gone
    EXPECT_TRUE(instance.Begin(0, 0));
    EXPECT_TRUE(instance.Apply(0, 0, 0));
}

// A draw keeps the pass it resolved for the next draw: it must follow a change of pass key,
// style or chosen technique, and a reload.
TEST_F(Effects, ADrawFollowsItsPassKeyStyleAndTechniqueAsTheyChange) {
    Write("quad.vsh", kQuadVertex);
    Write("quad.psh", kQuadPixel);
    const char* one = R"(<Fragment VShader="quad.vsh" PShader="quad.psh"/>)";
    // Builds n identical fragments. The passes below have 1, 2, 3 and 4 of them, so the count that
    // BeginDraw returns tells which pass was resolved.
    auto fragments = [&](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) {
            text += one;
        }
        return text;
    };
    // Style A: technique 0 has passes 0 (1 fragment) and 3 (2 fragments), technique 1 has
    // pass 0 with 3 fragments. Style B: pass 0 with 4 fragments.
    Write("k.QZS", "<E><Style Name=\"A\"><Technique DetailID=\"1\"><Pass Index=\"0\">" +
                       fragments(1) + "</Pass><Pass Index=\"3\">" + fragments(2) +
                       "</Pass></Technique><Technique DetailID=\"4\"><Pass Index=\"0\">" +
                       fragments(3) + "</Pass></Technique></Style><Style Name=\"B\"><Technique>" +
                       "<Pass Index=\"0\">" + fragments(4) + "</Pass></Technique></Style></E>");
    qzShaderInstance instance(video_.get(), u"k.QZS", qzPropertyList());
    qzShaderInstanceBase& drawn = instance;
    EXPECT_EQ(drawn.BeginDraw(0, 0), 1);
    EXPECT_EQ(drawn.BeginDraw(3, 0), 2);
    EXPECT_EQ(drawn.BeginDraw(0, 1), 4);
    // Back to the first key after style B: a result kept from the previous call would give 4 here.
    EXPECT_EQ(drawn.BeginDraw(0, 0), 1);
    // Validated again at another detail level, the style chooses its other technique.
    SetEffectDetailLevel(4);
    // Level 4 moves style A to its technique with DetailID 4, though nobody called the instance to
    // choose again. That pass has fragments 0 to 2, so applying 2 works and 3 is refused.
    EXPECT_EQ(drawn.BeginDraw(0, 0), 3);
    EXPECT_TRUE(instance.Apply(0, 2, 0));
    EXPECT_FALSE(instance.Apply(0, 3, 0));
    // A key no pass has draws the technique's first pass, as before.
    EXPECT_EQ(drawn.BeginDraw(7, 0), 3);
    Write("k.QZS", "<E><Style Name=\"A\"><Technique><Pass Index=\"0\">" + fragments(2) +
                       "</Pass></Technique></Style></E>");
    ReloadAllShaders();
    // The level is still 4 while the reloaded file has a single technique without a DetailID; it
    // is taken all the same, and the new count of 2 replaces the kept 3.
    EXPECT_EQ(drawn.BeginDraw(0, 0), 2);
    EXPECT_TRUE(instance.Apply(0, 1, 0));
    EXPECT_EQ(drawn.BeginDraw(0, 1), 0);  // style B is gone
    // Puts the process-wide level back for the tests that follow.
    SetEffectDetailLevel(0);
}

// Takes the whole path from effect file to pixels: load, bind variables, draw, read back. It
// covers the programs, the texture and constant bindings and the blend states at once, so a wrong
// pixel can come from any of them.
TEST_F(Effects, AnEffectDrawsATexturedBlendedQuad) {
    Write("quad.vsh", kQuadVertex);
    Write("quad.psh", kQuadPixel);
    Write("sprite.QZS", R"(<Effect><Style Name="Default"><Technique><Pass>
        <Fragment VShader="quad.vsh" PShader="quad.psh" AlphaBlend="1" SrcBlend="SrcAlpha"
                  DestBlend="InvSrcAlpha" ZWrite="0" ZTest="Always" Culling="None"/>
        </Pass></Technique></Style></Effect>)");
    qzShaderInstance instance(video_.get(), u"sprite.QZS", qzPropertyList());
    ASSERT_TRUE(instance.HasAllPrograms());

    qzTextureDesc desc;
    // One white texel makes every texture coordinate sample the same value, so filtering has no
    // influence and the pixel program's output equals Colour.
    desc.format = kTextureA8R8G8B8;
    desc.usedWidth = desc.width = desc.usedHeight = desc.height = 1;
    desc.mipLevels = 1;
    std::unique_ptr<qzTexture> texture(video_->CreateTexture(desc, 0));
    ASSERT_NE(texture, nullptr);
    texture->Fill({0, 0, 1, 1}, {1.0f, 1.0f, 1.0f, 1.0f});
    const float colour[4] = {0.0f, 1.0f, 0.0f, 0.25f};
    // Declare returns the handle through which the value is set, and the name has to match the
    // variable in the pixel program. The instance is handed the texture's address, so the texture
    // must live until the draw is done.
    instance.SetPointer(instance.Declare(u"DiffuseTex", kShaderVarObject, false, false),
                        texture.get());
    instance.SetBytes(instance.Declare(u"Colour", kShaderVarVector4, false, false), colour, 16);

    // The offsets follow the Vertex struct below: three floats take 12 bytes, so the texture
    // coordinate starts at 12 and a vertex is 20 bytes long. Change the struct and this table
    // together.
    static const qzVertexElement kElements[] = {
        {0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
        {0, 12, kDeclFloat2, 0, kDeclUsageTexCoord, 0},
    };
    struct Vertex {
        float x, y, z, u, v;
    };
    std::unique_ptr<qzVertexFormat> format(video_->CreateVertexFormat(kElements, 2));
    std::unique_ptr<qzVertexBuffer> buffer(
        video_->CreateVertexBuffer(sizeof(Vertex), 4, false, true));
    auto* v = static_cast<Vertex*>(buffer->Lock({0, 4}, 0));
    // The corners go round the quad, as the triangle fan needs: it draws 0, 1, 2 and then 0, 2, 3.
    // On a 16 pixel wide target, x from -0.5 to 0.5 covers (-0.5 + 1) / 2 * 16 = 4 up to 12.
    v[0] = {-0.5f, 0.5f, 0.5f, 0.0f, 0.0f};
    v[1] = {0.5f, 0.5f, 0.5f, 1.0f, 0.0f};
    v[2] = {0.5f, -0.5f, 0.5f, 1.0f, 1.0f};
    v[3] = {-0.5f, -0.5f, 0.5f, 0.0f, 1.0f};
    buffer->Unlock();

    video_->BeginScene();
    video_->Clear(kClearColour, {1.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    video_->SetVertexFormat(format.get());
    video_->SetStreamSource(0, buffer.get());
    video_->SetShader(&instance, 0, 0);
    video_->Draw({0, 4}, kPrimitiveTriangleFan);
    video_->EndScene();

    std::vector<uint32_t> pixels;
    ASSERT_TRUE(video_->Device()->ReadBackBuffer(pixels));
    // A quarter of green over opaque red in the middle 8 x 8 pixels; alpha blends the same way.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
            // Inside, the source (0, 1, 0, 0.25) is blended over (1, 0, 0, 1). Red is 0.75, or
            // 0xBF; green is 0.25, or 0x40; alpha is 0.25 * 0.25 + 1 * 0.75 = 0.8125, or 0xCF.
            // Outside, the clear colour must be untouched.
            EXPECT_EQ(pixels[static_cast<size_t>(y * 16 + x)], inside ? 0xCFBF4000u : 0xFFFF0000u)
                << x << "," << y;
        }
    }
}

// A mirrored view is drawn with the winding reversed: an odd mirror count swaps the two
// culling orders of the fragment, and "None" stays.
TEST_F(Effects, OddMirrorCountsSwapTheCullingOrderAndStatesSetBetweenDrawsAreSetBack) {
    Write("quad.vsh", kQuadVertex);
    Write("quad.psh", kQuadPixel);
    Write("cull.QZS", R"(<Effect><Style Name="Default"><Technique><Pass>
        <Fragment VShader="quad.vsh" PShader="quad.psh" Culling="CW"/>
        </Pass></Technique></Style></Effect>)");
    Write("none.QZS", R"(<Effect><Style Name="Default"><Technique><Pass>
        <Fragment VShader="quad.vsh" PShader="quad.psh" Culling="None"/>
        </Pass></Technique></Style></Effect>)");
    qzShaderInstance cull(video_.get(), u"cull.QZS", qzPropertyList());
    qzShaderInstance none(video_.get(), u"none.QZS", qzPropertyList());
    ASSERT_TRUE(cull.HasAllPrograms());
    static const qzVertexElement kElements[] = {
        {0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
        {0, 12, kDeclFloat2, 0, kDeclUsageTexCoord, 0},
    };
    std::unique_ptr<qzVertexFormat> format(video_->CreateVertexFormat(kElements, 2));
    // Three vertices of 20 bytes, the size the element table describes. Their contents are never
    // written, as the checks look at cached states and not at pixels.
    std::unique_ptr<qzVertexBuffer> buffer(video_->CreateVertexBuffer(20, 3, false, true));
    // A fragment drawn again sets its states again only when something changed them since:
    // the mirror count, or a state set in between (the cull mode, or a stage's state).
    enum Disturb { kNothing, kCull, kStage };
    // The rows run in order on one device, each starting from the states the previous one left.
    // Culling "CW" is 2 and becomes 3 for an odd count. The -1 row matters because in C++ -1 % 2
    // is -1, so a test for a remainder of 1 would miss it. The last three rows reuse the instance
    // of the row before, where a skipped state update would show.
    const struct {
        int32_t mirrors;
        qzShaderInstance* instance;
        uint32_t cullMode;
        Disturb disturb = kNothing;
    } cases[] = {{0, &cull, 2},        {1, &cull, 3},         {2, &cull, 2},
                 {-1, &cull, 3},       {1, &none, 1},         {0, &cull, 2},
                 {0, &cull, 2, kCull}, {0, &cull, 2, kStage}, {1, &cull, 3, kCull}};
    for (const auto& c : cases) {
        // The count adds up on the device, so each row takes its own amount off again after
        // drawing; otherwise later rows would start from an unknown parity.
        video_->AddMirrorCount(c.mirrors);
        if (c.disturb == kCull) {
            // Overwrites the cull mode behind the effect's back. If the draw trusted that its
            // states were still set, the mode would stay 1 instead of the row's 2 or 3.
            video_->SetRenderStateCached(qz::platform::d3d::kRsCullMode, 1);
        } else if (c.disturb == kStage) {
            video_->SetTextureStageStateCached(0, 24, 7);
        }
        video_->BeginScene();
        video_->SetVertexFormat(format.get());
        video_->SetStreamSource(0, buffer.get());
        video_->SetShader(c.instance, 0, 0);
        video_->Draw({0, 3}, kPrimitiveTriangles);
        video_->EndScene();
        video_->AddMirrorCount(-c.mirrors);
        EXPECT_EQ(video_->CachedRenderState(qz::platform::d3d::kRsCullMode), c.cullMode)
            << "mirror count " << c.mirrors << ", disturbed " << c.disturb;
        // The effect has no stage attributes, so the draw must leave this state at 0, also after
        // the row that set it to 7.
        EXPECT_EQ(video_->textureStageStates[24], 0u);
    }
}

}  // namespace

namespace {

// The first pixel constant of the effect's first fragment, as the program was made.
std::u16string FirstPixelConstant(const qzShaderInstance& instance) {
    const qzShaderFragment& f = FragmentAt(*instance.Effect(), 0, 0, 0, 0);
    const auto* program = static_cast<const qzCompiledPixelProgram*>(f.pixelProgram);
    // An empty result means that the fragment has no pixel program or that the program has no
    // constants, so comparing with a name also checks that the program was made.
    if (!program || program->Constants().empty()) {
        return u"";
    }
    return std::u16string(GetShaderVarName(program->Constants()[0].id).View());
}

// Each row loads the effect, lets it go, changes at most one file and loads it again. The effect
// depends on four other files: a loaded effect, two programs and an include named inside one of
// them. A change in any of the files tried must cause a fresh read.
TEST_F(Effects, ALetGoEffectIsTakenBackOnlyWhileEveryFileItReadReadsTheSame) {
    const auto writeAll = [] {
        Write("quad.vsh", kQuadVertex);
        Write("tint.h", "#define TINT Tint\n");
        // Tint and Shade are both declared but only one is used, through the TINT macro. The
        // compiler leaves unused variables out of the constant list, so the first constant tells
        // which text of the program and of tint.h was compiled.
        Write("tinted.psh",
              "#include \"tint.h\"\nfloat4 Tint;\nfloat4 Shade;\n"
              "float4 main(float4 col : COLOR0) : COLOR { return col * TINT; }");
        Write("styles.QZS", "<E><Style Name=\"Loaded\"/></E>");
        Write("k.QZS", R"(<E><Style Name="Read"><Technique><Pass>
            <Fragment VShader="quad.vsh" PShader="tinted.psh"/></Pass></Technique></Style>
            <Load Name="styles.QZS"/></E>)");
    };
    // The marked name shows the effect taken back as it was; anything else was read afresh.
    const struct {
        const char* change;
        const char* file;
        const char* text;
        const char16_t* firstStyle;
        const char16_t* loadedStyle;  // null: the effect no longer loads the file
        const char16_t* constant;
    } cases[] = {
        {"nothing", nullptr, nullptr, u"Marked", u"Loaded", u"Tint"},
        {"the effect file", "k.QZS", R"(<E><Style Name="Changed"><Technique><Pass>
            <Fragment VShader="quad.vsh" PShader="tinted.psh"/></Pass></Technique></Style></E>)",
         u"Changed", nullptr, u"Tint"},
        {"a loaded file", "styles.QZS", "<E><Style Name=\"Changed\"/></E>", u"Read", u"Changed",
         u"Tint"},
        {"a program file", "tinted.psh",
         "float4 Shade;\nfloat4 main(float4 col : COLOR0) : COLOR { return col * Shade; }", u"Read",
         u"Loaded", u"Shade"},
        {"an include", "tint.h", "#define TINT Shade\n", u"Read", u"Loaded", u"Shade"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Undoes the change of the previous row, so that one file at most differs in each.
        writeAll();
        {
            qzShaderInstance first(video_.get(), u"k.QZS", qzPropertyList());
            ASSERT_TRUE(first.HasAllPrograms());
            EXPECT_EQ(FirstPixelConstant(first), u"Tint");
            // The mark exists only in memory, while the file says "Read". Seeing it after the
            // second load proves that the same effect object came back.
            first.Effect()->styles[0].name = u"Marked";
        }
        EXPECT_EQ(KeptEffectCount(), 1u);
        if (c.file) {
            Write(c.file, c.text);
        }
        qzShaderInstance again(video_.get(), u"k.QZS", qzPropertyList());
        // Loading takes the effect off the kept list whether it is reused or found to be out of
        // date, so the count is 0 in every row.
        EXPECT_EQ(KeptEffectCount(), 0u);
        const std::vector<qzShaderStyle>& styles = again.Effect()->styles;
        ASSERT_EQ(styles.size(), c.loadedStyle ? 2u : 1u);
        EXPECT_EQ(styles[0].name.View(), c.firstStyle);
        if (c.loadedStyle) {
            EXPECT_EQ(styles[1].name.View(), c.loadedStyle);
        }
        EXPECT_EQ(FirstPixelConstant(again), c.constant);
    }
}

// Two effect files name the same pixel program. The first is let go and its kept effect still
// holds the program compiled from the old text. The second, loaded after the change, must compile
// the new text and not be handed that old program. Loading the first again must give the new
// program too.
TEST_F(Effects, AProgramOnlyAKeptEffectHoldsIsNotGivenToAnotherAfterItsFileChanged) {
    Write("quad.vsh", kQuadVertex);
    Write("tinted.psh",
          "float4 Tint;\nfloat4 main(float4 col : COLOR0) : COLOR { return col * Tint; }");
    const char* effect = R"(<E><Style Name="S"><Technique><Pass>
        <Fragment VShader="quad.vsh" PShader="tinted.psh"/></Pass></Technique></Style></E>)";
    Write("a.QZS", effect);
    Write("b.QZS", effect);
    { qzShaderInstance kept(video_.get(), u"a.QZS", qzPropertyList()); }
    ASSERT_EQ(KeptEffectCount(), 1u);
    Write("tinted.psh",
          "float4 Shade;\nfloat4 main(float4 col : COLOR0) : COLOR { return col * Shade; }");
    qzShaderInstance other(video_.get(), u"b.QZS", qzPropertyList());
    EXPECT_EQ(FirstPixelConstant(other), u"Shade");
    qzShaderInstance back(video_.get(), u"a.QZS", qzPropertyList());
    EXPECT_EQ(FirstPixelConstant(back), u"Shade");
}

// A device held in a static, as the tools and benchmarks hold theirs, goes after the statics
// that were made after it: letting go of its effects then must not touch what went already.
TEST_F(Effects, ADeviceHeldInAStaticLetsGoOfItsKeptEffectsAtExit) {
    Write("quad.vsh", kQuadVertex);
    Write("quad.psh", kQuadPixel);
    Write("a.QZS", R"(<E><Style Name="S"><Technique><Pass>
        <Fragment VShader="quad.vsh" PShader="quad.psh"/></Pass></Technique></Style></E>)");
    // A process of its own, so that the lists of effects are first made after the device.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The members of Held are destroyed in reverse order, so the device goes before its window.
    // The instance is closed in its own block first, leaving an effect on the kept list that the
    // device has to release at exit.
    const auto run = [] {
        struct Held {
            std::unique_ptr<qzWindow> window = qzWindow::CreateHeadless({0, 0, 16, 16}, false);
            std::unique_ptr<qzD3D9Video> video = std::make_unique<qzD3D9Video>();
        };
        static Held held;
        held.video->SetVideoMode(held.window.get(), {16, 16}, 1);
        { qzShaderInstance instance(held.video.get(), u"a.QZS", qzPropertyList()); }
        // std::exit runs the destructors of statics, which is the part under test. The code is 0
        // only if one effect really was kept; a crash in a destructor ends the process by other
        // means, so the expected exit with 0 fails too.
        std::exit(KeptEffectCount() == 1 ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

TEST_F(Effects, AnEffectThatReportedAProblemIsNotKeptAndReportsItAgain) {
    Write("m.QZS", R"(<E><Style Name="S"><Technique><Pass>
        <Fragment VShader="absent.vsh"/></Pass></Technique></Style></E>)");
    LogCapture log;
    // The instance goes at the end of each round, which is when its effect could be kept. Reusing
    // it in the second round would skip reading the program and lose the second message, giving a
    // count of 1 instead of 2.
    for (int load = 0; load < 2; ++load) {
        qzShaderInstance instance(video_.get(), u"m.QZS", qzPropertyList());
    }
    EXPECT_EQ(KeptEffectCount(), 0u);
    const auto& lines = log.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::u16string& line) {
                                return line.find(u"absent.vsh^7 not found") != line.npos;
                            }),
              2);
}

TEST_F(Effects, KeptEffectsAreBoundedAndGoWithTheirDevice) {
    // The loop runs to kMaxKeptEffects inclusive, one effect more than may be kept, each from a
    // file of its own so that none is shared. The count must then stand at the limit.
    for (size_t i = 0; i <= kMaxKeptEffects; ++i) {
        const std::string name = "e" + std::to_string(i) + ".QZS";
        Write(name.c_str(), "<E><Style Name=\"S\"/></E>");
        qzShaderInstance instance(video_.get(), qzSharedString::FromNarrow(name.c_str()),
                                  qzPropertyList());
    }
    EXPECT_EQ(KeptEffectCount(), kMaxKeptEffects);
    // Dropping the device must empty the list, since the kept effects belong to it.
    video_.reset();
    EXPECT_EQ(KeptEffectCount(), 0u);
}

TEST_F(Effects, TheDemoSpriteEffectLoadsWithItsPrograms) {
    const std::filesystem::path demo =
        std::filesystem::path(QZ_TEST_DATA_DIR) / ".." / ".." / "data" / "Shaders" / "Sprite";
    for (const char* name : {"Sprite.QZS", "Sprite.vsh", "Sprite.psh"}) {
        // The files are copied next to the test's own so that the effect finds its programs by
        // relative name. copy_file throws if the demo data is not there, which fails the test.
        std::filesystem::copy_file(demo / name, name);
    }
    LogCapture log;
    qzShaderInstance sprite(video_.get(), u"Sprite.QZS", qzPropertyList());
    EXPECT_TRUE(sprite.HasAllPrograms());
    ASSERT_TRUE(sprite.SelectStyleByName(u"Additive"));
    // Asked again because the selection has changed: the first call ran before "Additive" was
    // chosen.
    EXPECT_TRUE(sprite.HasAllPrograms());
    EXPECT_TRUE(sprite.Begin(0, sprite.GetStyleIndex()));
    // Loading can succeed and still report trouble, so a captured line containing "Error" fails
    // the test as well. The search is case-sensitive.
    for (const auto& line : log.Lines()) {
        EXPECT_EQ(line.find(u"Error"), std::u16string::npos);
    }
}

}  // namespace
