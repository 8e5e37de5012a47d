/*
 * Writes logs with qzLogFile and compares the exact bytes on disk, the lines echoed to the console
 * and the errors reported. A fixed clock makes the stamped lines predictable. Most tests keep the
 * log in an inner scope so that it is closed before its file is read.
 */
#include "foundation/log_file.h"

#include "foundation/console.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class LogFile : public TempFolderTest {
protected:
    // Small values show the zero padding: month 3 prints as 03 and 7 milliseconds as 007.
    static qz::platform::LocalTime FixedTime() {
        qz::platform::LocalTime time;
        time.year = 2008;
        time.month = 3;
        time.day = 2;
        time.hour = 9;
        time.minute = 5;
        time.second = 3;
        time.milliseconds = 7;
        return time;
    }
};

TEST_F(LogFile, TimeStampedLines) {
    // The log does not create missing folders, so this one has to exist first.
    std::filesystem::create_directory(folder_ / "Logs");
    {
        qzLogFile log(u"Logs\\Run.log", false);
        ASSERT_TRUE(log.IsOpen());
        log.SetClock(FixedTime);
        log.WriteText("started");
        // The %ls argument is char16_t text here, whereas the standard printf expects wchar_t.
        log.Printf("%ls has %d laps", u"Oval", 3);
        log.WriteLine(u"caf\u00E9");
        // Turning stamps off also drops the added line end, which is why the last two writes join
        // up as "raw bytes".
        log.SetTimeStamps(false);
        log.WriteText("raw ");
        log.WriteRaw("bytes", 5);
    }
    EXPECT_EQ(ReadHostFile(folder_ / "Logs" / "Run.log"),
              "2008-03-02 09:05:03.007 - started\r\n"
              "2008-03-02 09:05:03.007 - Oval has 3 laps\r\n"
              "2008-03-02 09:05:03.007 - caf\xE9\r\n"
              "raw bytes");
}

TEST_F(LogFile, AppendKeepsEarlierBytesAndTruncateStartsEmpty) {
    WriteHostFile(folder_ / "Run.log", "earlier\r\n");
    {
        qzLogFile log(u"Run.log", true);
        log.SetTimeStamps(false);
        log.WriteText("later\r\n");
    }
    EXPECT_EQ(ReadHostFile(folder_ / "Run.log"), "earlier\r\nlater\r\n");

    {
        qzLogFile log(u"Run.log", false);
        log.SetTimeStamps(false);
        log.WriteText("fresh");
    }
    EXPECT_EQ(ReadHostFile(folder_ / "Run.log"), "fresh");
}

TEST_F(LogFile, OverlongLinesAreCutButStillEndTheLine) {
    {
        qzLogFile log(u"Run.log", false);
        log.SetClock(FixedTime);
        log.WriteText(std::string(20000, 'x').c_str());
    }
    std::string bytes = ReadHostFile(folder_ / "Run.log");
    // The limit covers the whole line, with time stamp and \r\n included, so the text is cut to
    // leave room for the line end.
    EXPECT_EQ(bytes.size(), qzLogFile::kMaxLineBytes);
    EXPECT_EQ(bytes.substr(bytes.size() - 3), "x\r\n");
}

TEST_F(LogFile, EchoesToTheConsoleAsText) {
    struct Capture : qzConsoleOutput {
        void Write(const qzSharedString& line) override { lines.emplace_back(line.View()); }
        std::vector<std::u16string> lines;
    };
    Capture capture;
    // The console is global and is given a pointer to a local object, so the sink has to be
    // removed before the test returns.
    g_Console.AddSink(&capture);
    {
        qzLogFile log(u"Run.log", false);
        log.WriteText("quiet");
        log.SetEcho(true);
        // The percent sign would be garbled if the text were used as a format string. The echoed
        // line carries no time stamp.
        log.WriteText("100% loud");
    }
    g_Console.RemoveSink(&capture);
    EXPECT_EQ(capture.lines, std::vector<std::u16string>{u"100% loud"});
}

TEST_F(LogFile, AFileThatCannotBeOpenedWritesNothing) {
    qzLogFile log(u"No Such Folder\\Run.log", true);
    EXPECT_FALSE(log.IsOpen());
    log.WriteText("lost");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "No Such Folder"));
}

TEST_F(LogFile, AFullDiskIsReportedOnceUntilWritesSucceedAgain) {
    LogCapture capture;
    // On Linux /dev/full opens normally but fails each write for lack of space, so the error
    // appears only after a successful open.
    qzLogFile log(u"/dev/full", false);
    ASSERT_TRUE(log.IsOpen());
    log.WriteText("lost");
    log.WriteText("lost too");
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0],
              u"^1Log file /dev/full could not be written: No space left on device");
}

}  // namespace
