#include "tools/demo_environment.h"

#include "tools/demo_menu_images.h"
#include "tools/sound_writers.h"
#include "world/environment/sky.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

uint32_t Pack(float r, float g, float b, float a) {
    auto byte = [](float v) {
        return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    return (byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

float Mix(float a, float b, float t) {
    return a + (b - a) * t;
}

// The sky round the horizon: v = 0 straight up, 0.5 the horizon, 1 straight down.
qzDemoImage SkyPanorama(uint32_t width, uint32_t height) {
    qzDemoImage image{width, height, {}};
    image.pixels.resize(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height);
        const float up = std::clamp(1.0f - 2.0f * v, 0.0f, 1.0f);
        float r = Mix(0.75f, 0.30f, up);
        float g = Mix(0.85f, 0.50f, up);
        float b = Mix(0.95f, 0.85f, up);
        if (v > 0.5f) {
            const float below = std::clamp((v - 0.5f) * 6.0f, 0.0f, 1.0f);
            r = Mix(r, 0.55f, below);
            g = Mix(g, 0.62f, below);
            b = Mix(b, 0.58f, below);
        }
        for (uint32_t x = 0; x < width; ++x) {
            image.pixels[static_cast<size_t>(y) * width + x] = Pack(r, g, b, 1.0f);
        }
    }
    return image;
}

qzDemoImage RainStreak() {
    const uint32_t width = 8;
    const uint32_t height = 32;
    qzDemoImage image{width, height, {}};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const float across = std::fabs((static_cast<float>(x) + 0.5f) / width - 0.5f) * 2.0f;
            image.pixels.push_back(Pack(1.0f, 1.0f, 1.0f, 1.0f - across * across));
        }
    }
    return image;
}

}  // namespace

bool WriteDemoSkySet(const std::string& dataFolder, std::string& failed) {
    const std::filesystem::path data(dataFolder);
    const std::filesystem::path sky = data / "Skies" / "Demo";
    std::error_code error;
    std::filesystem::create_directories(sky, error);
    std::filesystem::create_directories(data / "Textures", error);
    const std::vector<uint8_t> panorama = TextureFileFromImage(SkyPanorama(64, 32));
    // Towards the sun of the track's light, which shines down from the south-west.
    const qzVector3 sun = Vector3Normalized({-0.45f, 0.8f, -0.4f});
    const struct {
        std::filesystem::path path;
        std::vector<uint8_t> bytes;
    } files[] = {{sky / "Reflection.QZT", panorama},
                 {sky / "WaterReflection.QZT", panorama},
                 {sky / "Flare.ZRW", EncodeFlareFile(sun)},
                 {data / "Textures" / "Rain.QZT", TextureFileFromImage(RainStreak())}};
    for (const auto& file : files) {
        if (!WriteFileBytes(file.path.string(), file.bytes)) {
            failed = file.path.string();
            return false;
        }
    }
    return true;
}
