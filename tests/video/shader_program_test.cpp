// Programs compiled from HLSL files: sharing, the pixel-shader target rules, the constant
// table, missing variables, failure messages, and drawing through a program pair.
#include "video/shader_program.h"
#include "app/core_commands.h"
#include "platform/d3d/render_state_gl.h"
#include "tests/log_capture.h"
#include "tests/video/device_in_temp_folder.h"
#include "video/d3d9/compiled_program.h"
#include "video/shader_compiler.h"
#include "video/shader_instance.h"
#include "video/shader_var_name.h"
#include "video/shader_var_set.h"
#include "video/texture.h"
#include "video/texture_format.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

namespace d3d = qz::platform::d3d;

// Offset is the only global here, so the compiled program's constant entry 0 is Offset, and a test
// further down reads its register that way. Positions are taken as clip-space coordinates and
// merely shifted.
const char* const kVertexSource = R"(
float4 Offset;
struct VS_OUT { float4 pos : POSITION; float2 uv : TEXCOORD0; float4 col : COLOR0; };
VS_OUT main(float4 pos : POSITION, float2 uv : TEXCOORD0, float4 col : COLOR0) {
    VS_OUT o;
    o.pos = pos + Offset;
    o.uv = uv;
    o.col = col;
    return o;
}
)";

// Three Tint registers are declared but the colour comes from Tint[1] alone, so floats 4 to 7 of a
// twelve-float Tint value decide the result. The COLOR0 input is accepted and ignored.
const char* const kPixelSource = R"(
sampler2D Tex0;
float4 Tint[3];
float4 main(float2 uv : TEXCOORD0, float4 col : COLOR0) : COLOR {
    return tex2D(Tex0, uv) * Tint[1];
}
)";

// Fixture that keeps the programs a test obtains through Vertex and Pixel and gives them back at
// the end. The window, the device and the folder the sources are written to come from the base
// class.
class ShaderPrograms : public DeviceInTempFolder {
protected:
    // Programs are released before the base class tears down, because they were compiled against
    // the base's video_. A program requested twice is in the list twice and is released twice,
    // matching its use count.
    void TearDown() override {
        for (qzVertexProgram* program : held_vertex_) {
            ReleaseVertexProgram(program);
        }
        for (qzPixelProgram* program : held_pixel_) {
            ReleasePixelProgram(program);
        }
        DeviceInTempFolder::TearDown();
    }
    // The temporary stream closes at the end of the statement, so the text is complete on disk
    // before the next compile reads it. Writing to an existing name replaces its contents, which
    // the include test relies on.
    static void Write(const char* name, const char* text) { std::ofstream(name) << text; }
    // A program that compiled is recorded for release in TearDown, so the caller must not release
    // it as well. A failed compile returns null and leaves nothing to release.
    qzVertexProgram* Vertex(const char16_t* path, std::vector<qzShaderDefine> defines = {}) {
        qzVertexProgram* program = CompileVertexProgram(video_.get(), path, defines);
        if (program) {
            held_vertex_.push_back(program);
        }
        return program;
    }
    qzPixelProgram* Pixel(const char16_t* path, std::vector<qzShaderDefine> defines = {}) {
        qzPixelProgram* program = CompilePixelProgram(video_.get(), path, defines);
        if (program) {
            held_pixel_.push_back(program);
        }
        return program;
    }
    // The colour at the centre of a blue target after `shader` draws a quad over all of it; 0
    // when the target cannot be read.
    uint32_t CentreOfAQuadDrawnWith(qzShaderInstanceBase* shader) {
        // The format describes a position and nothing else, so this helper suits vertex programs
        // that need no more than POSITION to give the expected colour.
        static const qzVertexElement kElements[] = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0}};
        std::unique_ptr<qzVertexFormat> format(video_->CreateVertexFormat(kElements, 1));
        std::unique_ptr<qzVertexBuffer> buffer(video_->CreateVertexBuffer(12, 4, false, true));
        // Corners run clockwise from the top left, the order a triangle fan needs to cover the
        // whole target. A depth of 0.5 lies in front of the cleared depth of 1.
        const float corners[12] = {-1, 1, 0.5f, 1, 1, 0.5f, 1, -1, 0.5f, -1, -1, 0.5f};
        std::memcpy(buffer->Lock({0, 4}, 0), corners, sizeof corners);
        buffer->Unlock();
        video_->BeginScene();
        // The blue clear makes a quad that was not drawn show up as 0xFF0000FF, which differs from
        // the red, green and mixed colours the callers expect.
        video_->Clear(kClearColour | kClearDepth, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
        video_->SetVertexFormat(format.get());
        video_->SetStreamSource(0, buffer.get());
        video_->SetShader(shader, 0, 0);
        video_->Draw({0, 4}, kPrimitiveTriangleFan);
        video_->EndScene();
        std::vector<uint32_t> pixels;
        if (!video_->Device()->ReadBackBuffer(pixels) || pixels.empty()) {
            return 0;
        }
        // On the 16 by 16 target this is 256 / 2 + 8 = 136, which is row 8, column 8. Without the
        // added 8 the index would fall on the left edge of that row.
        return pixels[pixels.size() / 2 + 8];
    }
    // One entry per successful request rather than per distinct program, so the entries match the
    // uses to be given back.
    std::vector<qzVertexProgram*> held_vertex_;
    std::vector<qzPixelProgram*> held_pixel_;
};

