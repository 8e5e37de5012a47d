// A temporary data and write folder for tests that read a font list ("Fonts\Fonts.qzFont"):
// glyph pages are made at 256 pixels while a test runs, and every font is released after it,
// so no font outlives the folder its pages were written to.
#pragma once

#include "foundation/property_list.h"
#include "tests/temp_folder.h"
#include "video/font.h"

#include <string>

class FontListFolderTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        UseWriteFolder("write");
        g_Variables.Set(u"FontSize", u"256", true);
    }
    void TearDown() override {
        ReleaseFonts();
        g_Variables.Set(u"FontSize", u"1024", true);
        TempFolderTest::TearDown();
    }
    void WriteFontList(const std::string& xml) {
        WriteHostFile(folder_ / "Fonts" / "Fonts.qzFont", xml);
    }
};
