#include "tools/demo_menu_images.h"

#include "platform/image/image_coding.h"
#include "tools/demo_map.h"
#include "tools/sound_writers.h"
#include "video/formats/texture_file.h"
#include "video/texture_format.h"

#include <cmath>
#include <functional>

namespace {

qzDemoImage Paint(uint32_t width, uint32_t height,
                  const std::function<uint32_t(uint32_t, uint32_t)>& colourAt) {
    qzDemoImage image{width, height, {}};
    image.pixels.reserve(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            image.pixels.push_back(colourAt(x, y));
        }
    }
    return image;
}

// The colours that frame pieces stretch, two texels each so that a stretched texel meets its
// twin: white (tinted by the element's colour), light edge, panel fill, dark shade.
qzDemoImage FramePieces() {
    static const uint32_t kColumns[4] = {0xFFFFFFFFu, 0xFF8CB4F0u, 0xE0101A2Au, 0xB0000000u};
    return Paint(8, 2, [](uint32_t x, uint32_t) { return kColumns[x / 2]; });
}

// The pointer: an arrow with a dark outline, its tip at the top-left pixel; grey when the
// pointer is not the active one.
qzDemoImage Pointer(bool enabled) {
    return Paint(16, 16, [enabled](uint32_t x, uint32_t y) -> uint32_t {
        const bool body = x <= y && x + y / 2 < 12 && y < 15;
        const bool inner = x + 1 <= y && x + y / 2 + 2 < 12 && y < 13 && x > 0;
        if (inner) {
            return enabled ? 0xFFFFFFFFu : 0xFF909090u;
        }
        return body ? 0xFF101010u : 0u;
    });
}

// The checkpoint's mark on the minimap: a small chequered flag in a dark rim.
qzDemoImage CheckpointMarker() {
    return Paint(12, 12, [](uint32_t x, uint32_t y) -> uint32_t {
        if (x == 0 || y == 0 || x == 11 || y == 11) {
            return 0xFF101010u;
        }
        return ((x - 1) / 2 + (y - 1) / 2) % 2 == 0 ? 0xFFFFFFFFu : 0xFF202020u;
    });
}

std::vector<uint8_t> Png(const qzDemoImage& image) {
    return qz::platform::EncodePngBytes(image.pixels, image.width, image.height);
}

}  // namespace

qzDemoImage DemoTrackImage(int index) {
    // Grass in a shade of its own per track, a grey road ring (a rounded loop), a white start
    // line on the bottom straight; the ghost track (4) is drawn at night, in blue.
    static const uint32_t kGrass[5] = {0xFF2E6B2Eu, 0xFF4D6B2Au, 0xFF2A5B6Bu, 0xFF6B5A2Eu,
                                       0xFF1C2A4Du};
    const uint32_t grass = kGrass[index % 5];
    const uint32_t road = index == 4 ? 0xFF7890C8u : 0xFF8C8C8Cu;
    return Paint(128, 80, [=](uint32_t x, uint32_t y) {
        const float dx = (static_cast<float>(x) - 63.5f) / 50.0f;
        const float dy = (static_cast<float>(y) - 39.5f) / 28.0f;
        const float r = dx * dx * dx * dx + dy * dy * dy * dy;
        if (r > 0.55f && r < 1.0f) {
            return x >= 60 && x <= 62 && y > 60 ? 0xFFFFFFFFu : road;
        }
        return grass;
    });
}

qzDemoImage DemoBackImage(uint32_t size, bool lit) {
    const double centre = (size - 1) * 0.5;
    const double radius = size * 0.48;
    const double ring = size * 0.40;
    const uint32_t disc = lit ? 0xFFE08A1Cu : 0xFF28446Eu;
    const uint32_t edge = lit ? 0xFFFFD070u : 0xFF8CB4F0u;
    return Paint(size, size, [=](uint32_t x, uint32_t y) -> uint32_t {
        const double dx = x - centre;
        const double dy = y - centre;
        const double r = std::sqrt(dx * dx + dy * dy);
        if (r > radius) {
            return 0u;
        }
        // A chevron pointing left: two strokes from its tip, up and down to the right.
        const double u = dx + size * 0.12;
        const bool chevron =
            u >= 0.0 && u <= size * 0.24 && std::fabs(u - std::fabs(dy)) < size * 0.07;
        if (chevron) {
            return 0xFFFFFFFFu;
        }
        return r > ring ? edge : disc;
    });
}