// The second argument is the answer when the source states no complete target. The directive and
// its name are matched in either case, and a target that stops at "ps_1" is dropped whole instead
// of being returned in part.
TEST(CompileTarget, IsReadInsideTheSourceOnly) {
    const struct {
        const char* source;
        const char16_t* expected;
    } cases[] = {
        {"#define COMPILE_TARGET ps_1_4\nfloat4 main()...", u"ps_1_4"},
        {"// x\n#DEFINE compile_target vs_2_0", u"vs_2_0"},
        {"#define COMPILE_TARGET ps_1", u"ps_9_9"},  // cut short by the end of the text
        {"#define COMPILE_TARGET", u"ps_9_9"},
        {"no target", u"ps_9_9"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(StatedCompileTarget(c.source, u"ps_9_9").EqualsNoCase(c.expected)) << c.source;
    }
}

// A program is looked up by its path and its defines, names and values alike, with letter case
// ignored. A different value, or no defines at all, makes a separate program.
TEST_F(ShaderPrograms, RequestsWithEqualDefinesShareOneProgram) {
    Write("tint.psh", kPixelSource);
    qzPixelProgram* first = Pixel(u"tint.psh", {{u"Fog", u"On"}});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Pixel(u"TINT.PSH", {{u"FOG", u"on"}}), first);
    // Both requests count as uses, so the shared program needs two releases; the fixture holds it
    // twice for that reason.
    EXPECT_EQ(first->useCount, 2);
    EXPECT_NE(Pixel(u"tint.psh", {{u"Fog", u"Off"}}), first);
    EXPECT_NE(Pixel(u"tint.psh"), first);
    // The three are Fog=On, Fog=Off and the one without defines. The upper-case request added
    // none.
    EXPECT_EQ(PixelPrograms().size(), 3u);
}

// A program is made only if the device's pixel version reaches the target that its defines or its
// source ask for. With PS14 and PS20 both defined, version 14 is refused and 20 accepted, so the
// higher one decides. A value of "0" does not switch a define off: ps20 set to "0" is still
// refused at version 14.
TEST_F(ShaderPrograms, PixelTargetsFollowTheDefinesAndTheDevice) {
    Write("tint.psh", kPixelSource);
    Write("stated14.psh", (std::string("#define COMPILE_TARGET ps_1_4\n") + kPixelSource).c_str());
    const struct {
        int32_t version;
        const char16_t* path;
        std::vector<qzShaderDefine> defines;
        bool made;
    } cases[] = {
        {20, u"tint.psh", {{u"PS14", u""}, {u"PS20", u""}}, true},
        {14, u"tint.psh", {{u"PS14", u""}, {u"PS20", u""}}, false},
        {14, u"tint.psh", {{u"ps20", u"0"}}, false},
        {20, u"tint.psh", {{u"PS20", u"0"}}, true},
        {11, u"tint.psh", {{u"PS11", u""}}, true},
        {11, u"stated14.psh", {}, false},
        {14, u"stated14.psh", {}, true},
        {0, u"tint.psh", {{u"Other", u""}}, false},
    };
    LogCapture log;
    for (const auto& c : cases) {
        // The version is written straight into the video object, so one device can stand for
        // several capability levels.
        video_->pixelShaderVersion = c.version;
        qzPixelProgram* program = Pixel(c.path, c.defines);
        EXPECT_EQ(program != nullptr, c.made) << c.version;
        // Each made program is new: the cases differ in path or defines.
        for (qzPixelProgram* held : held_pixel_) {
            // The first two rows ask for the same path and defines at different versions. Giving
            // the program back after each row keeps the second from being handed the one made at
            // version 20.
            ReleasePixelProgram(held);
        }
        // The released pointers must leave the list, or the next row and TearDown would release
        // them a second time.
        held_pixel_.clear();
    }
    // A program refused for its target gives null without a log line, unlike a compile error.
    EXPECT_TRUE(log.Lines().empty());
}

