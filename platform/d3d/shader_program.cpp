#include "platform/d3d/shader_program.h"

#include "platform/d3d/bound_objects.h"

#include <epoxy/gl.h>

#include <vector>

namespace qz::platform::d3d {

namespace {

std::string ShaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return log.data();
}

std::string ProgramLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    return log.data();
}

}  // namespace

uint32_t CompiledShaderPool::Take(ShaderStage stage, const std::string& glsl) {
    for (size_t i = entries_.size(); i-- > 0;) {
        if (entries_[i].stage == stage && entries_[i].glsl == glsl) {
            const uint32_t name = entries_[i].name;
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
            return name;
        }
    }
    return 0;
}

void CompiledShaderPool::Keep(ShaderStage stage, const std::string& glsl, uint32_t name) {
    if (entries_.size() >= kMaxShaders) {
        glDeleteShader(entries_.front().name);
        entries_.erase(entries_.begin());
    }
    entries_.push_back({stage, glsl, name});
}

void CompiledShaderPool::Clear() {
    for (const Entry& entry : entries_) {
        glDeleteShader(entry.name);
    }
    entries_.clear();
}

std::unique_ptr<Shader> Shader::Create(const TranslatedStage& stage, std::string& errors,
                                       const std::shared_ptr<CompiledShaderPool>& pool) {
    // Only texts that compiled are kept, so a kept object needs no second look.
    GLuint name = pool ? pool->Take(stage.stage, stage.glsl) : 0;
    if (!name) {
        name = glCreateShader(stage.stage == ShaderStage::kVertex ? GL_VERTEX_SHADER
                                                                  : GL_FRAGMENT_SHADER);
        if (!name) {
            errors = "no GL shader object";
            return nullptr;
        }
        const char* text = stage.glsl.c_str();
        glShaderSource(name, 1, &text, nullptr);
        glCompileShader(name);
        GLint ok = GL_FALSE;
        glGetShaderiv(name, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            errors = ShaderLog(name);
            glDeleteShader(name);
            return nullptr;
        }
    }
    std::unique_ptr<Shader> shader(new Shader);
    shader->stage_ = stage;
    shader->name_ = name;
    shader->pool_ = pool;
    return shader;
}

Shader::~Shader() {
    if (cache_) {
        cache_->Forget(this);
    }
    if (const std::shared_ptr<CompiledShaderPool> pool = pool_.lock()) {
        pool->Keep(stage_.stage, stage_.glsl, name_);
    } else {
        glDeleteShader(name_);
    }
}

ProgramCache::~ProgramCache() {
    for (const auto& [pair, program] : programs_) {
        if (program) {
            glDeleteProgram(program);
            CountBoundObjectDeletion();
        }
        const_cast<Shader*>(pair.first)->Attach(nullptr);
        const_cast<Shader*>(pair.second)->Attach(nullptr);
    }
}

uint32_t ProgramCache::Get(Shader* vertex, Shader* pixel, std::string* errors) {
    if (!vertex || !pixel || vertex->Stage() != ShaderStage::kVertex ||
        pixel->Stage() != ShaderStage::kPixel) {
        return 0;
    }
    const std::pair<const Shader*, const Shader*> key(vertex, pixel);
    const auto found = programs_.find(key);
    if (found != programs_.end()) {
        return found->second;
    }
    ++links_;
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex->Name());
    glAttachShader(program, pixel->Name());
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        if (errors) {
            *errors = ProgramLog(program);
        }
        glDeleteProgram(program);
        program = 0;
    } else {
        glDetachShader(program, vertex->Name());
        glDetachShader(program, pixel->Name());
    }
    programs_[key] = program;
    vertex->Attach(this);
    pixel->Attach(this);
    return program;
}

void ProgramCache::Forget(const Shader* shader) {
    for (auto it = programs_.begin(); it != programs_.end();) {
        if (it->first.first == shader || it->first.second == shader) {
            if (it->second) {
                glDeleteProgram(it->second);
            }
            // Also a pair that failed to link: a new shader at the same address must link.
            CountBoundObjectDeletion();
            it = programs_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace qz::platform::d3d
