/*
 * Picks a decoder by path ending and logs a console line when none matches.
 */
#include "foundation/decoder_factory.h"

#include "foundation/console.h"

qzDecoder* qzDecoderFactory::FindDecoder(const qzSharedString& path) const {
    // Decoders form the outer loop, so an earlier one wins even if a later one lists a longer
    // matching extension.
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
