/*
 * Checks how a resource factory turns a bare file name into a path, by writing small files into a
 * temporary folder and looking them up through the factory's folder list.
 */
#include "foundation/resource_factory.h"

#include "tests/log_capture.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

namespace {

class ResourceFactory : public TempFolderTest {};

TEST_F(ResourceFactory, FindsTheNameThenTheLastFolderHoldingIt) {
    WriteHostFile(folder_ / "Wood.QZT", "x");
    WriteHostFile(folder_ / "A" / "Wood.QZT", "x");
    WriteHostFile(folder_ / "A" / "Stone.QZT", "x");
    WriteHostFile(folder_ / "B" / "Stone.QZT", "x");
    WriteHostFile(folder_ / "A" / "Only.QZT", "x");
    qzResourceFactory textures(u"TextureFactory", u"Texture");
    textures.folders = {u"A", u"B", u"B"};

    struct Case {
        const char16_t* name;
        const char16_t* found;
    };
    // Stone.QZT lies in both A and B, and the later folder wins. The path keeps the caller's
    // spelling, so it ends in stone.qzt.
    const Case cases[] = {
        {u"Wood.QZT", u"Wood.QZT"},
        {u"stone.qzt", u"B\\stone.qzt"},
        {u"Only.QZT", u"A\\Only.QZT"},
    };
    for (const Case& c : cases) {
        qzSharedString path;
        EXPECT_TRUE(textures.FindFile(path, c.name, true));
        EXPECT_EQ(path.View(), c.found);
    }

    LogCapture log;
    qzSharedString path = u"unchanged";
    // The last argument decides whether a miss is logged; either way the output path keeps its old
    // value.
    EXPECT_FALSE(textures.FindFile(path, u"x.QZT", false));
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_FALSE(textures.FindFile(path, u"x.QZT", true));
    EXPECT_EQ(path.View(), u"unchanged");
    EXPECT_EQ(log.Lines(),
              std::vector<std::u16string>{u"TextureFactory: Texture ^1x.QZT^7 not found!"});
    EXPECT_EQ(qzResourceFactory().Name().View(), u"ResourceFactory");
}

}  // namespace