std::vector<uint8_t> MaskTgaFromAlpha(const qzDemoImage& image) {
    std::vector<uint8_t> tga(18, 0);
    tga[2] = 3;  // uncompressed grey
    tga[12] = static_cast<uint8_t>(image.width & 0xFF);
    tga[13] = static_cast<uint8_t>(image.width >> 8);
    tga[14] = static_cast<uint8_t>(image.height & 0xFF);
    tga[15] = static_cast<uint8_t>(image.height >> 8);
    tga[16] = 8;
    for (uint32_t row = image.height; row-- > 0;) {
        for (uint32_t x = 0; x < image.width; ++x) {
            tga.push_back((image.pixels[row * image.width + x] >> 24) != 0 ? 255 : 0);
        }
    }
    return tga;
}

std::vector<uint8_t> TextureFileFromImage(const qzDemoImage& image) {
    qzTextureFile file;
    file.version = 0;
    qzTextureFileFrame frame;
    frame.desc = {kTextureA8R8G8B8, 0, image.width, image.height, image.width, image.height, 1};
    std::vector<uint8_t> bytes;
    bytes.reserve(image.pixels.size() * 4);
    for (uint32_t word : image.pixels) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<uint8_t>(word >> shift));
        }
    }
    frame.images = {bytes};
    file.frames = {frame};
    std::vector<uint8_t> written = WriteTextureFile(file);
    StoreTextureFileCrc(written);
    return written;
}

bool WriteDemoMenuImages(const std::string& folder, std::string& failed) {
    const qzDemoImage back = DemoBackImage(40, false);
    const qzDemoImage track = Paint(200, 16, [](uint32_t x, uint32_t y) {
        const bool edge = x == 0 || y == 0 || x == 199 || y == 15;
        return edge ? 0xFF5A6E8Cu : 0xFF141C28u;
    });
    const qzDemoImage bar = Paint(200, 16, [](uint32_t x, uint32_t y) {
        const bool edge = x == 0 || y == 0 || x == 199 || y == 15;
        const uint32_t shade = 0x40 + y * 8;
        return edge ? 0xFFFFD070u : (0xFF000000u | (0xFFu << 16) | ((0x60u + shade) << 8) | 0x10u);
    });
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } files[] = {
        {"Slider_Background.QZT", TextureFileFromImage(track)},
        {"Slider_Bar.QZT", TextureFileFromImage(bar)},
        {"MapMarker.QZT", TextureFileFromImage(DemoMapMarkerImage(12))},
        {"Checkpoint.QZT", TextureFileFromImage(CheckpointMarker())},
        {"Frame.png", Png(FramePieces())},
        {"Back.png", Png(back)},
        {"BackLit.png", Png(DemoBackImage(40, true))},
        {"BackMask.tga", MaskTgaFromAlpha(back)},
    };
    for (const auto& file : files) {
        if (file.bytes.empty() || !WriteFileBytes(folder + "/" + file.name, file.bytes)) {
            failed = file.name;
            return false;
        }
    }
    // The single race's track pictures, "MenuTrack0.QZT" to "MenuTrack4.QZT".
    for (int i = 0; i < 5; ++i) {
        const std::string name = "MenuTrack" + std::to_string(i) + ".QZT";
        if (!WriteFileBytes(folder + "/" + name, TextureFileFromImage(DemoTrackImage(i)))) {
            failed = name;
            return false;
        }
    }
    // The live menu looks for four pointers, each with its disabled form.
    const std::vector<uint8_t> pointer = TextureFileFromImage(Pointer(true));
    const std::vector<uint8_t> disabled = TextureFileFromImage(Pointer(false));
    for (int i = 0; i < 4; ++i) {
        const std::string name = "Mouse" + std::to_string(i);
        if (!WriteFileBytes(folder + "/" + name + ".QZT", pointer) ||
            !WriteFileBytes(folder + "/" + name + "_Disabled.QZT", disabled)) {
            failed = name;
            return false;
        }
    }
    return true;
}
