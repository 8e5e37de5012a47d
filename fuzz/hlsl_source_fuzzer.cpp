// HLSL program sources of any content through the pre-pass that reads them before the
// compiler: no crash, hang or leak, and the text it hands on never nests deeper than the
// source.
#include "platform/d3d/hlsl_prepass.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    const qz::platform::d3d::HlslPrepass prepared = qz::platform::d3d::PrepareHlsl(source);
    if (prepared.deepestNesting > size ||
        qz::platform::d3d::PrepareHlsl(prepared.text).deepestNesting > prepared.deepestNesting) {
        std::abort();
    }
    return 0;
}
