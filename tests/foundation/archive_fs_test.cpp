/*
 * Checks qzFastTableFS, qzFastFS and qzMemoryFS against real files in a temporary folder. The
 * archive tests build their bytes with archive_writer, write them there and open the result by its
 * bare name. Once a source is mounted, OpenFile asks it before the data folder, so a name present
 * in both shows which one answered. ReadAll turns the outcome into a string, so a miss compares
 * like any other content. A LogCapture sees only what is logged while it lives, so the place of
 * its declaration decides which lines a test can expect.
 */
#include "foundation/fast_fs.h"
#include "foundation/fast_table_fs.h"
#include "foundation/memory_fs.h"
#include "tests/foundation/archive_writer.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

namespace {

using archive_writer::SequentialArchive;
using archive_writer::TableArchive;

// Both sizes come from the classes under test, but two log texts below spell out offsets built on
// them: 262244 is kBlock + 100 and 3145738 is 3 * kMegabyte + 10. Those literals hold only while a
// block is 262144 bytes and a buffer 1048576.
constexpr size_t kBlock = qzFastTableFS::kBlockSize;
constexpr size_t kMegabyte = qzFastFS::kBufferSize;

// A stream of negative size stands for a missing file and gives "<missing>", while an empty file
// gives "", so the two stay apart. Read has to deliver the whole size in one call.
std::string ReadAll(qzInputStream& in) {
    if (in.Size() < 0) {
        return "<missing>";
    }
    std::string bytes(static_cast<size_t>(in.Size()), '\0');
    EXPECT_EQ(in.Read(bytes.data(), in.Size()), in.Size());
    return bytes;
}

std::string ReadAll(const qzSharedString& name) {
    // OpenFile's result is dereferenced at once, so a name that no source has must still come back
    // as a stream. The temporary lives to the end of the full expression, so the stream is open
    // while the inner ReadAll runs.
    return ReadAll(*OpenFile(name));
}

std::string Pattern(size_t size, char seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        // The term i * 7 alone repeats every 256 bytes; i / 251 shifts each repeat. Byte 256 is
        // seed + 1792 + 1, which is seed + 1 in 8 bits, so data taken from a wrong block or buffer
        // does not compare equal.
        bytes[i] = static_cast<char>(seed + i * 7 + i / 251);
    }
    return bytes;
}

class Archives : public TempFolderTest {
protected:
    // Returns the name without the folder, since the sources log and open the archive by that
    // relative name.
    qzSharedString Write(const std::string& name, const std::string& bytes) {
        WriteHostFile(folder_ / name, bytes);
        return qzSharedString::FromNarrow(name.c_str());
    }
};

