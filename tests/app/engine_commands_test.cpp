#include "app/engine.h"
#include "foundation/decoder_factory.h"
#include "foundation/directory_fs.h"
#include "foundation/file_system.h"
#include "foundation/resource_factory.h"
#include "tests/foundation/archive_writer.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class LevelArchiveTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        g_Engine.Init(0);
        WriteHostFile(folder_ / "X.TXT", "loose");
        for (const char* level : {"Town", "Port"}) {
            WriteHostFile(folder_ / "QZD" / (std::string(level) + ".QZX"),
                          archive_writer::TableArchive({{"X.TXT", level}}));
        }
    }

    static std::string Read(const char16_t* name) {
        std::unique_ptr<qzInputStream> in = OpenFile(name);
        std::string bytes(static_cast<size_t>(std::max(in->Size(), 0)), '\0');
        in->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
        return bytes;
    }

    static void Run(const char16_t* command, const char16_t* arguments) {
        RunCommand(&g_Engine, command, arguments);
    }
};

TEST_F(LevelArchiveTest, EachCloseTakesTheArchiveOpenedUnderItsName) {
    const size_t mounted = MountedFileSystems().size();
    Run(u"OpenQZX", u"Nowhere");
    EXPECT_EQ(MountedFileSystems().size(), mounted);

    Run(u"OpenQZX", u"Town");
    Run(u"OpenQZX", u"Port");
    EXPECT_EQ(Read(u"x.txt"), "Port");
    // A source mounted in front later (the write folder) is not what CloseQZX closes.
    qzDirectoryFS writeFolder(qzSharedString(u"Elsewhere\\"));
    MountFileSystem(&writeFolder, true);

    Run(u"CloseQZX", u"Nowhere");
    EXPECT_EQ(MountedFileSystems().size(), mounted + 3);
    Run(u"CloseQZX", u"port");
    EXPECT_EQ(Read(u"X.TXT"), "Town");
    EXPECT_EQ(MountedFileSystems().front(), &writeFolder);
    Run(u"CloseQZX", u"Port");  // already closed: nothing more goes
    EXPECT_EQ(MountedFileSystems().size(), mounted + 2);
    Run(u"CloseQZX", u"Town");
    EXPECT_EQ(Read(u"X.TXT"), "loose");
    EXPECT_EQ(MountedFileSystems().size(), mounted + 1);
}

TEST(EngineInit, FillsTheResourceFactoriesFolderLists) {
    g_Engine.Init(0);
    g_Engine.Init(0);  // a second Init searches nothing twice
    using Folders = std::vector<std::u16string>;
    auto folders = [](const qzResourceFactory& factory) {
        Folders names;
        for (const qzSharedString& folder : factory.folders) {
            names.emplace_back(folder.View());
        }
        return names;
    };
    EXPECT_EQ(folders(g_TextureFactory), (Folders{u"Textures", u"Menu\\Images"}));
    EXPECT_EQ(folders(g_ShaderFactory), (Folders{u"Shaders\\Wii", u"Shaders", u"Shaders\\Legacy",
                                                 u"Shaders\\Sprite", u"Shaders\\Utils"}));
    EXPECT_EQ(folders(g_SoundFactory), (Folders{u"Audio"}));
    EXPECT_EQ(folders(g_MeshFactory), (Folders{u"Models"}));
}

}  // namespace
