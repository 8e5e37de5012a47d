// A capture of the game window as tests/display/x_capture.cc writes it (a binary PPM), read for
// the display tests that look at what the program shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct WindowShot {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> argb;  // opaque: alpha 0xFF
    // The red, green and blue of a pixel.
    uint32_t At(uint32_t x, uint32_t y) const { return argb[size_t(y) * width + x] & 0xFFFFFFu; }
};

inline bool ReadWindowShot(const std::filesystem::path& path, WindowShot& shot) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maximum = 0;
    if (!(in >> magic >> shot.width >> shot.height >> maximum) || magic != "P6" || maximum != 255 ||
        shot.width == 0 || shot.height == 0 || shot.width > 4096 || shot.height > 4096) {
        return false;
    }
    in.get();
    std::vector<unsigned char> rgb(size_t(shot.width) * shot.height * 3);
    if (!in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()))) {
        return false;
    }
    shot.argb.resize(size_t(shot.width) * shot.height);
    for (size_t i = 0; i < shot.argb.size(); ++i) {
        shot.argb[i] = 0xFF000000u | uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 |
                       rgb[i * 3 + 2];
    }
    return true;
}

// The front menu's title band in the 800 x 600 window: the title and the line under it on the
// dark backdrop; the car and the figure below turn, so only this band stays the same from one
// visit to the next.
inline std::vector<uint32_t> TitleBand(const WindowShot& shot) {
    return {shot.argb.begin() + 50 * 800, shot.argb.begin() + 140 * 800};
}

// A fresh copy of the demo data set in `folder` for a display test to run the program in:
// without the shader translations, glyph pages and screenshots an earlier run left in data/.
inline void CopyDemoData(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    fs::remove_all(folder);
    fs::copy(QZ_DEMO_DATA_DIR, folder, fs::copy_options::recursive);
    for (const char* generated : {"ShaderCache", "Fonts/Cache"}) {
        fs::remove_all(folder / generated);
    }
    std::vector<fs::path> shots;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("Shot")) {
            shots.push_back(entry.path());
        }
    }
    for (const fs::path& shot : shots) {
        fs::remove(shot);
    }
}
