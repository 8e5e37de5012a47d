/*
 * Checks the RTF console sink by the bytes it leaves on disk, writing to it directly or through a
 * console hub. A file must be complete after each write: a fixed head, one paragraph per line, a
 * closing brace. Two further tests cover a path that cannot be created and a full device.
 */
#include "app/rtf_console_output.h"

#include "tests/log_capture.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The table opens with an empty entry 0, the default colour, so red is entry 1 and black entry 7;
// hence ^1 and ^7 become \cf1 and \cf7.
const char kHead[] =
    "{\\rtf1\r\n"
    "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green255\\blue0;\\red255\\green255\\blue0;"
    "\\red0\\green0\\blue255;\\red0\\green255\\blue255;\\red255\\green0\\blue255;"
    "\\red0\\green0\\blue0;}\r\n";

class RTFConsoleOutput : public TempFolderTest {};

TEST_F(RTFConsoleOutput, NewDocumentIsCompleteAndNamed) {
    qzRTFConsoleOutput sink(u"Console.rtf");
    EXPECT_EQ(sink.Name().View(), u"qzEngine RTF console");
    EXPECT_EQ(ReadHostFile(folder_ / "Console.rtf"), std::string(kHead) + "}\r\n");
}

TEST_F(RTFConsoleOutput, EachLineIsOneParagraphAndTheDocumentStaysClosed) {
    UseWriteFolder("Logs");
    qzConsole console;
    console.AddSink(new qzRTFConsoleOutput(u"Console.rtf"));
    const std::string path = (folder_ / "Logs" / "Console.rtf").string();

    struct Case {
        const char16_t* line;
        const char* paragraph;
    };
    // The colour number is the character's code less that of the digit 0, so ^a gives 97 - 48 =
    // 49. One space ends the colour word, and the text's own space follows it.
    const Case cases[] = {
        {u"Loaded ^1Oval^7 in 2s", "\\cf0 Loaded \\cf1 Oval\\cf7  in 2s\\par\r\n"},
        {u"a ^^ caret", "\\cf0 a ^ caret\\par\r\n"},
        {u"C:\\Games\\qz", "\\cf0 C:\\\\Games\\\\qz\\par\r\n"},
        {u"{braces} stay text", "\\cf0 \\{braces\\} stay text\\par\r\n"},
        {u"trailing ^", "\\cf0 trailing ^\\par\r\n"},
        {u"^a letter", "\\cf0 \\cf49  letter\\par\r\n"},
        {u"caf\u00E9", "\\cf0 caf\xE9\\par\r\n"},
        {u"", "\\cf0 \\par\r\n"},
    };
    std::string expected = kHead;
    for (const Case& c : cases) {
        console.Write(0, c.line);
        expected += c.paragraph;
        EXPECT_EQ(ReadHostFile(path), expected + "}\r\n") << "after the line " << c.paragraph;
    }

    // The length 10 takes in the null and the six letters after it, yet the paragraph must end at
    // the null.
    qzSharedString withNul = qzSharedString::FromWide(u"cut\0hidden", 10);
    console.Write(0, withNul);
    EXPECT_EQ(ReadHostFile(path), expected + "\\cf0 cut\\par\r\n}\r\n");
}

TEST_F(RTFConsoleOutput, BracesInLinesKeepTheDocumentBalanced) {
    {
        qzRTFConsoleOutput sink(u"Console.rtf");
        sink.Write(u"}}} closing {");
        sink.Write(u"\\}");
    }
    // Unescaped braces must balance to zero at the end, and never close the document early.
    std::string bytes = ReadHostFile(folder_ / "Console.rtf");
    int depth = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\\') {
            ++i;
        } else if (bytes[i] == '{') {
            ++depth;
        } else if (bytes[i] == '}') {
            --depth;
            // The file ends with a brace, a carriage return and a line feed, so its last brace
            // stands at size - 3.
            ASSERT_TRUE(depth > 0 || i == bytes.size() - 3) << "closed early at " << i;
        }
    }
    EXPECT_EQ(depth, 0);
}

TEST_F(RTFConsoleOutput, AFileThatCannotBeCreatedLeavesAQuietSink) {
    WriteHostFile(folder_ / "Blocked", "x");
    qzRTFConsoleOutput sink(u"Blocked\\Console.rtf");
    sink.Write(u"nowhere");
    EXPECT_EQ(ReadHostFile(folder_ / "Blocked"), "x");
}

TEST_F(RTFConsoleOutput, AFullDiskIsReportedOnceAndNotWrittenIntoItself) {
    g_Variables.Set(u"WritePath", u"/dev/", true);
    LogCapture capture;
    // Added to the hub like RTFCONSOLE does: its own failure report must not recurse into it.
    auto* sink = new qzRTFConsoleOutput(u"full");
    g_Console.AddSink(sink);
    ConsolePrintf(&g_Console, "first");
    ConsolePrintf(&g_Console, "second");
    // The global hub outlives the test, so it must drop its pointer before the sink is deleted.
    g_Console.RemoveSink(sink);
    delete sink;
    EXPECT_EQ(capture.Lines(), (std::vector<std::u16string>{
                                   u"^1/dev/full could not be written: No space left on device",
                                   u"first", u"second"}));
}

}  // namespace