// An array yields one entry for the whole, followed by one for each element, and the sampler comes
// last. This order is why other tests take entry 0 as Tint and entry 4 as Tex0.
TEST_F(ShaderPrograms, ArrayConstantsGiveAnEntryPerElement) {
    Write("tint.psh", kPixelSource);
    auto* program = static_cast<qzCompiledPixelProgram*>(Pixel(u"tint.psh"));
    ASSERT_NE(program, nullptr);
    std::vector<std::u16string> names;
    for (const qzProgramConstant& constant : program->Constants()) {
        names.emplace_back(GetShaderVarName(constant.id).View());
    }
    EXPECT_EQ(names,
              (std::vector<std::u16string>{u"Tint", u"Tint[0]", u"Tint[1]", u"Tint[2]", u"Tex0"}));
    EXPECT_EQ(program->Constants()[0].registerCount, 3);
    // Entry 2 is Tint[1]: its register is the array's first register, 0, plus the element index 1,
    // and it spans a single register where the whole array spans three.
    EXPECT_EQ(program->Constants()[2].registerIndex, 1);
    EXPECT_EQ(program->Constants()[2].registerCount, 1);
    EXPECT_EQ(program->Constants()[4].type, 12);
}

// A program let go by its last user and asked for again takes back its translation from the
// device, without the disk cache; an include that now reads differently is translated afresh.
TEST_F(ShaderPrograms, AProgramAskedForAgainTakesBackItsTranslationWhileItsIncludesHold) {
    // The folder serves as a probe: after it is deleted, its presence tells whether a later
    // compile wrote a translation to disk.
    const std::filesystem::path cache = UseWriteFolder("write") / "ShaderCache";
    Write("tint.h", "#define TINT Tint\n");
    Write("tinted.psh",
          "#include \"tint.h\"\nfloat4 Tint;\nfloat4 Shade;\nfloat4 main(float4 col : COLOR0) "
          ": COLOR { return col * TINT; }");
    // Two globals are declared, but just the one that TINT expands to is used and listed, so its
    // name reveals which include text was compiled. Any other number of constants gives an empty
    // string, which fails the comparison without indexing past the end.
    const auto constantRead = [](qzPixelProgram* program) {
        const auto& constants = static_cast<qzCompiledPixelProgram*>(program)->Constants();
        return constants.size() == 1 ? std::u16string(GetShaderVarName(constants[0].id).View())
                                     : std::u16string();
    };
    // Compiled directly and not through Pixel, because the fixture would hold a use until TearDown
    // and the program would never lose its last user inside the test.
    qzPixelProgram* first = CompilePixelProgram(video_.get(), u"tinted.psh", {});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(constantRead(first), u"Tint");
    ReleasePixelProgram(first);
    // With the disk cache gone, the next request can take the earlier translation from the device
    // alone.
    std::filesystem::remove_all(cache);

    qzPixelProgram* again = CompilePixelProgram(video_.get(), u"tinted.psh", {});
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(constantRead(again), u"Tint");
    // The folder was not created again, so this compile neither translated afresh nor stored
    // anything on disk.
    EXPECT_FALSE(std::filesystem::exists(cache));
    ReleasePixelProgram(again);

    // The main source stays as it was and the include alone changes. The kept translation must
    // therefore be checked against the include's contents, not just the program's path and
    // defines.
    Write("tint.h", "#define TINT Shade\n");
    qzPixelProgram* changed = Pixel(u"tinted.psh");
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(constantRead(changed), u"Shade");
    EXPECT_TRUE(std::filesystem::exists(cache));
}

// The log runs from a heading that names the file, through the compiler's own message, to the
// defines of the request, one "#define" line each, so a failing variant can be told from its
// siblings.
TEST_F(ShaderPrograms, CompileErrorsGiveTheMessageAndNoProgram) {
    Write("broken.psh", "float4 main() : COLOR { return notDeclared; }");
    LogCapture log;
    EXPECT_EQ(Pixel(u"broken.psh", {{u"Extra", u"2"}}), nullptr);
    ASSERT_GE(log.Lines().size(), 3u);
    EXPECT_EQ(log.Lines()[0], u"ShaderFactory: Error compiling pixel shader ^1broken.psh: ");
    EXPECT_NE(log.Lines()[1].find(u"notDeclared"), std::u16string::npos);
    EXPECT_EQ(log.Lines().back(), u"#define Extra 2");

    log.Clear();
    // The include is the sole error in this source: a missing one must fail the compile, and be
    // named together with the file that asked for it.
    Write("include.vsh",
          "#include \"absent.h\"\nfloat4 main(float4 p : POSITION) : POSITION "
          "{ return p; }");
    EXPECT_EQ(Vertex(u"include.vsh"), nullptr);
    EXPECT_EQ(log.Count(u"qzShaderCompiler: absent.h is not found while compiling include.vsh"),
              1u);
    EXPECT_EQ(Vertex(u"missing.vsh"), nullptr);
}

