/*
 * Keeps one process-wide list of defines in which no name appears twice, ignoring case.
 */
#include "video/shader_define.h"

namespace {

std::vector<qzShaderDefine>& Defines() {
    static std::vector<qzShaderDefine> defines;
    return defines;
}

}  // namespace

void SetShaderDefine(const qzSharedString& name, const qzSharedString& value) {
    std::vector<qzShaderDefine>& defines = Defines();
    for (auto it = defines.begin(); it != defines.end(); ++it) {
        if (it->name.EqualsNoCase(name)) {
            defines.erase(it);
            // Erasing invalidates the iterator, so the loop must stop here; one removal is enough
            // because names never repeat.
            break;
        }
    }
    qzShaderDefine define;
    define.name = name;
    define.value = value;
    defines.push_back(std::move(define));
}

const std::vector<qzShaderDefine>& ShaderDefines() {
    return Defines();
}
