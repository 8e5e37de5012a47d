/*
 * Paints small pictures pixel by pixel from formulas and saves them as PNG files. Paint calls a
 * painter with x and y as fractions of the picture, y growing downwards, and WriteDemoPhotos pairs
 * each painter with a file name by index.
 */
#include "tools/demo_photos.h"

#include "platform/image/image_coding.h"
#include "tools/sound_writers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

constexpr uint32_t kWidth = 256;
constexpr uint32_t kHeight = 192;

// Clamps each channel to 0..1 before scaling, so a painter may overshoot; the alpha is always
// full.
uint32_t Rgb(double r, double g, double b) {
    auto c = [](double v) {
        return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    return 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
}

std::vector<uint32_t> Paint(const std::function<uint32_t(double x, double y)>& colour) {
    std::vector<uint32_t> pixels(kWidth * kHeight);
    for (uint32_t y = 0; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            pixels[y * kWidth + x] = colour(x / double(kWidth), y / double(kHeight));
        }
    }
    return pixels;
}

uint32_t Sunset(double x, double y) {
    const double horizon = 0.62;
    if (y < horizon) {
        // The 0.75 is the height over the width, which keeps the sun round. It reaches down to
        // about y = 0.647, so the horizon at 0.62 cuts it off.
        const double sun = std::hypot(x - 0.5, (y - 0.5) * 0.75);
        if (sun < 0.11) {
            return Rgb(1.0, 0.85, 0.45);
        }
        const double t = y / horizon;
        return Rgb(0.25 + 0.7 * t, 0.2 + 0.35 * t, 0.45 - 0.15 * t);
    }
    const double t = (y - horizon) / (1.0 - horizon);
    // The glint narrows to nothing towards the bottom and is broken into bands 1/60 of the height.
    const double glint = std::abs(x - 0.5) < 0.08 * (1.0 - t) && std::fmod(y * 60, 2.0) < 1.0;
    return glint ? Rgb(1.0, 0.75, 0.4) : Rgb(0.1, 0.15 + 0.1 * t, 0.3 + 0.2 * t);
}

uint32_t Road(double x, double y) {
    const double horizon = 0.4;
    if (y < horizon) {
        return Rgb(0.45 + 0.4 * y, 0.65 + 0.3 * y, 0.95);
    }
    const double t = (y - horizon) / (1.0 - horizon);
    // The squared term makes the bend: the centre moves from 0.75 at the horizon to 0.5 at the
    // bottom.
    const double centre = 0.5 + 0.25 * (1.0 - t) * (1.0 - t);
    const double half = 0.03 + 0.42 * t;
    if (std::abs(x - centre) < half) {
        // The root stretches the dashes towards the viewer: the first ends at t = 0.0013, the last
        // covers 0.86 to 0.93.
        const bool stripe = std::abs(x - centre) < 0.012 * (0.3 + t) &&
                            std::fmod(std::pow(t, 0.5) * 14.0, 1.0) < 0.5;
        return stripe ? Rgb(0.95, 0.9, 0.6) : Rgb(0.3, 0.3, 0.33);
    }
    return Rgb(0.25, 0.55 + 0.15 * t, 0.2);
}

uint32_t Finish(double x, double y) {
    if (y > 0.35 && y < 0.65) {
        // Sixteen columns by eight rows, as 0.3 * 26.67 is 8.
        const bool dark = (static_cast<int>(x * 16) + static_cast<int>((y - 0.35) * 26.67)) % 2;
        return dark ? Rgb(0.08, 0.08, 0.1) : Rgb(0.95, 0.95, 0.95);
    }
    return y < 0.35 ? Rgb(0.85, 0.2, 0.15) : Rgb(0.3, 0.3, 0.33);
}

}  // namespace

bool WriteDemoPhotos(const std::string& folder, std::string& failed) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Must keep the order and length of kDemoPhotoNames, whose size drives the loop.
    const std::function<uint32_t(double, double)> painters[] = {Sunset, Road, Finish};
    for (size_t i = 0; i < std::size(kDemoPhotoNames); ++i) {
        const std::vector<uint8_t> png =
            qz::platform::EncodePngBytes(Paint(painters[i]), kWidth, kHeight);
        const std::string path = (std::filesystem::path(folder) / kDemoPhotoNames[i]).string();
        if (png.empty() || !WriteFileBytes(path, png)) {
            failed = kDemoPhotoNames[i];
            return false;
        }
    }
    return true;
}