TEST_F(Archives, TableArchiveServesOpenFileOnly) {
    Write("a.txt", "disk");
    std::string spanning = Pattern(1000, 'x');
    // The data starts at kBlock - 500: a.txt takes 8 bytes, so Span.bin has 492 bytes in block 0
    // and the other 508 in block 1. Reading it therefore loads one block beyond the one that holds
    // the table, which is the ReadCount = 1 logged at the end.
    qzSharedString path = Write(
        "Level.QZX",
        TableArchive({{"a.txt", "archived"}, {"Maps\\Span.bin", spanning}, {"A.TXT", "second"}},
                     kBlock - 500));  // Span.bin crosses into the second block
    LogCapture log;
    auto archive = std::make_unique<qzFastTableFS>(path);
    MountFileSystem(archive.get(), true);

    EXPECT_EQ(ReadAll(u"A.TXT"), "archived");  // the first of two equal names
    EXPECT_EQ(ReadAll(u"maps\\span.BIN"), spanning);
    EXPECT_EQ(ReadAll(u"Maps/Span.bin"), "<missing>");  // slashes are not converted
    // Only the data folder answers these.
    EXPECT_TRUE(FileExists(u"a.txt"));
    EXPECT_FALSE(FileExists(u"Maps\\Span.bin"));
    EXPECT_FALSE(IsFile(u"Maps\\Span.bin"));
    std::vector<qzSharedString> names;
    EXPECT_FALSE(FindFiles(names, u"Maps\\*", false, false));

    // Seeks move from the current position whatever the origin, kept within the file.
    std::unique_ptr<qzInputStream> in = OpenFile(u"Maps\\Span.bin");
    // From 0 the two seeks add up to 495 + 10 = 505. If the origins were honoured, the second one
    // would leave the position at 10.
    in->Seek(495, qzInputStream::kFromEnd);
    in->Seek(10, qzInputStream::kFromStart);
    EXPECT_EQ(in->Tell(), 505);
    EXPECT_EQ(in->ReadU8(), static_cast<uint8_t>(spanning[505]));
    in->Seek(-5000, qzInputStream::kFromCurrent);
    EXPECT_EQ(in->Tell(), 0);
    in->Seek(5000, qzInputStream::kFromCurrent);
    EXPECT_EQ(in->Tell(), 1000);
    char byte;
    EXPECT_EQ(in->Read(&byte, 1), 0);
    in.reset();

    // Destroying the archive also takes it out of the mounted sources, so the same name now
    // reaches the file on disk. The stream reading from it is released first.
    archive.reset();
    EXPECT_EQ(ReadAll(u"A.TXT"), "disk");
    EXPECT_EQ(log.Lines().front(), u"Opening FastTableFS: Level.QZX");
    EXPECT_EQ(log.Lines().back(), u"Closing FastTableFS: ReadCount = 1");
}

// The cache holds four blocks and drops the one loaded first, not the one used least recently.
// After f4 it holds blocks 1 to 4; reading f1 again does not renew block 1, so f5 drops it and the
// last f1 is load 6. Dropping by last use would have kept f1 and ended at 5. The table's own load
// is not counted.
TEST_F(Archives, TableArchiveCacheReloadsTheOldestLoad) {
    // One small file at the start of each of the blocks 1 to 5; the table fills block 0.
    std::vector<std::pair<std::string, std::string>> files;
    std::string bytes;
    std::vector<archive_writer::TableEntry> entries;
    for (int i = 1; i <= 5; ++i) {
        entries.push_back({"f" + std::to_string(i), static_cast<uint32_t>(i * kBlock), 8});
    }
    bytes = archive_writer::TableBytes(entries);
    // The table takes only 74 bytes, so it stays inside block 0. The padding has to come before
    // the replacements, which need their offsets to exist; each then swaps 8 bytes for 8 and
    // leaves the length alone.
    bytes.resize(6 * kBlock, '\0');
    for (int i = 1; i <= 5; ++i) {
        bytes.replace(i * kBlock, 8, "block #" + std::to_string(i));
    }
    qzFastTableFS archive(Write("Five.QZX", bytes));
    MountFileSystem(&archive, true);

    // Each step: the file read, the loads counted after it.
    const std::pair<const char16_t*, uint32_t> steps[] = {
        {u"f1", 1}, {u"f2", 2}, {u"f3", 3}, {u"f4", 4},  // the fourth load drops the table's
        {u"f1", 4},                                      // still held
        {u"f5", 5},                                      // drops f1's block, used just before
        {u"f4", 5}, {u"f1", 6},
    };
    for (const auto& [name, loads] : steps) {
        std::string expected = "block #" + std::string(1, static_cast<char>(name[1]));
        EXPECT_EQ(ReadAll(name), expected);
        EXPECT_EQ(archive.ReadCount(), loads) << expected;
    }
}

