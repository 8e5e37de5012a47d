/*
 * Writes a small language table to disk, has the engine load it by name and by path, and checks
 * that a failed load keeps the texts already there.
 */
#include "app/engine.h"
#include "foundation/property_list.h"
#include "platform/os/file.h"
#include "tests/foundation/archive_writer.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using EngineLanguage = TempFolderTest;

TEST_F(EngineLanguage, LoadsTheNamedTableFromMiscOrAPath) {
    std::filesystem::create_directories("Misc");
    std::string table = archive_writer::LanguageTable({{u"HELLO", u"Hallo"}});
    qz::platform::WriteWholeFile("Misc/German.QZL", table.data(), table.size());

    // The bare name stands for Misc/German.QZL.
    g_Engine.SetLanguage(u"German");
    EXPECT_EQ(g_Variables.Get(u"Language").Text().View(), u"German");
    // The key is stored as HELLO and asked for as hello: lookups ignore letter case.
    EXPECT_EQ(g_Engine.Language().GetText(u"hello").View(), u"Hallo");

    g_Engine.SetLanguage(u"Misc\\german.qzl");  // a path, in any letter case
    EXPECT_EQ(g_Engine.Language().GetText(u"HELLO").View(), u"Hallo");

    g_Engine.SetLanguage(u"Klingon");  // no such table: the loaded one stays
    EXPECT_EQ(g_Engine.Language().GetText(u"HELLO").View(), u"Hallo");
}

}  // namespace
