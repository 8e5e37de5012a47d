// Shader instances made by the device: the refresh list, reloading and refreshing through the
// device, and the instances the device deletes itself.
#include "foundation/property_list.h"
#include "tests/video/device_in_temp_folder.h"
#include "video/shader.h"
#include "video/shader_instance.h"
#include "video/shader_var_name.h"

#include <fstream>

namespace {

class LoadShader : public DeviceInTempFolder {
protected:
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next load or reload reads it.
    static void Write(const char* name, const std::string& text) { std::ofstream(name) << text; }
};

TEST_F(LoadShader, InstancesWithAnEffectJoinTheRefreshListUntilTheyGo) {
    Write("a.QZS", R"(<E><Style Name="S"><Technique/></Style></E>)");
    std::unique_ptr<qzShaderInstance> missing(video_->LoadShader(u"absent.QZS", qzPropertyList()));
    ASSERT_NE(missing, nullptr);
    // A file that is not there still gives an instance, but one without an effect. The list must
    // leave it out, which is why it stays empty here.
    EXPECT_EQ(missing->Effect(), nullptr);
    EXPECT_TRUE(video_->RefreshList().empty());
    std::unique_ptr<qzShaderInstance> first(video_->LoadShader(u"a.QZS", qzPropertyList()));
    qzShaderInstance* second = video_->LoadShader(u"a.QZS", qzPropertyList());
    // Each load makes its own instance, even for the same file, and the list keeps them in load
    // order.
    EXPECT_EQ(video_->RefreshList(), (std::vector<qzShaderInstance*>{first.get(), second}));
    first.reset();
    EXPECT_EQ(video_->RefreshList(), (std::vector<qzShaderInstance*>{second}));
    // `second` is left to the device, which deletes it with its effect (the sanitizers check).
    video_.reset();
    EXPECT_TRUE(EffectCache().empty());
}

TEST_F(LoadShader, ReloadingThroughTheDeviceReadsTheFileAndRefreshesInstances) {
    Write("r.QZS", R"(<E><Style Name="A"><Technique/></Style></E>)");
    std::unique_ptr<qzShaderInstance> instance(video_->LoadShader(u"r.QZS", qzPropertyList()));
    ASSERT_EQ(instance->Effect()->styles.size(), 1u);
    Write("r.QZS", R"(<E><Style Name="A"><Technique/></Style><Style Name="B"/></E>)");
    video_->ReloadShaders();
    EXPECT_EQ(instance->Effect()->styles.size(), 2u);
    // The index shows that the name lookup follows the new effect: "A" is style 0 and "B", which
    // is empty, is style 1.
    EXPECT_EQ(instance->FindStyleIndex(HashResourceName(u"B")), 1);
}

TEST_F(LoadShader, RefreshingLetsAnInstanceFindAVariableItFoundMissingBefore) {
    Write("quad.vsh",
          "float4x4 World; float4 main(float4 p : POSITION) : POSITION "
          "{ return mul(p, World); }");
    Write("quad.psh", "float4 main() : COLOR { return float4(1, 1, 1, 1); }");
    Write("c.QZS", R"(<E><Style Name="S"><Technique><Pass>
        <Fragment VShader="quad.vsh" PShader="quad.psh"/></Pass></Technique></Style></E>)");
    std::unique_ptr<qzShaderInstance> instance(video_->LoadShader(u"c.QZS", qzPropertyList()));
    ASSERT_TRUE(instance->Begin(0, 0));
    ASSERT_TRUE(instance->Apply(0, 0, 0));
    // "World" lives in a parent set made after the first application looked for it.
    qzShaderVarSet parent;
    // The scale of 2 sits on the diagonal, so the first float of register 0 is 2 whether the
    // matrix is uploaded by rows or by columns.
    const float matrix[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    parent.SetMatrix(parent.Declare(u"World", kShaderVarMatrix, false, true), matrix);
    instance->qzShaderVarSet::SetParent(&parent);
    ASSERT_TRUE(instance->Apply(0, 0, 0));
    // The first Apply found no "World" and the instance holds on to that miss, so a new parent
    // alone changes nothing. The refresh makes it look again.
    EXPECT_NE(video_->VertexConstants().Floats(0)[0], 2.0f);
    video_->RefreshShaderInstances();
    ASSERT_TRUE(instance->Apply(0, 0, 0));
    EXPECT_EQ(video_->VertexConstants().Floats(0)[0], 2.0f);
    // The parent was declared after the instance and is destroyed first, so it is detached while
    // both still exist.
    instance->qzShaderVarSet::SetParent(nullptr);
}

}  // namespace