TEST_F(Archives, TableArchiveNamesMatchWithoutCaseOnly) {
    // Stored names are 8-bit; plain ASCII names and the others are compared apart.
    qzFastTableFS archive(Write("Names.QZX", TableArchive({{"caf\xe9.txt", "cafe"},
                                                           {"Plain Name.txt", "plain"},
                                                           {"\xff.bin", "y"},
                                                           {"tab\there", "tab"},
                                                           {"FILE", "file"}})));
    MountFileSystem(&archive, true);
    const std::pair<const char16_t*, const char*> cases[] = {
        {u"CAF\u00c9.TXT", "cafe"},
        {u"cafe.txt", "<missing>"},  // accents count
        {u"plain name.TXT", "plain"},
        {u"Plain Name.tx", "<missing>"},
        {u"Plain Name.txt ", "<missing>"},
        {u"\u0178.BIN", "y"},  // upper case outside the 8-bit range
        {u"TAB\tHERE", "tab"},
        {u"F\u0131LE", "<missing>"},  // dotless i: same hash as FILE, another letter
        {u"file", "file"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(ReadAll(name), expected) << testing::PrintToString(std::u16string(name));
    }
}

TEST_F(Archives, TableArchiveOpensItsFilesInAnyOrder) {
    // Names of one length that differ in one character, opened in the listed order, skipping,
    // going back and after a miss: each open gets its own file.
    qzFastTableFS archive(Write("Order.QZX", TableArchive({{"File1.bin", "one"},
                                                           {"File2.bin", "two"},
                                                           {"File3.bin", "three"},
                                                           {"File4.bin", "four"}})));
    MountFileSystem(&archive, true);
    // File5.bin and File3.bim are near misses of stored names; the opens right after them show
    // that a miss does not disturb the next lookup.
    const std::pair<const char16_t*, const char*> opens[] = {
        {u"File1.bin", "one"},   {u"FILE2.BIN", "two"},       {u"file4.bin", "four"},
        {u"File3.bin", "three"}, {u"File1.bin", "one"},       {u"File5.bin", "<missing>"},
        {u"File2.bin", "two"},   {u"File3.bim", "<missing>"}, {u"File3.bin", "three"},
    };
    for (const auto& [name, expected] : opens) {
        EXPECT_EQ(ReadAll(name), expected) << testing::PrintToString(std::u16string(name));
    }
}

TEST_F(Archives, TableArchiveCutShortWhileOpenReadsZeros) {
    // Another program cuts the archive inside its second block after it was read once: the
    // bytes still there read as before and the rest as zeros, and the process lives on.
    std::string big = Pattern(kBlock + 5000, 'b');
    std::string bytes = TableArchive({{"big", big}, {"tail", "tail"}});
    qzFastTableFS archive(Write("Cut.QZX", bytes));
    MountFileSystem(&archive, true);
    // This first read has to succeed before the cut, so that the second one meets an archive
    // already in use.
    ASSERT_EQ(ReadAll(u"big"), big);

    const size_t kept = kBlock + 100;
    std::filesystem::resize_file(folder_ / "Cut.QZX", kept);
    // The table takes 35 bytes, so big starts there and 262244 - 35 = 262209 of its bytes survive.
    // The other 4935 read as zeros, and tail lies wholly behind the cut. The sizes still come from
    // the table, so Read returns the full count.
    const size_t intact = kept - bytes.find(big);
    std::string expected = big.substr(0, intact) + std::string(big.size() - intact, '\0');
    // Declared after the archive is open, so the opening line is not captured and the loss is the
    // only line expected.
    LogCapture log;
    EXPECT_EQ(ReadAll(u"big"), expected);
    EXPECT_EQ(ReadAll(u"tail"), std::string(4, '\0'));
    // Said once, not at every read.
    EXPECT_EQ(log.Lines(), std::vector<std::u16string>{
                               u"^1FastTableFS: Cut.QZX was cut short while open: its files from "
                               u"byte 262244 on are lost"});
}

TEST_F(Archives, SequentialArchiveCutShortWhileOpenSaysSo) {
    // Three buffers are read ahead when it opens; the cut lies in the fourth megabyte.
    std::string big = Pattern(4 * kMegabyte, 's');
    qzFastFS archive(Write("Boot.bin", SequentialArchive({big, "next"})));
    // The cut comes after the constructor has read ahead, so the loss shows only when the stream
    // reaches the part not yet in memory.
    std::filesystem::resize_file(folder_ / "Boot.bin", 3 * kMegabyte + 10);
    LogCapture log;
    std::unique_ptr<qzInputStream> in(archive.FastOpen(u"big.bin"));
    std::string bytes(big.size(), '\0');
    EXPECT_EQ(in->Read(bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(big.size()));
    // The record's 4-byte size precedes its data, so file offset 3 * kMegabyte + 10 is byte 3 *
    // kMegabyte + 6 of the record, the first one lost.
    EXPECT_EQ(bytes.substr(3 * kMegabyte + 10 - 4, 100), std::string(100, '\0'));
    ASSERT_EQ(log.Lines().size(), 2u);  // the open, then the loss
    EXPECT_EQ(log.Lines()[1],
              u"^1FastFS: Boot.bin was cut short while open: its records from byte 3145738 on "
              u"are lost");
}

TEST_F(Archives, DamagedTableArchivesGiveMissingFiles) {
    using archive_writer::PutU32;
    using archive_writer::TableBytes;
    std::string good = TableArchive({{"ok.bin", "fine"}});
    // The file is 49 bytes long. The entry ok.bin covers bytes 40 to 43 and fits, while far.bin
    // starts at 44 and runs at least 100 bytes, past the end. One bad entry must not cost the good
    // one.
    std::string pastEnd = TableBytes({{"ok.bin", 40, 4}, {"far.bin", 44, 100}}) + "....fine";
    pastEnd.replace(40, 4, "fine");
    // Added in 32 bits, 0xFFFFFFF0 + 0x20 wraps to 16, which lies inside this 23-byte file. The
    // entry is refused only if the check does not wrap.
    std::string hugeOffset = TableBytes({{"far.bin", 0xFFFFFFF0u, 0x20}});
    std::string absurdCount;
    PutU32(absurdCount, 0xFFFFFFFFu);
    // Drops the writer's own count of 1 and keeps its single entry behind the absurd one. That
    // entry points at offset 0, so ok.bin serves the four 0xFF bytes of the count itself.
    absurdCount += TableBytes({{"ok.bin", 0, 4}}).substr(4);
    // One entry whose name claims 0x7FFFFFFF bytes in a file that ends right after the length.
    std::string longName;
    PutU32(longName, 1);
    PutU32(longName, 0x7FFFFFFF);
    struct Case {
        const char* label;
        std::string bytes;
        bool okServed;
        bool logged;
    };
    const Case cases[] = {
        {"good", good, true, false},
        {"truncated table", good.substr(0, 9), false, true},
        {"truncated data", good.substr(0, good.size() - 1), false, true},
        {"entry past the end", pastEnd, true, true},
        {"offset near 4 GB", hugeOffset, false, true},
        {"absurd count", absurdCount, true, true},
        {"absurd name length", longName, false, true},
        {"empty file", "", false, false},
    };
    // The archive of each round dies with the round, so it no longer answers when Bad.QZX is
    // written anew, and ok.bin can come only from the current one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LogCapture log;
        qzFastTableFS archive(Write("Bad.QZX", c.bytes));
        MountFileSystem(&archive, true);
        EXPECT_EQ(ReadAll(u"ok.bin"),
                  c.okServed
                      ? (c.bytes == absurdCount ? std::string("\xff\xff\xff\xff", 4) : "fine")
                      : "<missing>");
        EXPECT_EQ(ReadAll(u"far.bin"), "<missing>");
        // The opening line is there in each case, and damage adds exactly one more. The check runs
        // before the archive is destroyed, so no closing line is counted.
        EXPECT_EQ(log.Lines().size(), c.logged ? 2u : 1u);
    }
    LogCapture log;
    qzFastTableFS missing(u"Nothing.QZX");
    EXPECT_EQ(missing.OpenRead(u"a"), nullptr);
    EXPECT_EQ(log.Lines().back(), u"^1FastTableFS: Nothing.QZX cannot be opened");
}

TEST_F(Archives, SequentialArchiveHandsOutRecordsInOrder) {
    Write("Shader.HLSL", "disk shader");
    LogCapture log;
    // The empty braces make an absent record, stored as the size -1 with no data. The first record
    // takes 4 + 3 bytes, which puts the second at position 7, as the log shows.
    auto archive = std::make_unique<qzFastFS>(Write("Boot", SequentialArchive({"ABC", {}})));
    MountFileSystem(archive.get(), true);

    std::unique_ptr<qzInputStream> first = OpenFile(u"Autoexec.cfg");
    EXPECT_EQ(first->Size(), 3);
    // These kinds never take a record.
    for (const char16_t* name : {u"Music.ogg", u"Misc\\English.QZL", u"Shader.hlsl", u"a.qzls"}) {
        EXPECT_EQ(archive->FastOpen(name), nullptr);
    }
    EXPECT_EQ(ReadAll(u"Shader.HLSL"), "disk shader");
    EXPECT_EQ(ReadAll(*first), "ABC");
    // An absent record is still an answer: it is used up and gives a stream of size -1, instead of
    // passing the name on to the data folder.
    EXPECT_EQ(OpenFile(u"Anything.cfg")->Size(), -1);
    // Used up: later opens go to the sources behind.
    EXPECT_EQ(archive->FastOpen(u"More.cfg"), nullptr);
    archive.reset();

    // Neither the kinds that take no record nor the open after the last record leaves a line, so
    // only the two records handed out appear.
    const std::vector<std::u16string> expected = {
        u"Opening FastFS: Boot", u"FastOpen: Autoexec.cfg, Pos: 0",
        u"FastOpen: Anything.cfg, Pos: 7", u"Closing FastFS: Boot"};
    EXPECT_EQ(log.Lines(), expected);
}

TEST_F(Archives, SequentialArchiveCrossesItsBuffers) {
    // The first record ends exactly on the first megabyte; the second is read from the next
    // buffer, and the third spans more than the three buffers hold at once.
    std::string first = Pattern(kMegabyte - 4, 'a');
    std::string third = Pattern(3 * kMegabyte + 12345, 'c');
    qzFastFS archive(Write("Big", SequentialArchive({first, "second", third, "tail"})));
    MountFileSystem(&archive, true);

    // The names play no part: each open gets the next record, so the order of these reads is what
    // the test depends on.
    EXPECT_EQ(ReadAll(u"1"), first);
    EXPECT_EQ(ReadAll(u"2"), "second");
    std::unique_ptr<qzInputStream> in = OpenFile(u"3");
    in->Seek(1000, qzInputStream::kFromStart);   // skips forward
    in->Seek(-10, qzInputStream::kFromCurrent);  // never back
    EXPECT_EQ(in->Tell(), 1000);
    std::string rest(third.size() - 1000, '\0');
    // Asks for 50 bytes more than are left. Read stops at the end of the record and does not run
    // into the size of the next one.
    EXPECT_EQ(in->Read(rest.data(), static_cast<int32_t>(rest.size()) + 50),
              static_cast<int32_t>(rest.size()));
    EXPECT_EQ(rest, third.substr(1000));
    EXPECT_EQ(ReadAll(u"4"), "tail");
}

TEST_F(Archives, DamagedSequentialArchivesEndCleanly) {
    // In these archives a good record comes first and takes 6 bytes, so the damage is met only at
    // the second open. Here the second size promises 1000 bytes and 5 follow.
    std::string tooLong = SequentialArchive({"ok"});
    archive_writer::PutU32(tooLong, 1000);
    tooLong += "short";
    std::string negative = SequentialArchive({"ok"});
    archive_writer::PutU32(negative, 0x80000000u);
    struct Case {
        const char* label;
        std::string bytes;
    };
    const Case cases[] = {{"size past the end", tooLong},
                          {"negative size", negative},
                          {"cut inside a size", SequentialArchive({"ok"}) + "\x01\x00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        qzFastFS archive(Write("Bad", c.bytes));
        MountFileSystem(&archive, true);
        EXPECT_EQ(ReadAll(u"a"), "ok");
        // A damaged size uses up the open and gives a missing file, after which the archive has
        // ended. In the last case no whole size follows the first record, so FastOpen below is the
        // first call to meet the cut.
        if (c.bytes != cases[2].bytes) {
            EXPECT_EQ(ReadAll(u"b"), "<missing>");
        }
        EXPECT_EQ(archive.FastOpen(u"c"), nullptr);
    }
    qzFastFS empty(Write("Empty", ""));
    EXPECT_EQ(empty.FastOpen(u"a"), nullptr);
    qzFastFS missing(u"Nothing");
    EXPECT_EQ(missing.FastOpen(u"a"), nullptr);
}

TEST_F(Archives, MemorySourceServesPreloadedFiles) {
    Write("A", "alpha");
    Write("B", "");
    WriteHostFile(folder_ / "a" / "x.bin", "xx");
    auto memory = std::make_unique<qzMemoryFS>(
        std::vector<qzSharedString>{u"A", u"B", u"a\\x.bin", u"Missing"});
    std::filesystem::remove(folder_ / "A");
    MountFileSystem(memory.get(), true);

    EXPECT_EQ(ReadAll(u"a"), "alpha");  // from memory: the disk file is gone
    EXPECT_TRUE(IsFile(u"A"));
    EXPECT_TRUE(FileExists(u"A"));
    // Empty files are not kept in memory, so B is answered by the folder behind.
    EXPECT_FALSE(memory->IsFile(u"B"));
    EXPECT_EQ(ReadAll(u"B"), "");  // from the data folder behind
    EXPECT_EQ(ReadAll(u"A/X.BIN"), "xx");
    EXPECT_EQ(memory->OpenRead(u"Missing"), nullptr);

    std::unique_ptr<qzInputStream> in = OpenFile(u"A");
    // Here the origin counts, unlike in the table archive: 5 - 2 = 3 is the 'h' of "alpha".
    in->Seek(-2, qzInputStream::kFromEnd);
    EXPECT_EQ(in->ReadU8(), 'h');
    in->Seek(10, qzInputStream::kFromCurrent);
    char byte;
    EXPECT_EQ(in->Read(&byte, 1), 0);
}

TEST_F(Archives, MemorySourceFindsFilesInSubFolders) {
    for (const char* name : {"Missions/m1.lua", "Missions/Town/t1.lua", "Missions/Town/Deep/d.lua",
                             "Missions/Town/notes.txt"}) {
        // Each file holds its own name as content, because qzMemoryFS would not keep an empty one.
        WriteHostFile(folder_ / name, name);
    }
    std::vector<qzSharedString> names;
    qzMemoryFS::FindFilesRecursive(names, u"Missions\\*.lua", true);
    // The names come back with backslashes and sorted without regard to case: m1.lua stands before
    // Town, though 'T' is below 'm' as a code unit.
    std::vector<std::u16string> texts;
    for (const qzSharedString& name : names) {
        texts.emplace_back(name.View());
    }
    // Each search sorts the whole list again.
    EXPECT_EQ(texts,
              (std::vector<std::u16string>{u"Missions\\m1.lua", u"Missions\\Town\\Deep\\d.lua",
                                           u"Missions\\Town\\t1.lua"}));

    qzMemoryFS memory(u"Missions\\*.lua", true);
    EXPECT_TRUE(memory.IsFile(u"Missions\\Town\\Deep\\d.lua"));
    EXPECT_FALSE(memory.IsFile(u"Missions\\Town\\notes.txt"));
}

}  // namespace