// The cache passed to Apply remembers a failed lookup, so a program applied every frame does not
// repeat its message. The mark belongs to the cache, and a new cache reports again.
TEST_F(ShaderPrograms, AMissingVariableIsReportedOncePerCache) {
    Write("tint.psh", kPixelSource);
    qzPixelProgram* program = Pixel(u"tint.psh");
    ASSERT_NE(program, nullptr);
    qzShaderVarSet set;
    // Tint is declared without a value, which is enough for the lookup to find it. Tex0 is left
    // out on purpose.
    set.Declare(u"Tint", kShaderVarBlock, false, true);
    LogCapture log;
    qzConstantCache cache;
    program->Apply(&set, cache);
    program->Apply(&set, cache);
    EXPECT_EQ(log.Count(u"PixelShader Constant Tex0 not found"), 1u);
    // Cache entries follow the order of the constant table, where Tex0 has index 4. The mark found
    // here is what kept the second Apply quiet.
    EXPECT_EQ(cache.data[4], kMissingShaderVar);
    // Preloading looks again and reports again, but marks nothing.
    qzConstantCache fresh;
    // Both calls report although they share one cache, because Preload leaves no mark: one message
    // from Apply and two from here make the three expected below.
    program->Preload(&set, fresh);
    program->Preload(&set, fresh);
    EXPECT_EQ(log.Count(u"PixelShader Constant Tex0 not found"), 3u);
}

TEST_F(ShaderPrograms, ForcedPixelModel14GivesItsTargetAndDefine) {
    // The limit is a global, so it is saved and put back as soon as the second device is set up.
    // Restoring it before the checks keeps a failure from leaking 14 into later tests.
    const int32_t previous = g_PixelShaderModelLimit;
    g_PixelShaderModelLimit = 14;
    // The limit has to be in place before this object sets its video mode, so the fixture's own
    // device, already set up, cannot be used.
    qzD3D9Video video;
    video.SetVideoMode(window_.get(), {16, 16}, 1);
    g_PixelShaderModelLimit = previous;
    EXPECT_TRUE(video.PixelShaderProfile().EqualsNoCase(u"ps_1_4"));
    bool found = false;
    for (const qzShaderDefine& define : ShaderDefines()) {
        found = found || define.name.EqualsNoCase(u"PS14");
    }
    EXPECT_TRUE(found);
}

// A square texture of one colour, or null where the device cannot make it.
std::unique_ptr<qzTexture> SolidTexture(qzD3D9Video* video, int32_t size, const qzColour& colour) {
    qzTextureDesc desc;
    desc.format = kTextureA8R8G8B8;
    // The used size equals the full size, so the fill below reaches every texel and sampling finds
    // the same colour anywhere.
    desc.usedWidth = desc.width = desc.usedHeight = desc.height = static_cast<uint32_t>(size);
    desc.mipLevels = 1;
    std::unique_ptr<qzTexture> texture(video->CreateTexture(desc, 0));
    if (texture) {
        texture->Fill({0, 0, size, size}, colour);
    }
    return texture;
}

// A program pair applied the way an effect fragment applies it.
class PairShader : public qzShaderInstanceBase {
public:
    // The pointers are borrowed: device, programs and set must outlive this object. The caches
    // start empty, so each new instance looks its variables up afresh.
    PairShader(qzD3D9Video* video, qzVertexProgram* vertex, qzPixelProgram* pixel,
               qzShaderVarSet* set)
        : video_(video), vertex_(vertex), pixel_(pixel), set_(set) {}
    // There is a single style with a single fragment, so each draw comes down to one ApplyFragment
    // call.
    int32_t FindStyleIndex(uint32_t) override { return 0; }
    int32_t CurrentStyleIndex() const override { return 0; }
    void BeginTechnique(int32_t, int32_t) override {}
    int32_t GetFragmentCount(int32_t, int32_t) override { return 1; }
    // Applying a program writes constants to the device's shadow registers. The flush has to come
    // last, since it uploads the values of both programs to the pipeline before the draw.
    void ApplyFragment(int32_t, int32_t, int32_t) override {
        vertex_->Apply(set_, vertexCache_);
        pixel_->Apply(set_, pixelCache_);
        video_->FlushShaderConstants();
    }

private:
    qzD3D9Video* video_;
    qzVertexProgram* vertex_;
    qzPixelProgram* pixel_;
    qzShaderVarSet* set_;
    // Each program needs its own cache because entries follow that program's constant table: entry
    // 0 is Offset for quad.vsh but Tint for tint.psh.
    qzConstantCache vertexCache_;
    qzConstantCache pixelCache_;
};

