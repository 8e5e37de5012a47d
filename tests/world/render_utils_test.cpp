// The lookup textures and shared matrices: the ramps' end texels, the cube map's face centre,
// which textures a pixel shader version gets, and which render messages renew the per-frame
// matrices.
#include "world/environment/render_utils.h"

#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "tests/stub_video.h"
#include "video/shader_var.h"
#include "video/shader_var_name.h"
#include "video/shader_var_set.h"
#include "video/video.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// A device that makes no textures, with a chosen pixel shader version.
class ShaderVersionVideo final : public StubVideo {
public:
    // The version is a member of the base class, so it is assigned in the body and not in an
    // initialiser list.
    explicit ShaderVersionVideo(int32_t version) { pixelShaderVersion = version; }
};

// Looks only for a record under the name. A variable that holds a null texture still counts as
// declared, which matters with a device that makes no textures.
bool Declared(const qzShaderVarSet& set, const char16_t* name) {
    return set.Records().count(InternShaderVarName(name)) != 0;
}

// Returns null for a name that is not in the set, so callers assert on the result before indexing
// it. The cast does not check the variable's type: the name must be that of a matrix.
const float* MatrixOf(const qzShaderVarSet& set, const char16_t* name) {
    qzShaderVar* var = nullptr;
    set.Find(InternShaderVarName(name), var);
    return var != nullptr ? static_cast<const float*>(var->Pointer()) : nullptr;
}

class RenderUtilsTest : public ::testing::Test {
protected:
    // Both are global state that would reach the next test. The device pointer refers to a test's
    // local object, and a setting left at 1 would animate the arrow in the test that expects it to
    // stay still.
    void TearDown() override {
        SetCurrentVideoDevice(nullptr);
        g_Variables.Set(u"TrackArrowAnimation", u"");
    }
    // As a fixture member it outlives the qzRenderUtils that a test builds on its address.
    qzShaderVarSet variables_;
};

}  // namespace

TEST(RenderUtilsRamps, EndTexelsAndTheCubeFaceCentreHoldTheirValues) {
    EXPECT_EQ(ACosRampTexel(0), 255);
    EXPECT_EQ(ACosRampTexel(255), 0);
    EXPECT_EQ(SqrtRampTexel(0, 2048), 0);
    EXPECT_EQ(SqrtRampTexel(2047, 2048), 255);
    EXPECT_EQ(SqRampTexel(0, 2048), 0);
    EXPECT_EQ(SqRampTexel(2047, 2048), 255);
    // The index is divided by the last index, 512 / 2047. The root times 255 is about 127.53 and
    // must give 127, so the fraction is cut off and not rounded.
    EXPECT_EQ(SqrtRampTexel(512, 2048), 127);  // sqrt(0.2501...) = 0.5001
    // The texel nearest the middle of each face points along that face's axis.
    const float axes[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // Directions are stored as (d + 1) / 2, so face 0 with axis (1, 0, 0) should read 255, 127.5,
    // 127.5. An even size has no texel exactly in the middle, hence the tolerance of one step in
    // 255.
    for (int face = 0; face < 6; ++face) {
        float texel[4];
        NormalizeCubeTexel(face, 128, 128, 256, texel);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(texel[c] * 255.0f, (axes[face][c] + 1.0f) * 0.5f * 255.0f, 1.0f)
                << "face " << face << " channel " << c;
        }
        EXPECT_EQ(texel[3], 0.0f);
    }
    // A corner texel is a unit direction too.
    float corner[4];
    NormalizeCubeTexel(2, 0, 0, 64, corner);
    // Undoes the storage mapping, back to -1 to 1, before measuring the length. At a corner all
    // three components are large, so the length would be well above 1 without normalising.
    const float x = corner[0] * 2 - 1, y = corner[1] * 2 - 1, z = corner[2] * 2 - 1;
    EXPECT_NEAR(x * x + y * y + z * z, 1.0f, 1e-5f);
}

