/*
 * Picks a decoder by the end of a path, from process-wide factories that are each built on first
 * call.
 */
#include "video/decoder_factory.h"

#include "foundation/console.h"

qzDecoder* qzDecoderFactory::FindDecoder(const qzSharedString& path) const {
    // The first match in list order wins, so of two decoders sharing an extension the earlier one
    // is returned.
    for (qzDecoder* decoder : decoders) {
        for (const qzSharedString& extension : decoder->extensions) {
            if (path.EndsWithNoCase(extension)) {
                return decoder;
            }
        }
    }
    ConsolePrintf(&g_Console, "%ls: %ls %ls cannot be decoded!", Name().CStr(), Kind().CStr(),
                  path.CStr());
    return nullptr;
}

qzDecoderFactory& TextureFactory() {
    static qzDecoderFactory factory(u"TextureFactory", u"Texture");
    return factory;
}

qzDecoderFactory& ShaderFactory() {
    static qzDecoderFactory factory(u"ShaderFactory", u"Shader");
    return factory;
}

qzDecoderFactory& SoundFactory() {
    static qzDecoderFactory factory(u"SoundFactory", u"Sound");
    return factory;
}