// Registers are shared by every program: a constant whose variable no set holds a value for
// reads zero, never what the program applied before left there. An array missing as a whole
// but set element by element keeps its elements.
TEST_F(ShaderPrograms, AConstantWithoutAValueReadsZeroNotThePreviousProgramsValue) {
    Write("quad.vsh", kVertexSource);
    Write("tint.psh", kPixelSource);
    qzVertexProgram* vertex = Vertex(u"quad.vsh");
    auto* pixel = static_cast<qzCompiledPixelProgram*>(Pixel(u"tint.psh"));
    ASSERT_TRUE(vertex && pixel);
    // Taken from the constant table, so the checks hold wherever the compiler places the array.
    const int32_t tintRegister = pixel->Constants()[0].registerIndex;
    // No float of Offset or Tint is zero, so anything left behind by the first set shows up
    // against the expected zeros.
    const float offset[4] = {7, 7, 7, 7};
    float tint[12];
    for (int i = 0; i < 12; ++i) {
        tint[i] = static_cast<float>(i + 1);
    }
    const float element[4] = {5, 6, 7, 8};
    // The fill member is a plain function pointer, which lambdas convert to only without captures;
    // the element's value is therefore passed as an argument. An empty expected list means twelve
    // zeros.
    struct Case {
        const char* name;
        void (*fill)(qzShaderVarSet&, const float*);
        float expected[12];
    } cases[] = {
        {"nothing declared", [](qzShaderVarSet&, const float*) {}, {}},
        {"declared, never set",
         [](qzShaderVarSet& set, const float*) {
             set.Declare(u"Tint", kShaderVarBlock, false, true);
             set.Declare(u"Offset", kShaderVarVector4, false, true);
         },
         {}},
        {"one element set",
         [](qzShaderVarSet& set, const float* value) {
             // The element is declared under its own name while "Tint" itself stays missing. Its
             // four floats belong in the second of the three registers, floats 4 to 7, and
             // clearing the array must not wipe them.
             set.SetBytes(set.Declare(u"Tint[1]", kShaderVarVector4, false, true), value, 16);
         },
         {0, 0, 0, 0, 5, 6, 7, 8, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qzShaderVarSet full;
        full.SetBytes(full.Declare(u"Offset", kShaderVarVector4, false, true), offset, 16);
        full.SetBytes(full.Declare(u"Tint", kShaderVarBlock, false, true), tint, 48);
        qzConstantCache fullVertex, fullPixel;
        // This round fills the registers with the values that must not survive. The assertion
        // after it, tint[4] = 4 + 1 = 5, confirms that they arrived.
        vertex->Apply(&full, fullVertex);
        pixel->Apply(&full, fullPixel);
        ASSERT_EQ(video_->PixelConstants().Floats(tintRegister)[4], 5.0f);

        qzShaderVarSet bare;
        c.fill(bare, element);
        // New caches make the second round look everything up in the bare set, with nothing
        // remembered from the full one.
        qzConstantCache bareVertex, barePixel;
        vertex->Apply(&bare, bareVertex);
        pixel->Apply(&bare, barePixel);
        // These are the shadow copies, which Apply writes directly, so no flush or draw is needed
        // to read them.
        const float* registers = video_->PixelConstants().Floats(tintRegister);
        EXPECT_EQ(std::vector<float>(registers, registers + 12),
                  std::vector<float>(c.expected, c.expected + 12));
        const float* moved = video_->VertexConstants().Floats(
            static_cast<qzCompiledVertexProgram*>(vertex)->Constants()[0].registerIndex);
        // None of the three cases gives Offset a value, so its register must read zero each time.
        EXPECT_EQ(std::vector<float>(moved, moved + 4), std::vector<float>(4, 0.0f));
    }
}

// Samplers are shared too: a sampler whose variable is missing or holds nothing samples no
// texture, never the one the program drawn before bound.
TEST_F(ShaderPrograms, ASamplerWithoutATextureSamplesNoneNotThePreviousProgramsTexture) {
    Write("quad.vsh", kVertexSource);
    Write("tint.psh", kPixelSource);
    qzVertexProgram* vertex = Vertex(u"quad.vsh");
    qzPixelProgram* pixel = Pixel(u"tint.psh");
    ASSERT_TRUE(vertex && pixel);
    std::unique_ptr<qzTexture> red = SolidTexture(video_.get(), 1, {1.0f, 0.0f, 0.0f, 1.0f});
    ASSERT_NE(red, nullptr);
    // Ones in Tint[1] let the sampled texture colour through unchanged. With Tint missing the
    // product would be zero whatever the sampler read.
    const float tint[12] = {0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0};
    const auto tinted = [&](qzShaderVarSet& set) {
        set.SetBytes(set.Declare(u"Tint", kShaderVarBlock, false, true), tint, 48);
    };
    // The sets in this test do not declare Offset, so it reads zero and the quad still covers the
    // whole target.
    qzShaderVarSet missing;
    tinted(missing);
    PairShader fresh(video_.get(), vertex, pixel, &missing);
    // Drawn before red is bound anywhere in the test, this gives the colour of a sampler without a
    // texture. It is the reference, so no particular colour is assumed.
    const uint32_t none = CentreOfAQuadDrawnWith(&fresh);

    qzShaderVarSet declared;
    tinted(declared);
    declared.Declare(u"Tex0", kShaderVarObject, false, false);
    qzShaderVarSet textured;
    tinted(textured);
    textured.SetPointer(textured.Declare(u"Tex0", kShaderVarObject, false, false), red.get());
    // The red draw comes first in each round so that there is a texture to leave behind, and the
    // assertion confirms it was sampled. The bare draw must then match the reference, both for a
    // missing variable and for one that holds nothing.
    for (qzShaderVarSet* bare : {&missing, &declared}) {
        PairShader withRed(video_.get(), vertex, pixel, &textured);
        ASSERT_EQ(CentreOfAQuadDrawnWith(&withRed), 0xFFFF0000u);
        PairShader without(video_.get(), vertex, pixel, bare);
        EXPECT_EQ(CentreOfAQuadDrawnWith(&without), none);
    }
}

TEST_F(ShaderPrograms, APairDrawsATexturedBlendedQuad) {
    Write("quad.vsh", kVertexSource);
    Write("tint.psh", kPixelSource);
    qzVertexProgram* vertex = Vertex(u"quad.vsh");
    qzPixelProgram* pixel = Pixel(u"tint.psh");
    ASSERT_TRUE(vertex && pixel);

    std::unique_ptr<qzTexture> texture = SolidTexture(video_.get(), 1, {1.0f, 1.0f, 1.0f, 1.0f});
    ASSERT_NE(texture, nullptr);

    qzShaderVarSet set;
    const float offset[4] = {0.5f, 0.0f, 0.0f, 0.0f};
    // The middle four floats are the ones the program multiplies by: with a white texture the
    // source colour is (1, 0.4, 0) at alpha 0.5.
    const float tint[12] = {0, 0, 0, 0, 1.0f, 0.4f, 0.0f, 0.5f, 0, 0, 0, 0};
    set.SetBytes(set.Declare(u"Offset", kShaderVarVector4, false, false), offset, 16);
    set.SetBytes(set.Declare(u"Tint", kShaderVarBlock, false, false), tint, 48);
    set.SetPointer(set.Declare(u"Tex0", kShaderVarObject, false, false), texture.get());
    PairShader shader(video_.get(), vertex, pixel, &set);

    // Byte offsets must match the Vertex struct below: 12 bytes of position, 4 of colour and 8 of
    // texture coordinates, 24 in all.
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
    // Clip-space x -1..0 moved right by Offset: the right half of the target.
    v[0] = {-1.0f, 1.0f, 0.5f, 0xFFFFFFFFu, 0.0f, 0.0f};
    v[1] = {0.0f, 1.0f, 0.5f, 0xFFFFFFFFu, 1.0f, 0.0f};
    v[2] = {0.0f, -1.0f, 0.5f, 0xFFFFFFFFu, 1.0f, 1.0f};
    v[3] = {-1.0f, -1.0f, 0.5f, 0xFFFFFFFFu, 0.0f, 1.0f};
    buffer->Unlock();

    video_->BeginScene();
    video_->Clear(kClearColour | kClearDepth, {0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
    // The source is weighted by its alpha and the target by the remainder, the alpha channel
    // included. Red is 1 * 0.5 = 0x80, green 0.4 * 0.5 = 0.2 = 0x33, blue keeps half of the clear
    // as 0x7F, and alpha is 0.5 * 0.5 + 1 * 0.5 = 0.75 = 0xBF.
    video_->SetRenderStateCached(d3d::kRsAlphaBlendEnable, 1);
    video_->SetRenderStateCached(d3d::kRsSrcBlend, 5);
    video_->SetRenderStateCached(d3d::kRsDestBlend, 6);
    video_->SetVertexFormat(format.get());
    video_->SetStreamSource(0, buffer.get());
    video_->SetShader(&shader, 0, 0);
    video_->Draw({0, 4}, kPrimitiveTriangleFan);
    video_->EndScene();

    std::vector<uint32_t> pixels;
    ASSERT_TRUE(video_->Device()->ReadBackBuffer(pixels));
    // 16 by 16 pixels; the loop indexes y * 16 + x and needs exactly this size.
    ASSERT_EQ(pixels.size(), 256u);
    // Clip-space x -0.5..0.5 covers pixel columns 4 to 11; the rest keeps the clear.
    const uint32_t blended = 0xBF80337Fu;  // (1, 0.4, 0, 0.5) half over opaque blue
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(pixels[static_cast<size_t>(y * 16 + x)],
                      x >= 4 && x < 12 ? blended : 0xFF0000FFu)
                << x << "," << y;
        }
    }
}

}  // namespace

namespace {

TEST_F(ShaderPrograms, PixelProgramsReadTheirPositionAndFacing) {
    Write("pos.vsh", "float4 main(float4 p : POSITION) : POSITION { return p; }");
    // Each channel carries one input: red the parity of the pixel position, green the facing, blue
    // the column. Positions must be whole numbers: at pixel (3, 5) the sum is 8 and red is 0,
    // while positions at pixel centres would add 1 and flip the pattern.
    Write("vpos.psh", R"(
float4 main(float2 vpos : VPOS, float face : VFACE) : COLOR {
    return float4(fmod(vpos.x + vpos.y, 2), face > 0 ? 1 : 0, vpos.x / 16, 1);
})");
    qzVertexProgram* vertex = Vertex(u"pos.vsh");
    qzPixelProgram* pixel = Pixel(u"vpos.psh");
    ASSERT_TRUE(vertex && pixel);
    // Neither program has constants or samplers, so the set stays empty.
    qzShaderVarSet set;
    PairShader shader(video_.get(), vertex, pixel, &set);
    static const qzVertexElement kElements[] = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0}};
    std::unique_ptr<qzVertexFormat> format(video_->CreateVertexFormat(kElements, 1));
    std::unique_ptr<qzVertexBuffer> buffer(video_->CreateVertexBuffer(12, 8, false, true));
    auto* v = static_cast<float*>(buffer->Lock({0, 8}, 0));
    // Left half clockwise on screen (the front), right half counter-clockwise (the back).
    const float quads[24] = {-1, 1, 0.5f, 0, 1,  0.5f, 0, -1, 0.5f, -1, -1, 0.5f,
                             0,  1, 0.5f, 0, -1, 0.5f, 1, -1, 0.5f, 1,  1,  0.5f};
    std::copy(quads, quads + 24, v);
    buffer->Unlock();
    video_->BeginScene();
    video_->Clear(kClearColour | kClearDepth, {0, 0, 0, 1}, 1.0f, 0);
    // Both quads must be drawn here, whichever way they face, or the right half would keep the
    // clear and lose its red and blue.
    video_->SetRenderStateCached(d3d::kRsCullMode, 1);
    video_->SetVertexFormat(format.get());
    video_->SetStreamSource(0, buffer.get());
    video_->SetShader(&shader, 0, 0);
    video_->Draw({0, 4}, kPrimitiveTriangleFan);
    video_->Draw({4, 4}, kPrimitiveTriangleFan);
    video_->EndScene();
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(video_->Device()->ReadBackBuffer(pixels));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const uint32_t red = (x + y) % 2 ? 0xFF : 0;
            const uint32_t green = x < 8 ? 0xFF : 0;
            // Integer division rounds down, while the target may round to nearest: column 3 gives
            // 47 here but 47.8 exactly. The comparison below therefore allows a difference of 1.
            const uint32_t blue = static_cast<uint32_t>(x * 255 / 16);
            const uint32_t pixel = pixels[static_cast<size_t>(y * 16 + x)];
            // The mask keeps red and green, which are either 0 or 255 and must match exactly; blue
            // is compared separately.
            EXPECT_EQ(pixel & 0xFFFF00u, (red << 16) | (green << 8)) << x << "," << y;
            EXPECT_NEAR(static_cast<double>(pixel & 0xFF), blue, 1.0) << x << "," << y;
        }
    }  // Culling counter-clockwise faces, Direct3D's default, keeps only the left half.
    // Format, stream and shader carry over from the first scene, so the cull mode is the one thing
    // that changes between the two results.
    video_->BeginScene();
    video_->Clear(kClearColour | kClearDepth, {0, 0, 0, 1}, 1.0f, 0);
    video_->SetRenderStateCached(d3d::kRsCullMode, 3);
    video_->Draw({0, 4}, kPrimitiveTriangleFan);
    video_->Draw({4, 4}, kPrimitiveTriangleFan);
    video_->EndScene();
    ASSERT_TRUE(video_->Device()->ReadBackBuffer(pixels));
    // Row 5, column 3 lies in the front-facing half and is still drawn with full green. Column 12
    // of that row lies in the back-facing half and must show the opaque black clear.
    EXPECT_EQ(pixels[16 * 5 + 3] & 0xFF00u, 0xFF00u);
    EXPECT_EQ(pixels[16 * 5 + 12], 0xFF000000u);
}

}  // namespace

