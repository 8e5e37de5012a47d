// The pictures of the demo menus, drawn by code: the pointer, the colours of panel and button
// frames, the slider's track and bar, a round back button with its lit form and pointer mask,
// and the minimap's marks (the racers' dot "MapMarker.QZT", the checkpoint's chequered flag
// "Checkpoint.QZT", the picture checkpoints show on the map by default), and the single race's
// track pictures "MenuTrack0.QZT" to "MenuTrack4.QZT" (a road loop on grass, the ghost track's
// at night).
//
//     std::string failed;
//     WriteDemoMenuImages("data/Menu/Images", failed);   // false: `failed` names the file
//
// Pointer and slider pictures are engine texture files (.QZT, the names the menus look for by
// default), the others PNG; the mask is an uncompressed 8-bit grey TGA, bottom row first, as
// the menu masks are read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture of A8R8G8B8 words, top row first.
struct qzDemoImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
};

// Track picture `index` (0 to 4) of the single race, 128 x 80.
qzDemoImage DemoTrackImage(int index);
// The back button: an opaque disc with a chevron, transparent around it; `lit` is the hover form.
qzDemoImage DemoBackImage(uint32_t size, bool lit);
// The grey TGA bytes of a picture's alpha: 255 where it is opaque, 0 elsewhere.
std::vector<uint8_t> MaskTgaFromAlpha(const qzDemoImage& image);
// A 32-bit texture file of one level.
std::vector<uint8_t> TextureFileFromImage(const qzDemoImage& image);

bool WriteDemoMenuImages(const std::string& folder, std::string& failed);
