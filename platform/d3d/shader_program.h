// The layer's vertex and pixel shaders: translated programs (platform/d3d/hlsl_translator.h)
// compiled into GL shader objects, and the linked GL programs of the pairs that draw.
//
// A `Shader` is made from a translation with the device's context current and keeps the
// translation's constant table. The pipeline links a vertex and a pixel shader into one GL
// program the first time the pair draws and keeps it in a `ProgramCache` keyed by the pair; a
// shader that goes away takes its programs with it.
#pragma once

#include "platform/d3d/hlsl_translator.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace qz::platform::d3d {

class ProgramCache;

class Shader {
public:
    // Null with GL's compile log in `errors` when the driver refuses the text.
    static std::unique_ptr<Shader> Create(const TranslatedStage& stage, std::string& errors);
    ~Shader();
    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    ShaderStage Stage() const { return stage_.stage; }
    const TranslatedStage& Translation() const { return stage_; }
    uint32_t Name() const { return name_; }
    // Programs linked from this shader; they leave the cache with it.
    void Attach(ProgramCache* cache) { cache_ = cache; }

private:
    Shader() = default;
    TranslatedStage stage_;
    uint32_t name_ = 0;
    ProgramCache* cache_ = nullptr;
};

class ProgramCache {
public:
    ProgramCache() = default;
    ~ProgramCache();
    ProgramCache(const ProgramCache&) = delete;
    ProgramCache& operator=(const ProgramCache&) = delete;

    // The linked program of the pair, linking it on first use; 0 (with GL's log) when the pair
    // does not link. A failed pair is remembered and not linked again.
    uint32_t Get(Shader* vertex, Shader* pixel, std::string* errors = nullptr);
    // Deletes every program made with the shader.
    void Forget(const Shader* shader);
    size_t Size() const { return programs_.size(); }
    uint32_t Links() const { return links_; }

private:
    std::map<std::pair<const Shader*, const Shader*>, uint32_t> programs_;
    uint32_t links_ = 0;
};

}  // namespace qz::platform::d3d
