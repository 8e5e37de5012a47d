#include "video/shader_var_name.h"

#include <vector>

namespace {

// Built on first use: declarations in static constructors of any source file may intern.
std::vector<qzShaderVarName>& Registry() {
    static std::vector<qzShaderVarName> registry;
    return registry;
}

}  // namespace

int32_t InternShaderVarName(const qzSharedString& name) {
    std::vector<qzShaderVarName>& registry = Registry();
    for (const qzShaderVarName& entry : registry) {
        if (entry.name.EqualsNoCase(name)) {
            return entry.id;
        }
    }
    // Entries are never removed, so the next id is the entry count.
    int32_t id = static_cast<int32_t>(registry.size());
    qzShaderVarName entry;
    entry.name = name;
    entry.id = id;
    registry.push_back(std::move(entry));
    return id;
}

int32_t GetShaderVarId(const qzSharedString& name) {
    if (name.IsEmpty()) {
        return kNoShaderVar;
    }
    return InternShaderVarName(name);
}

qzSharedString GetShaderVarName(int32_t id) {
    const std::vector<qzShaderVarName>& registry = Registry();
    if (id < 0 || static_cast<size_t>(id) >= registry.size()) {
        return qzSharedString();
    }
    return registry[static_cast<size_t>(id)].name.Clone();
}
