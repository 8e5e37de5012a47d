// The car's licence plate: the set-up's plate text drawn on a render target, read back into a
// texture of its own that the car's materials show as "LicensePlateTex".
#include "app/engine.h"
#include "foundation/console.h"
#include "vehicles/car/car.h"
#include "vehicles/types/car_type.h"
#include "video/font.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"
#include "video/video.h"

#include <vector>

namespace {

// Draws the plate text into a temporary 256 x 64 target, reads the pixels back to memory and loads
// them into a lasting texture bound to the car's materials. RenderPlate does it all in one call:
// borrow the buffers, draw, read back, release, then create and bind. The buffers go back before
// the result of the read is tested, so a failed read returns them as well.
constexpr int32_t kPlateWidth = 256;
constexpr int32_t kPlateHeight = 64;

}  // namespace

void qzCar::RenderPlate() {
    qzVideo* video = VehicleVideoDevice();
    if (video == nullptr) {
        return;
    }
    qzTextureDesc desc;
    desc.format = kTextureA8R8G8B8;
    desc.usedWidth = desc.width = kPlateWidth;
    desc.usedHeight = desc.height = kPlateHeight;
    desc.mipLevels = 1;
    desc.renderTarget = 1;
    qzTexture* target = video->AcquireTempRenderTarget(desc, 0, 0);
    qzTexture* depth =
        video->AcquireTempDepthStencil({kPlateWidth, kPlateHeight}, kTextureD24S8, true, 0, 0);
    // One 32-bit value for each of the 16384 pixels; the byte count given to the read-back, 65536,
    // is taken from this size.
    std::vector<uint32_t> pixels(static_cast<size_t>(kPlateWidth * kPlateHeight), 0u);
    bool read = false;
    if (target != nullptr) {
        int32_t length = 0;  // at most the record's 16 characters, whether it ends or not
        while (length < qzCarSetup::kPlateChars && setup.plateText[length] != 0) {
            ++length;
        }
        const qzSharedString text = qzSharedString::FromWide(setup.plateText, length);
        video->BeginScene();
        video->PushRenderTarget(target, 0);
        video->PushDepthStencil(depth, 0);
        video->Clear(kClearColour | kClearDepth, {0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0);
        qzFont* font = FindFont(u"LicensePlateFont");
        // With no font, no sprite renderer or an empty text, the cleared target is still read
        // back, so the car gets a plate without writing.
        if (font != nullptr && g_Engine.spriteRenderer != nullptr && !text.View().empty()) {
            // The width is needed for centring: a text 100 wide starts at 128 - 50 = 78, and a
            // font of size 40 puts it 12 down.
            const float width = font->MeasureText(text, 1.0e9f);
            // Centred across, and down by the font's size.
            const qzPoint2 at{kPlateWidth * 0.5f - width * 0.5f,
                              (kPlateHeight - static_cast<float>(font->size)) * 0.5f};
            g_Engine.spriteRenderer->DrawText(text, font, at, {1.0f, 1.0f, 1.0f, 1.0f}, nullptr);
        }
        video->PopRenderTarget();
        video->PopDepthStencil();
        video->EndScene();
        read = video->ReadRenderTarget(target, pixels.data(),
                                       static_cast<uint32_t>(pixels.size() * sizeof(uint32_t)));
    }
    if (target != nullptr) {
        video->ReleaseTempBuffer(target);
    }
    if (depth != nullptr) {
        video->ReleaseTempBuffer(depth);
    }
    // The flag stays false both when no target was given and when the read-back failed, so one
    // message covers both and the plate texture is left untouched.
    if (!read) {
        ConsolePrintf(&g_Console, "^1The licence plate of a car could not be drawn");
        return;
    }
    // Size and format are copied so that the pixels fit as they are; only the render-target flag
    // is dropped, since this texture is filled from memory.
    qzTextureDesc plateDesc = desc;
    plateDesc.renderTarget = 0;
    plateTexture_ = video->CreateTexture(plateDesc, 0);
    if (plateTexture_ == nullptr) {
        return;
    }
    // The rows lie in the vector without gaps, so the pitch is 256 x 4 = 1024 bytes.
    plateTexture_->LoadFromMemory({0, 0, kPlateWidth, kPlateHeight}, 0,
                                  {pixels.data(), kPlateWidth * 4}, kTextureA8R8G8B8);
    const int32_t slot = materials_.Declare(u"LicensePlateTex", kShaderVarObject, false, false);
    materials_.SetPointer(slot, plateTexture_);
}
