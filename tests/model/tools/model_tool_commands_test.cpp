/*
 * Runs the model commands by name through the engine, as text with arguments, and checks both the
 * log line and the file each one leaves. The fixture registers the commands and stores a demo car
 * that they read back. Expected files come from calling the exporter or the reducer directly, so
 * these tests cover the commands' argument handling and output rather than the algorithms.
 */
#include "model/tools/model_tool_commands.h"

#include "app/engine.h"
#include "model/model_file.h"
#include "model/tools/mesh_reducer.h"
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
        // The write folder must be set before the car is written, as that is where the car lands.
        // Commands therefore read it as out\Meshes\Car.QZM, while the names they write to are
        // relative to out.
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

    // A lower-case command name and extra spaces around the arguments are accepted; the log still
    // shows the name in capitals.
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
    // A model that cannot be loaded must not leave even the target's folder behind.
    EXPECT_FALSE(std::filesystem::exists(out_ / "Wii"));
}

TEST_F(ModelToolCommands, ReduceWritesWhatTheReducerMakes) {
    // Repeats the command's work by hand with the same fraction, so that file and vertex counts
    // can be compared exactly.
    qzMeshReducer reducer(nullptr);
    ASSERT_TRUE(reducer.Load(u"out\\Meshes\\Car.QZM"));
    qzModelFile expected;
    ASSERT_TRUE(reducer.ReduceModel(0.5f, expected));
    LogCapture log;
    ASSERT_TRUE(RunCommand(&g_Engine, u"MODELREDUCE", u"out\\Meshes\\Car.QZM .5 CarHalf.QZM"));
    EXPECT_EQ(log.Count(std::u16string(
                  FormatString(u"MODELREDUCE: CarHalf.QZM written (%u of %u vertices)",
                               expected.vertexGroups[0].VertexCount(), reducer.VertexCount())
                      .View())),
              1u);
    const std::vector<uint8_t> bytes = expected.ToBytes();
    EXPECT_EQ(ReadHostFile(out_ / "CarHalf.QZM"), std::string(bytes.begin(), bytes.end()));

    // Above the range, below it, and not a number: all three are refused with the argument quoted
    // as it was typed.
    for (const char16_t* arguments :
         {u"out\\Meshes\\Car.QZM 1.5 A.QZM", u"out\\Meshes\\Car.QZM -1 A.QZM",
          u"out\\Meshes\\Car.QZM half A.QZM"}) {
        RunCommand(&g_Engine, u"MODELREDUCE", arguments);
    }
    // With two arguments the fraction is valid but the target is missing, which gives the usage
    // line instead.
    RunCommand(&g_Engine, u"MODELREDUCE", u"out\\Meshes\\Car.QZM 0.5");
    EXPECT_EQ(log.Count(u"MODELREDUCE: 1.5 is not a fraction from 0 to 1"), 1u);
    EXPECT_EQ(log.Count(u"MODELREDUCE: -1 is not a fraction from 0 to 1"), 1u);
    EXPECT_EQ(log.Count(u"MODELREDUCE: half is not a fraction from 0 to 1"), 1u);
    EXPECT_EQ(log.Count(u"MODELREDUCE: give the model, the fraction of its vertices to keep and "
                        u"the file to write"),
              1u);
    EXPECT_FALSE(std::filesystem::exists(out_ / "A.QZM"));
}

}  // namespace
