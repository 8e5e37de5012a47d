/*
 * Exercises reading, writing and configuration scripts through real files in a temporary folder.
 * Host helpers put bytes on disk or read them back directly, while the calls under test go through
 * OpenFile, OpenFileForWrite and qzPropertyList, so each side checks the other. Failed opens still
 * have to hand back a stream that can be used. Written files are inspected only after their stream
 * is destroyed.
 */
#include "foundation/file_system.h"

#include "foundation/property_list.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

namespace {

class FileSystem : public TempFolderTest {};

TEST_F(FileSystem, OpenFileReadsTheDataFolderAndNeverGivesNull) {
    // The explicit length 7 keeps the embedded zero bytes, which a plain C string would stop at.
    // The last four bytes read as a little-endian 5.
    WriteHostFile(folder_ / "Maps" / "World.bin", std::string("QZ2\x05\0\0\0", 7));

    std::unique_ptr<qzInputStream> in = OpenFile(u"  Maps\\World.bin ");
    EXPECT_EQ(in->Size(), 7);
    EXPECT_EQ(in->GetCaps(), 3);
    char magic[3];
    EXPECT_EQ(in->ReadBytes(magic, 3), 3);
    EXPECT_EQ(std::string(magic, 3), "QZ2");
    EXPECT_EQ(in->ReadU32(), 5u);
    // Three magic bytes and a four-byte number have consumed all seven, so a read at the end
    // returns 0.
    EXPECT_EQ(in->Read(magic, 3), 0);

    std::unique_ptr<qzInputStream> missing = OpenFile(u"Maps\\Nothing.bin");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->Size(), -1);
    EXPECT_EQ(missing->ReadU32(), 0u);
}

TEST_F(FileSystem, StringCountBeyondTheFileFailsCleanly) {
    // The literal is split because "abc" would otherwise be taken as further hex digits of \x7F.
    // The stored count is 0x7FFFFFFF, with only three bytes behind it.
    WriteHostFile(folder_ / "Bad.bin", std::string("\xFF\xFF\xFF\x7F"
                                                   "abc",
                                                   7));
    std::unique_ptr<qzInputStream> in = OpenFile(u"Bad.bin");
    EXPECT_EQ(in->ReadWideString().Length(), 0);
    EXPECT_TRUE(in->Failed());
}

TEST_F(FileSystem, WritesLandUnderTheWriteFolderAndMakeItsFolders) {
    std::filesystem::path writeFolder = UseWriteFolder("User Data");

    std::unique_ptr<qzOutputStream> out = OpenFileForWrite(u"Profiles/a.bin", 0x4000);
    out->WriteU32BE(0x01020304);
    // Four bytes leave the position at 4; stepping back to 3 lets the next write replace 04 with
    // FF and return to 4.
    out->Seek(-1, qzOutputStream::kFromCurrent);
    out->WriteU8(0xFF);
    EXPECT_EQ(out->Tell(), 4);
    out.reset();

    EXPECT_EQ(ReadHostFile(writeFolder / "Profiles" / "a.bin"), "\x01\x02\x03\xFF");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "Profiles"));
}

TEST_F(FileSystem, WritingAgainEmptiesTheFile) {
    // Each temporary stream is destroyed at the end of its statement, so the first is gone before
    // the same file is opened again.
    OpenFileForWrite(u"a.txt", -1)->Write("longer text", 11);
    OpenFileForWrite(u"a.txt", -1)->Write("short", 5);
    EXPECT_EQ(ReadHostFile(folder_ / "a.txt"), "short");
}

TEST_F(FileSystem, AFileThatCannotBeCreatedDropsItsBytes) {
    // A plain file stands where a folder of the path would have to be.
    WriteHostFile(folder_ / "Blocked", "x");
    std::unique_ptr<qzOutputStream> out = OpenFileForWrite(u"Blocked\\a.bin", -1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Write("abc", 3), 0);
    EXPECT_EQ(out->Flush(), 0);
    EXPECT_EQ(ReadHostFile(folder_ / "Blocked"), "x");
}

TEST_F(FileSystem, ConfigurationScriptsGoThroughTheFileSources) {
    UseWriteFolder("Write");
    // Extra.cfg is pulled in by the FILE line, and the absent Gone.cfg must not undo what was
    // loaded.
    WriteHostFile(folder_ / "Base.cfg", "Alpha 1\r\nFILE Extra.cfg\r\nFILE Gone.cfg\r\n");
    WriteHostFile(folder_ / "Extra.cfg", "Beta two words\r\n");

    qzPropertyList list;
    list.Load(u"Base.cfg");
    EXPECT_EQ(list.Get(u"Alpha").Text().View(), u"1");
    EXPECT_EQ(list.Get(u"Beta").Text().View(), u"two words");

    list.WriteConfig(u"Saved.cfg");
    // The table has no set order; each variable is one line.
    std::string saved = ReadHostFile(folder_ / "Write" / "Saved.cfg");
    EXPECT_NE(saved.find("VAR Alpha 1\r\n"), std::string::npos);
    EXPECT_NE(saved.find("VAR Beta two words\r\n"), std::string::npos);
    // The two lines take 13 and 20 bytes with their line ends, so an exact total rules out any
    // further output.
    EXPECT_EQ(saved.size(), 13u + 20u);

    qzPropertyList missing;
    missing.Load(u"Nothing.cfg");
    EXPECT_FALSE(missing.Get(u"Alpha").IsDefined());
}

}  // namespace
