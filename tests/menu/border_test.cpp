/*
 * Checks menu masks and the borders that use them. TGA images are built byte by byte in memory and
 * decoded into masks of one byte per pixel, with the top row first. The border test then writes
 * such images into the menu folder, lets border pieces load them while their attributes are
 * parsed, and checks where the pieces land in an owner rectangle and which points hit them.
 */
#include "menu/border.h"
#include "menu_fixture.h"
#include "tests/log_capture.h"

#include <string>

namespace {

// An 18-byte TGA header and the pixels.
std::string Tga(uint8_t type, uint8_t bits, uint16_t width, uint16_t height, uint8_t descriptor,
                const std::string& pixels, uint8_t colourMap = 0, uint8_t idLength = 0) {
    // Sizes are stored low byte first: a width of 4 becomes 4, 0 at offsets 12 and 13. The id
    // bytes sit between the header and the pixels, so a reader that ignored the id length would
    // take them for pixels.
    std::string bytes(18, '\0');
    bytes[0] = static_cast<char>(idLength);
    bytes[1] = static_cast<char>(colourMap);
    bytes[2] = static_cast<char>(type);
    bytes[12] = static_cast<char>(width & 0xFF);
    bytes[13] = static_cast<char>(width >> 8);
    bytes[14] = static_cast<char>(height & 0xFF);
    bytes[15] = static_cast<char>(height >> 8);
    bytes[16] = static_cast<char>(bits);
    bytes[17] = static_cast<char>(descriptor);
    return bytes + std::string(idLength, 'i') + pixels;
}

bool Decode(const std::string& bytes, qzMenuMask& mask) {
    return DecodeMenuMask(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), mask);
}

TEST(MenuMask, OnlyUncompressedImagesThatFitTheFileAreRead) {
    // The length is spelled out because the pixels contain zero bytes, at which a plain C string
    // would end. 2 x 2 pixels of 3 bytes make 12.
    const std::string twoByTwo24 =
        std::string("\x01\x00\x00\x02\x00\x00\x03\x00\x00\x04\x00\x00", 12);
    const struct {
        const char* what;
        std::string bytes;
        bool accepted;
    } kCases[] = {
        {"24-bit true colour", Tga(2, 24, 2, 2, 0, twoByTwo24), true},
        {"8-bit grey", Tga(3, 8, 2, 2, 0, "\x01\x02\x03\x04"), true},
        {"an image id is skipped", Tga(3, 8, 2, 2, 0, "\x01\x02\x03\x04", 0, 5), true},
        {"run-length compressed", Tga(10, 24, 2, 2, 0, twoByTwo24), false},
        {"colour-mapped", Tga(1, 8, 2, 2, 0, "\x01\x02\x03\x04", 1), false},
        {"12 bits per pixel", Tga(2, 12, 2, 2, 0, twoByTwo24), false},
        {"pixels cut short", Tga(2, 24, 2, 2, 0, twoByTwo24.substr(0, 11)), false},
        {"a huge size in a small file", Tga(2, 32, 65535, 65535, 0, "abcd"), false},
        {"a header cut short", std::string("\0\0\2", 3), false},
    };
    for (const auto& c : kCases) {
        // A fresh mask for each case, so nothing is left over from an earlier image.
        qzMenuMask mask;
        EXPECT_EQ(Decode(c.bytes, mask), c.accepted) << c.what;
    }
}

TEST(MenuMask, RowsComeOutTopFirstWhicheverOrderTheFileStoresThem) {
    qzMenuMask bottomUp;
    qzMenuMask topDown;
    // Descriptor bit 0x20 says that the top row is stored first. Without it the rows {1, 2} and
    // {3, 4} count from the bottom and have to be swapped.
    ASSERT_TRUE(Decode(Tga(3, 8, 2, 2, 0x00, "\x01\x02\x03\x04"), bottomUp));
    ASSERT_TRUE(Decode(Tga(3, 8, 2, 2, 0x20, "\x01\x02\x03\x04"), topDown));
    EXPECT_EQ(bottomUp.bytes, (std::vector<uint8_t>{3, 4, 1, 2}));
    EXPECT_EQ(topDown.bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(topDown.width, 2);
    qzMenuMask wide;
    ASSERT_TRUE(Decode(Tga(2, 32, 2, 1, 0x20, std::string("\x07xxx\x00yyy", 8)), wide));
    EXPECT_EQ(wide.bytes, (std::vector<uint8_t>{7, 0}));  // the first byte of each pixel
}

class BorderTest : public MenuTest {};

TEST_F(BorderTest, PiecesPlaceByFractionsAndOffsetsAndMasksDecideTheHits) {
    // A 4 x 1 mask, top row first: only the right half is painted.
    WriteHostFile(folder_ / "Menu" / "Images" / "BorderHalf.tga",
                  Tga(3, 8, 4, 1, 0x20, std::string("\x00\x00\x01\x01", 4)));
    WriteHostFile(folder_ / "Menu" / "Images" / "Bad.tga", Tga(10, 8, 4, 1, 0, "xxxx"));
    qzBorder border;
    qzMenuLoadContext context;
    // Attributes come as name and value pairs, closed by a null pointer. This piece reaches from
    // the owner's top left to its full width and height.
    const char* piece[] = {
        "CoordPercX1", "1",         "CoordPercY1",    "1",    "ImageSizeX", "4",    "ImageSizeY",
        "1",           "MaskImage", "BorderHalf.tga", "Name", "Frame",      nullptr};
    const char* corner[] = {"CoordX0", "-5",        "CoordY0", "-5",   "Name",
                            "Corner",  "MaskImage", "Bad.tga", nullptr};
    // Set up before parsing, because the complaint about the mask is printed while the element is
    // parsed.
    LogCapture log;
    ASSERT_TRUE(border.ParseElement(context, "element", piece));
    ASSERT_TRUE(border.ParseElement(context, "Element", corner));
    EXPECT_EQ(log.Count(u"Menu mask Menu\\Images\\Bad.tga is not an uncompressed 8, 16, 24 or "
                        u"32-bit TGA image; it is not used"),
              1u);
    EXPECT_FALSE(border.ParseElement(context, "Pos", piece));

    qzFloatRect r{100, 100, 140, 110};
    qzFloatRect bounds = border.GetBounds(r);
    // Frame covers the owner, and Corner runs from 100 - 5 = 95 to 100 on both axes, so the union
    // starts at 95 and ends with the owner.
    EXPECT_EQ(bounds, (qzFloatRect{95, 95, 140, 110}));
    // The name is found in another letter case, and Corner does not widen the result.
    EXPECT_EQ(border.GetNamedBounds(r, u"frame"), r);

    EXPECT_TRUE(border.HitTest(r, 0, 0));  // without element selection the border is all hit
    ASSERT_TRUE(border.ParseElement(context, "ElementSelection", corner));
    // The 4 mask columns spread over 40 units, 10 each. x = 105 is 5 units in and falls in column
    // 0, which holds 0; x = 135 is 35 units in and falls in column 3, which holds 1.
    EXPECT_FALSE(border.HitTest(r, 105, 105));  // a zero mask byte
    EXPECT_TRUE(border.HitTest(r, 135, 105));
    EXPECT_FALSE(border.HitTest(r, 150, 105));  // off every piece
}

}  // namespace