namespace {

// A vertex program that reads a texture (the device's vertex samplers) hands what it read on:
// the quad takes the texture's colour. The pixel program reads a texture of its own: samplers of
// both stages live in one linked program without taking each other's place.
TEST_F(ShaderPrograms, AVertexProgramReadsItsTexture) {
    // The level of detail is given explicitly through tex2Dlod, since a vertex program has no
    // screen-space derivatives to choose one from. The texture is a single colour, so the sampling
    // point does not matter.
    Write("fetch.vsh", R"(
#define COMPILE_TARGET vs_3_0
sampler2D HeightTex;
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; };
VS_OUT main(float4 pos : POSITION) {
    VS_OUT o;
    o.pos = pos;
    o.col = tex2Dlod(HeightTex, float4(0.5, 0.5, 0, 0));
    return o;
}
)");
    // Tint is a sampler in this program, not the constant array of tint.psh. The output is the
    // colour handed on by the vertex program times this texture.
    Write("colour.psh", R"(
sampler2D Tint;
float4 main(float4 col : COLOR0) : COLOR { return col * tex2D(Tint, float2(0.5, 0.5)); }
)");
    qzVertexProgram* vertex = Vertex(u"fetch.vsh");
    qzPixelProgram* pixel = Pixel(u"colour.psh");
    ASSERT_TRUE(vertex && pixel);