TEST_F(RenderUtilsTest, ThePixelShaderVersionDecidesWhichRampsAreDeclared) {
    const struct {
        int32_t version;
        bool sqrt;
        bool acos;
    } cases[] = {{11, false, false}, {14, true, false}, {20, true, true}};
    // The device must be current before the qzRenderUtils is constructed, because its version
    // decides there what is declared. Version 11 gets no ramps, 14 the square root, square and
    // projection textures, and 20 the arc cosine as well. A new set each time keeps one version's
    // names out of the next check.
    for (const auto& c : cases) {
        qzShaderVarSet set;
        ShaderVersionVideo video(c.version);
        SetCurrentVideoDevice(&video);
        qzRenderUtils utils(nullptr, &set);
        EXPECT_EQ(qzRenderUtils::Instance(), &utils);
        for (const char16_t* always :
             {u"NormalizeMapSigned", u"FFFogTex", u"LinearTex1D_01", u"Identity",
              u"ScaleBiasMatrix", u"DirtMapMatrix", u"ShadowMapMatrix", u"WaterHeightMatrix",
              u"WaterMatrix0", u"WaterMatrix1", u"WaterOffsetMatrix", u"TrackArrowMatrix"}) {
            EXPECT_TRUE(Declared(set, always)) << c.version;
        }
        EXPECT_EQ(Declared(set, u"SqrtTex"), c.sqrt) << c.version;
        EXPECT_EQ(Declared(set, u"SqTex"), c.sqrt) << c.version;
        EXPECT_EQ(Declared(set, u"ProjTex"), c.sqrt) << c.version;
        EXPECT_EQ(Declared(set, u"ACosTex"), c.acos) << c.version;
        // The device made no textures: the variables hold null.
        qzShaderVar* fog = nullptr;
        set.Find(InternShaderVarName(u"FFFogTex"), fog);
        // Separates a declared variable holding null from one that is missing altogether.
        ASSERT_NE(fog, nullptr);
        EXPECT_EQ(fog->Pointer(), nullptr);
    }
    // Each object was destroyed at the end of its loop pass, and its destructor must have
    // withdrawn it as the instance.
    EXPECT_EQ(qzRenderUtils::Instance(), nullptr) << "a destroyed object is still the instance";
}

TEST_F(RenderUtilsTest, OnlyAPassZeroRenderWithoutOverrideRenewsTheFrameMatrices) {
    g_Variables.Set(u"TrackArrowAnimation", u"1");
    qzRenderUtils utils(nullptr, &variables_);
    const qzBox bounds{{100.0f, 0.0f, -50.0f}, {200.0f, 10.0f, 100.0f}};
    utils.worldBounds = &bounds;
    float elapsed = 1.25f;
    utils.OnUpdate(&elapsed);
    // The phase keeps only the part beyond a whole cycle: 1.25 becomes 0.25, with the direction
    // unchanged.
    EXPECT_FLOAT_EQ(utils.phase, 0.25f);
    EXPECT_EQ(utils.direction, 1.0f);

    // Each of these two messages breaks one condition only: the first has another pass, the second
    // keeps the default pass but names a technique override. The shadow map matrix must still
    // equal a default one in all 64 bytes, that is 16 floats.
    qzRender later;
    later.pass = 1;
    utils.OnRender(&later);
    qzRender overridden;
    overridden.techniqueOverride = 7;
    utils.OnRender(&overridden);
    EXPECT_TRUE(std::memcmp(utils.ShadowMapMatrix().m, qzMatrix().m, 64) == 0)
        << "only pass 0 without an override sets the matrices";

    qzRender first;
    utils.OnRender(&first);
    const float* arrow = MatrixOf(variables_, u"TrackArrowMatrix");
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow[0], 1.0f);
    // The arrow matrix carries the negated phase.
    EXPECT_FLOAT_EQ(arrow[2], -0.25f);
    const float* water = MatrixOf(variables_, u"WaterMatrix0");
    ASSERT_NE(water, nullptr);
    // The water moves with the whole elapsed time, 1.25 seconds, and not with the wrapped phase of
    // 0.25.
    EXPECT_FLOAT_EQ(water[3], 1.25f / 15.1f);
    // The world box's corners land on the shadow map's square, turned a quarter about z:
    // u in [0, 1], v in [-1, 0], half a texel over.
    const qzMatrix& m = utils.ShadowMapMatrix();
    // The box is given as centre and half extents, so these corners are (-100, -10, -150) and
    // (300, 10, 50). The slack of 0.01 leaves room for the half-texel shift.
    for (const qzVector3& corner : {bounds.Min(), bounds.Max()}) {
        const qzVector3 p = m.TransformPoint(corner);
        EXPECT_GT(p.x, -0.01f);
        EXPECT_LT(p.x, 1.01f);
        EXPECT_GT(p.y, -1.01f);
        EXPECT_LT(p.y, 0.01f);
    }
    const qzVector3 centre = m.TransformPoint(bounds.centre);
    // 0.5 plus 1/2048, which is half a texel of a map 1024 texels wide; v is shifted by the same
    // amount away from zero.
    EXPECT_FLOAT_EQ(centre.x, 0.50048828125f);
    EXPECT_FLOAT_EQ(centre.y, -0.50048828125f);
}

TEST_F(RenderUtilsTest, WithoutTheAnimationSettingTheArrowPhaseStays) {
    // The setting is not switched on here, so half a second of update must leave phase and
    // direction at their starting values.
    qzRenderUtils utils(nullptr, &variables_);
    float elapsed = 0.5f;
    utils.OnUpdate(&elapsed);
    EXPECT_EQ(utils.phase, 0.0f);
    EXPECT_EQ(utils.direction, 1.0f);
}
