// The decoders that turn texture files into textures for the device's texture cache.
//
// `qzTextureDecoderQZT` reads the engine's own texture file (video/formats/texture_file.h),
// `qzTextureDecoderImage` the common image files (PNG, TGA, BMP, JPG, GIF and DDS), and
// `qzTextureDecoderMissing` makes the fallback texture "MISSING", a 64 x 64 checkerboard of
// transparent black and opaque white, for names the cache cannot find.
// `RegisterTextureDecoders` appends the first two to the "TextureFactory" once per process.
// Each decoder files the first texture it makes under the key it is given and names the
// texture after the path.
#pragma once

#include "foundation/decoder_factory.h"

class qzTexture;

class qzTextureDecoderQZT : public qzDecoder {
public:
    qzTextureDecoderQZT();
    void* Decode(const qzSharedString& path, uint32_t key, qzVideo* video) override;
};

class qzTextureDecoderImage : public qzDecoder {
public:
    qzTextureDecoderImage();
    void* Decode(const qzSharedString& path, uint32_t key, qzVideo* video) override;
};

class qzTextureDecoderMissing : public qzDecoder {
public:
    qzTextureDecoderMissing();
    void* Decode(const qzSharedString& path, uint32_t key, qzVideo* video) override;
};

void RegisterTextureDecoders();
