#include "model/tools/model_tool_commands.h"

#include "app/engine.h"
#include "model/tools/model_file.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"
#include "tools/demo_meshes.h"

#include <gtest/gtest.h>

namespace {

class ModelToolCommands : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        RegisterModelToolCommands(g_Engine);
        out_ = UseWriteFolder("out");
        ASSERT_TRUE(MakeDemoCar().WriteFile(u"Meshes\\Car.QZM"));
    }
    std::filesystem::path out_;
};

TEST_F(ModelToolCommands, RunOnAModelOfTheDataTree) {
    LogCapture log;
    ASSERT_TRUE(RunCommand(&g_Engine, u"MODELEXPORTWII", u"out\\Meshes\\Car.QZM Wii\\Car.QZM"));
    EXPECT_EQ(log.Count(u"MODELEXPORTWII: Wii\\Car.QZM written"), 1u);
    qzSharedString problem;
    const std::vector<uint8_t> exported = MakeDemoCar().ExportWiiBytes(problem);
    EXPECT_EQ(ReadHostFile(out_ / "Wii" / "Car.QZM"),
              std::string(exported.begin(), exported.end()));

    ASSERT_TRUE(RunCommand(&g_Engine, u"modelmerge", u"  out\\Meshes\\Car.QZM   Merged.QZM "));
    EXPECT_EQ(log.Count(u"MODELMERGE: Merged.QZM written"), 1u);
    qzModelFile merged(u"out\\Merged.QZM");
    ASSERT_TRUE(merged.Load());
    EXPECT_EQ(merged.vertexGroups.size(), 1u);
    EXPECT_EQ(merged.nodes.size(), 5u);

    ASSERT_TRUE(RunCommand(&g_Engine, u"MODELMERGELEAFS", u"out\\Meshes\\Car.QZM Leafs.QZM"));
    EXPECT_EQ(log.Count(u"MODELMERGELEAFS: Leafs.QZM written"), 1u);
}

TEST_F(ModelToolCommands, SayWhyNothingWasWritten) {
    LogCapture log;
    RunCommand(&g_Engine, u"MODELMERGE", u"out\\Meshes\\Car.QZM");
    RunCommand(&g_Engine, u"MODELEXPORTWII", u"Missing.QZM Wii\\Missing.QZM");
    EXPECT_EQ(log.Count(u"MODELMERGE: give the model and the file to write"), 1u);
    EXPECT_EQ(log.Count(u"Missing.QZM is not a valid mesh"), 1u);
    EXPECT_FALSE(std::filesystem::exists(out_ / "Wii"));
}

}  // namespace