    std::unique_ptr<qzTexture> texture = SolidTexture(video_.get(), 2, {1.0f, 0.0f, 0.0f, 1.0f});
    ASSERT_NE(texture, nullptr);
    // White leaves the vertex program's red unchanged in the product. If both stages read this
    // texture, the quad would come out white instead.
    std::unique_ptr<qzTexture> tint = SolidTexture(video_.get(), 2, {1.0f, 1.0f, 1.0f, 1.0f});
    ASSERT_NE(tint, nullptr);
    qzShaderVarSet set;
    set.SetPointer(set.Declare(u"HeightTex", kShaderVarObject, false, false), texture.get());
    set.SetPointer(set.Declare(u"Tint", kShaderVarObject, false, false), tint.get());
    PairShader shader(video_.get(), vertex, pixel, &set);
    EXPECT_EQ(CentreOfAQuadDrawnWith(&shader), 0xFFFF0000u);
}

}  // namespace

namespace {

// A vertex program writing three varyings drawn with pixel programs that read different ones:
// each pair links with a vertex side cut to what its pixel side reads, and each reads the
// values the vertex program wrote.
TEST_F(ShaderPrograms, EachPixelProgramReadsItsVaryingsFromThePairsVertexSide) {
    // With Shade.x at 1 the three outputs are pure red, green and blue, so the drawn colour tells
    // which varyings reached the pixel program. The value comes from a constant, so the vertex
    // constants must arrive for every pair as well.
    Write("three.vsh", R"(
float4 Shade;
struct VS_OUT { float4 pos : POSITION; float4 a : COLOR0; float4 b : TEXCOORD1; float4 c : TEXCOORD7; };
VS_OUT main(float4 pos : POSITION) {
    VS_OUT o;
    o.pos = pos;
    o.a = float4(Shade.x, 0, 0, 1);
    o.b = float4(0, Shade.x, 0, 1);
    o.c = float4(0, 0, Shade.x, 1);
    return o;
})");
    Write("second.psh", "float4 main(float4 b : TEXCOORD1) : COLOR { return b; }");
    // Skips the middle output, so inputs have to be matched by semantic and not by position. Red
    // plus blue is (1, 0, 1) with alpha 2, which the target clamps to 1, hence 0xFFFF00FF.
    Write("firstlast.psh",
          "float4 main(float4 a : COLOR0, float4 c : TEXCOORD7) : COLOR { return a + c; }");
    // Reads two components of an output written with four. b.y is 1, so red and green are both
    // full and the result is yellow.
    Write("narrow.psh",
          "float4 main(float2 b : TEXCOORD1) : COLOR { return float4(b.y, b.y, 0, 1); }");
    qzVertexProgram* vertex = Vertex(u"three.vsh");
    const struct {
        const char16_t* pixel;
        uint32_t colour;
    } cases[] = {
        {u"second.psh", 0xFF00FF00u},
        {u"firstlast.psh", 0xFFFF00FFu},
        {u"narrow.psh", 0xFFFFFF00u},
        {u"second.psh", 0xFF00FF00u},  // the pair linked before
    };
    ASSERT_NE(vertex, nullptr);
    qzShaderVarSet set;
    const float shade[4] = {1, 0, 0, 0};
    set.SetBytes(set.Declare(u"Shade", kShaderVarVector4, false, false), shade, 16);
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The fixture still holds the program from the first row, so the last row gets the same
        // one back and draws a pair that was already linked, after other pairs have been used in
        // between.
        qzPixelProgram* pixel = Pixel(cases[i].pixel);
        ASSERT_NE(pixel, nullptr);
        PairShader shader(video_.get(), vertex, pixel, &set);
        EXPECT_EQ(CentreOfAQuadDrawnWith(&shader), cases[i].colour) << "case " << i;
    }
}

}  // namespace
