// HLSL program sources of any content through the pre-pass that reads them before the
// compiler: no crash, hang or leak, and the nesting it reports for the text it hands on is
// never more than that text could hold. (The pre-pass is not idempotent: a second pass over its
// own output may remove more, so its nesting is measured on what the compiler gets, once.)
#include "platform/d3d/hlsl_prepass.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    const qz::platform::d3d::HlslPrepass prepared = qz::platform::d3d::PrepareHlsl(source);
    if (prepared.deepestNesting > prepared.text.size()) {
        std::abort();
    }
    return 0;
}
