// The effect file reader on arbitrary bytes: no crash, hang or leak, whatever the XML holds.
#include "foundation/property_list.h"
#include "video/shader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qzShader effect(nullptr, u"", qzPropertyList());
    ParseShaderText(&effect, reinterpret_cast<const char*>(data), size);
    for (size_t s = 0; s < effect.styles.size(); ++s) {
        for (size_t t = 0; t < effect.styles[s].techniques.size(); ++t) {
            effect.GetPassMask(static_cast<int32_t>(s), static_cast<int32_t>(t));
            effect.GetFragmentCount(static_cast<int32_t>(s), static_cast<int32_t>(t), 0);
        }
    }
    effect.Reload();
    return 0;
}
