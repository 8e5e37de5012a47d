// Resource factories that load files through decoders chosen by file extension.
//
// Three exist from before the program's first line: `g_TextureFactory` ("TextureFactory", kind
// "Texture"), `g_ShaderFactory` ("ShaderFactory", "Shader") and `g_SoundFactory`
// ("SoundFactory", "Sound"). The engine fills their search folders at start-up and subsystems
// append their decoders; `FindDecoder` picks the first, in the order appended, of which one
// extension ends the path (any case). Decoders take the video device through; this layer only
// passes the pointer on.
#pragma once

#include "foundation/resource_factory.h"

#include <vector>

class qzVideo;

class qzDecoder {
public:
    virtual ~qzDecoder() = default;
    // The loaded resource (for textures a texture handle) or null.
    virtual void* Decode(const qzSharedString& path, uint32_t key, qzVideo* video) = 0;

    std::vector<qzSharedString> extensions;  // with the dot, e.g. ".QZT"
};

class qzDecoderFactory : public qzResourceFactory {
public:
    qzDecoderFactory(const qzSharedString& name, const qzSharedString& kind)
        : qzResourceFactory(name, kind) {}

    // Null (and a console message) when no decoder takes the path.
    qzDecoder* FindDecoder(const qzSharedString& path) const;

    // Not owned: decoders live as long as the process.
    std::vector<qzDecoder*> decoders;
};

extern qzDecoderFactory g_TextureFactory;
extern qzDecoderFactory g_ShaderFactory;
extern qzDecoderFactory g_SoundFactory;
