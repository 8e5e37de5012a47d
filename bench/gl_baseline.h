// What the benchmarks' plain-GL baselines share: a headless context of the layer's with a
// colour and depth-stencil target of its own bound, and programs linked from GLSL text. The
// baselines issue their draws with GL alone; only the context comes from the layer.
#pragma once

#include "platform/d3d/hlsl_translator.h"
#include "platform/d3d/program_state.h"
#include "platform/d3d/shader_program.h"
#include "platform/window/gl_context.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qz_bench {

// A current headless context drawing into a `size` x `size` (or `width` x `height`) target of
// its own, bound as the framebuffer; empty when no context can be made, the reason then given
// to the benchmark as its error.
class GlTarget {
public:
    GlTarget(benchmark::State& state, int size) : GlTarget(state, size, size) {}
    GlTarget(benchmark::State& state, int width, int height) {
        std::string reason;
        context_ = qz::platform::d3d::CreateHeadlessContext(&reason);
        if (!context_ || !context_->MakeCurrent()) {
            context_.reset();
            state.SkipWithError(reason.c_str());
            return;
        }
        glCreateFramebuffers(1, &framebuffer_);
        glCreateRenderbuffers(2, renderbuffers_);
        glNamedRenderbufferStorage(renderbuffers_[0], GL_RGBA8, width, height);
        glNamedRenderbufferStorage(renderbuffers_[1], GL_DEPTH24_STENCIL8, width, height);
        glNamedFramebufferRenderbuffer(framebuffer_, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                       renderbuffers_[0]);
        glNamedFramebufferRenderbuffer(framebuffer_, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                       renderbuffers_[1]);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glViewport(0, 0, width, height);
    }
    ~GlTarget() {
        if (!context_) {
            return;
        }
        glBindVertexArray(0);
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteRenderbuffers(2, renderbuffers_);
    }
    GlTarget(const GlTarget&) = delete;
    GlTarget& operator=(const GlTarget&) = delete;

    explicit operator bool() const { return context_ != nullptr; }
    GLuint Framebuffer() const { return framebuffer_; }

private:
    std::unique_ptr<qz::platform::d3d::GlContext> context_;
    GLuint framebuffer_ = 0;
    GLuint renderbuffers_[2] = {};
};

// The program of a vertex and a fragment stage.
inline GLuint LinkProgram(const char* vertexSource, const char* fragmentSource) {
    const GLuint vertex = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(vertex, 1, &vertexSource, nullptr);
    glCompileShader(vertex);
    const GLuint fragment = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(fragment, 1, &fragmentSource, nullptr);
    glCompileShader(fragment);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program;
}

// A vertex and a pixel program of the demo's data translated as the video device translates
// them, linked with GL alone. `Register` gives the first constant register of a global (the
// float registers are the uniform buffers at bindings 0 and 1).
struct TranslatedProgram {
    GLuint program = 0;
    std::vector<qz::platform::d3d::ShaderConstant> vertexConstants;
    std::vector<qz::platform::d3d::ShaderConstant> pixelConstants;
    std::string errors;

    int Register(const char* name, bool pixel = false) const {
        for (const auto& constant : pixel ? pixelConstants : vertexConstants) {
            if (constant.name == name) {
                return static_cast<int>(constant.registerIndex);
            }
        }
        return -1;
    }
};

inline bool TranslateFile(const std::string& path, qz::platform::d3d::ShaderStage stage,
                          const std::vector<qz::platform::d3d::ShaderMacro>& macros,
                          qz::platform::d3d::TranslatedStage& out, std::string& errors) {
    std::ifstream file(path);
    if (!file) {
        errors = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    qz::platform::d3d::TranslateRequest request;
    request.stage = stage;
    request.source = text.str();
    request.sourceName = path;
    request.macros = macros;
    request.target = stage == qz::platform::d3d::ShaderStage::kVertex ? "vs_2_0" : "ps_2_0";
    // Included names ("World\\TerrainVertex.vsh") are found below the data's shader folder.
    const size_t shaders = path.rfind("/Shaders/");
    const std::string root = shaders == std::string::npos ? "" : path.substr(0, shaders + 9);
    request.include = [root](const std::string& name, std::string& included) {
        std::string relative = name;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        std::ifstream file(root + relative);
        if (root.empty() || !file) {
            return false;
        }
        std::stringstream bytes;
        bytes << file.rdbuf();
        included = bytes.str();
        return true;
    };
    return qz::platform::d3d::TranslateHlsl(request, out, errors);
}

// Empty program, with the reason in `errors`, when a stage cannot be translated. Without
// `clipDistances` the vertex side writes no user clip distance, as the device links a pair
// drawn with every clip plane off.
inline TranslatedProgram LinkTranslated(
    const std::string& vertexPath, const std::string& pixelPath,
    const std::vector<qz::platform::d3d::ShaderMacro>& macros = {}, bool clipDistances = true) {
    TranslatedProgram result;
    qz::platform::d3d::TranslatedStage vertex;
    qz::platform::d3d::TranslatedStage pixel;
    if (!TranslateFile(vertexPath, qz::platform::d3d::ShaderStage::kVertex, macros, vertex,
                       result.errors) ||
        !TranslateFile(pixelPath, qz::platform::d3d::ShaderStage::kPixel, macros, pixel,
                       result.errors)) {
        return result;
    }
    // Linked as the device links a pair: the vertex side without the outputs the pixel side
    // never reads.
    std::string vertexText = qz::platform::d3d::VertexTextForPixel(vertex.glsl, pixel.glsl);
    if (!clipDistances) {
        vertexText = qz::platform::d3d::VertexTextWithoutClipDistances(vertexText);
    }
    result.program = LinkProgram(vertexText.c_str(), pixel.glsl.c_str());
    result.vertexConstants = vertex.constants;
    result.pixelConstants = pixel.constants;
    return result;
}

// The block every translated program reads (alpha test off, no clip planes, no packed inputs),
// bound at its binding.
inline GLuint ProgramStateBuffer() {
    GLuint buffer = 0;
    glCreateBuffers(1, &buffer);
    const std::vector<float> zeros((2 + qz::platform::d3d::kUserClipPlanes) * 4, 0.0f);
    glNamedBufferData(buffer, static_cast<GLsizeiptr>(zeros.size() * sizeof(float)), zeros.data(),
                      GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, qz::platform::d3d::kProgramStateBinding, buffer);
    return buffer;
}

// The fragment stage of both baselines: the vertex colour as it is.
inline const char* const kColourFragment = R"(#version 450 core
in vec4 vertexColour;
layout(location = 0) out vec4 pixel;
void main() {
    pixel = vertexColour;
}
)";

// A vertex array of position (three floats, location 0) and colour (four bytes in the layer's
// BGRA order, location 4) records, read from binding 0.
inline GLuint PositionColourArray() {
    GLuint vertexArray = 0;
    glCreateVertexArrays(1, &vertexArray);
    glEnableVertexArrayAttrib(vertexArray, 0);
    glVertexArrayAttribFormat(vertexArray, 0, 3, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vertexArray, 0, 0);
    glEnableVertexArrayAttrib(vertexArray, 4);
    glVertexArrayAttribFormat(vertexArray, 4, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 12);
    glVertexArrayAttribBinding(vertexArray, 4, 0);
    return vertexArray;
}

}  // namespace qz_bench
