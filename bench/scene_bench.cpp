// The drawn world: the client world's frame through the forward renderer, and the culling and
// queueing of a large level.
//
// Frame: the demo track seen from its start marker at 800 x 600 on the headless device, one
// whole frame (visibility pass, the forward renderer's ten passes into its scene texture, the
// copy to the back buffer, waiting for the frame), against GL alone doing the same: the same
// vertex and index data, the demo's programs translated as the device translates them, the
// placements written into an instance ring, the same instanced draws in the same order and the
// same states, the scene texture copied by a sprite quad; and the landscape's ground grid and
// water sheet with the landscape's programs, as often and on the same targets as the engine
// drew them (its default style draws them once more onto the back buffer after the copy), with
// the device's stand-in for a missing map (the benchmark's folder holds no terrain maps) at
// every sampler. The draw list of the baseline is the one the engine's first frame drew.
//
// Culling: the benchmark city (2,000 placed objects) from three fixed cameras, the CPU time of
// one view's visibility pass and queueing (every candidate asked, visible parts put into the
// material buckets), reported per frame and per visible object; the draw calls of one frame of
// each camera with instancing and without are counters of the draw benchmark.
#include "app/engine.h"
#include "app/window.h"
#include "bench/gl_baseline.h"
#include "bench/loaded_level.h"
#include "bench/ratio.h"
#include "foundation/decoder_factory.h"
#include "foundation/directory_fs.h"
#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "model/physics/physics_library.h"
#include "platform/d3d/block_compression.h"
#include "platform/d3d/direct3d.h"
#include "render/pipeline/material_table.h"
#include "render/variants/simple_lighting.h"
#include "scene/game_context.h"
#include "scene/level.h"
#include "tools/demo_worlds.h"
#include "video/camera.h"
#include "video/d3d9/d3d9_video.h"
#include "video/sprite_renderer.h"
#include "world/environment/terrain.h"
#include "world/load/client_world.h"
#include "world/load/world_render.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using qz_bench::Aim;
using qz_bench::LoadedLevel;

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// What the engine's frame drew, for the baseline to draw the same: every queued part in the
// order the world renderer takes them (bucket by bucket, part by part), each with the range of
// its placements in the instance data, and the placements' world matrices in that order.
struct Part {
    uint32_t mesh;
    uint32_t firstIndex;
    uint32_t indexCount;
    uint32_t firstVertex;
    uint32_t instance;  // first placement
    uint32_t count;     // placements
};
std::vector<Part> g_parts;
std::vector<float> g_placements;  // 16 floats a placement
float g_viewProjection[16];
float g_fogColour[4];
// How often a frame draws the parts: once for the forward renderer's scene texture, once more
// for each pass of the view whose default style draws them straight to the back buffer.
int g_worldPasses = 1;
// The landscape as the engine's frame drew it: its "TerrainScale", the "World" of the ground and
// of the water, and how many draws of each a frame made (the first into the scene texture, the
// rest onto the back buffer after the copy).
struct Landscape {
    float scale[3] = {};
    float groundWorld[16] = {};
    float waterWorld[16] = {};
    int groundDraws = 0;
    int waterDraws = 0;
};
Landscape g_landscape;

bool Available(benchmark::State& state) {
    std::string reason;
    if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
        state.SkipWithError(reason.c_str());
        return false;
    }
    return true;
}

void RecordDrawList(LoadedLevel& level, const qzCamera& camera) {
    g_parts.clear();
    g_placements.clear();
    uint32_t instance = 0;
    for (const qzMaterialBucket& bucket : level.world->RenderQueue().materialTable.buckets) {
        for (const auto& [key, items] : bucket.parts) {
            const auto* part = static_cast<const qzMeshGroupPart*>(key);
            g_parts.push_back({part->renderMesh, part->firstIndex, part->indexCount,
                               part->firstVertex, instance, static_cast<uint32_t>(items.size())});
            for (const qzMaterialItem& item : items) {
                g_placements.insert(g_placements.end(), item.object->worldMatrix.m,
                                    item.object->worldMatrix.m + 16);
            }
            instance += static_cast<uint32_t>(items.size());
        }
    }
    const qzMatrix viewProjection = MatrixMultiply(camera.view, camera.projection);
    std::memcpy(g_viewProjection, viewProjection.m, sizeof(g_viewProjection));
    std::memcpy(g_fogColour, level.world->Lighting()->fogColour, sizeof(g_fogColour));
}

void RecordLandscape(LoadedLevel& level, qzCamera& camera) {
    g_landscape = {};
    const auto* terrain = static_cast<const qzFastTerrain*>(
        level.level.entityManager != nullptr
            ? level.level.entityManager->FindEntityOfType(qzFastTerrain::kTypeId)
            : nullptr);
    if (terrain == nullptr) {
        return;
    }
    const int ground = terrain->GroundDraws();
    const int water = terrain->WaterDraws();
    level.Frame(camera);
    g_landscape.groundDraws = terrain->GroundDraws() - ground;
    g_landscape.waterDraws = terrain->WaterDraws() - water;
    const qzVector3& scale = terrain->Scale();
    g_landscape.scale[0] = scale.x;
    g_landscape.scale[1] = scale.y;
    g_landscape.scale[2] = scale.z;
    std::memcpy(g_landscape.groundWorld, terrain->GroundWorld().m, sizeof(g_landscape.groundWorld));
    std::memcpy(g_landscape.waterWorld, terrain->WaterWorld().m, sizeof(g_landscape.waterWorld));
}

void BM_ForwardFrame(benchmark::State& state) {
    if (!Available(state)) {
        return;
    }
    LoadedLevel level("Demo.QZW", kWidth, kHeight);
    qzCamera camera;
    qz_bench::StartCamera(*level.world, camera,
                          static_cast<float>(kWidth) / static_cast<float>(kHeight));
    qzWorldRender* render = level.world->WorldRender();
    render->drawCalls = 0;
    level.Frame(camera);
    RecordDrawList(level, camera);
    g_worldPasses = g_parts.empty() ? 1 : static_cast<int>(render->drawCalls / g_parts.size());
    RecordLandscape(level, camera);
    render->drawCalls = 0;
    for (auto _ : state) {
        level.Frame(camera);
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["world_draws"] = benchmark::Counter(render->drawCalls / frames);
}
BENCHMARK(BM_ForwardFrame)->Unit(benchmark::kMillisecond);

// The same frame with GL alone: the demo's track and sprite programs translated as the device
// translates them (and linked as it links them while every clip plane is off), the world's vertex
// and index data in buffers of the same kinds, the placements written into a ring of instance data
// through a mapped range each frame, one instanced draw a part, the scene texture copied to the
// target by a sprite quad written each frame, in the device's states (top-left origin, depth 0..1,
// clockwise front faces, no culling, depth test less or equal).
void BM_GlFrame(benchmark::State& state) {
    if (g_parts.empty()) {
        state.SkipWithError("the engine's frame has not run");
        return;
    }
    const TestWorld world = DemoTrackWorld();
    qz_bench::GlTarget target(state, kWidth, kHeight);
    if (!target) {
        return;
    }
    const std::string shaders = std::string(QZ_DATA_DIR) + "/Shaders/";
    const qz_bench::TranslatedProgram track = qz_bench::LinkTranslated(
        shaders + "World/Track.vsh", shaders + "World/Track.psh", {{"INSTANCED", "1"}}, false);
    const qz_bench::TranslatedProgram sprite = qz_bench::LinkTranslated(
        shaders + "Sprite/qzSprite.vsh", shaders + "Sprite/qzSprite.psh", {}, false);
    const qz_bench::TranslatedProgram ground = qz_bench::LinkTranslated(
        shaders + "qzFastTerrain.vsh", shaders + "qzFastTerrain.psh", {}, false);
    const qz_bench::TranslatedProgram water = qz_bench::LinkTranslated(
        shaders + "qzFastTerrain_Water.vsh", shaders + "qzFastTerrain_Water.psh", {}, false);
    if (!track.program || !sprite.program || !ground.program || !water.program) {
        state.SkipWithError((track.errors + sprite.errors + ground.errors + water.errors).c_str());
        return;
    }
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glFrontFace(GL_CW);
    const GLuint programState = qz_bench::ProgramStateBuffer();
    // The float registers of both stages, as the device keeps them.
    GLuint constants[2] = {};
    glCreateBuffers(2, constants);
    glNamedBufferData(constants[0], 256 * 16, nullptr, GL_DYNAMIC_DRAW);
    glNamedBufferData(constants[1], 224 * 16, nullptr, GL_DYNAMIC_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, constants[0]);
    glBindBufferBase(GL_UNIFORM_BUFFER, 1, constants[1]);

    // The placements' ring: 65,536 world matrices.
    constexpr GLsizeiptr kRingEntries = 65536;
    GLuint ring = 0;
    glCreateBuffers(1, &ring);
    glNamedBufferData(ring, kRingEntries * 64, nullptr, GL_DYNAMIC_DRAW);
    // One vertex array, vertex buffer and index buffer per render mesh, the placements' four
    // rows at the instance inputs.
    struct Mesh {
        GLuint vertexArray = 0;
        GLuint buffers[2] = {};
        GLenum indexType = GL_UNSIGNED_SHORT;
    };
    std::vector<Mesh> meshes(world.meshes.size());
    for (size_t i = 0; i < world.meshes.size(); ++i) {
        const qzWorldRenderMesh& source = world.meshes[i];
        Mesh& mesh = meshes[i];
        glCreateBuffers(2, mesh.buffers);
        const std::vector<uint8_t>& vertices = source.streams[0].bytes;
        glNamedBufferData(mesh.buffers[0], static_cast<GLsizeiptr>(vertices.size()),
                          vertices.data(), GL_STATIC_DRAW);
        if (source.vertexCount <= 0x10000) {
            std::vector<uint16_t> indices(source.indices.begin(), source.indices.end());
            glNamedBufferData(mesh.buffers[1], static_cast<GLsizeiptr>(indices.size() * 2),
                              indices.data(), GL_STATIC_DRAW);
        } else {
            mesh.indexType = GL_UNSIGNED_INT;
            glNamedBufferData(mesh.buffers[1], static_cast<GLsizeiptr>(source.indices.size() * 4),
                              source.indices.data(), GL_STATIC_DRAW);
        }
        glCreateVertexArrays(1, &mesh.vertexArray);
        const GLuint vertexArray = mesh.vertexArray;
        glVertexArrayVertexBuffer(vertexArray, 0, mesh.buffers[0], 0,
                                  static_cast<GLsizei>(source.streams[0].stride));
        glVertexArrayElementBuffer(vertexArray, mesh.buffers[1]);
        const GLuint position = 0;
        const GLuint normal = 3;
        const GLuint colour = 4;
        for (GLuint a : {position, normal, colour}) {
            glEnableVertexArrayAttrib(vertexArray, a);
            glVertexArrayAttribBinding(vertexArray, a, 0);
        }
        glVertexArrayAttribFormat(vertexArray, position, 3, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribFormat(vertexArray, normal, 3, GL_FLOAT, GL_FALSE, 12);
        glVertexArrayAttribFormat(vertexArray, colour, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 24);
        for (GLuint row = 0; row < 4; ++row) {
            const GLuint location = 9 + row;  // texture coordinates 1 to 4
            glEnableVertexArrayAttrib(vertexArray, location);
            glVertexArrayAttribBinding(vertexArray, location, 1);
            glVertexArrayAttribFormat(vertexArray, location, 4, GL_FLOAT, GL_FALSE, 16 * row);
        }
        glVertexArrayBindingDivisor(vertexArray, 1, 1);
    }

    // The landscape: the ground grid and the water sheet, positions only (location 0), and the
    // device's stand-in for a missing map, a 64 x 64 chequer of transparent black and opaque
    // white, at every sampler.
    const std::vector<qzVector3> gridVertices = TerrainGridVertices();
    const std::vector<uint16_t> gridIndices = TerrainGridIndices();
    const float waterCorners[12] = {-100000.0f, 0.0f, -100000.0f, -100000.0f, 0.0f, 100000.0f,
                                    100000.0f,  0.0f, -100000.0f, 100000.0f,  0.0f, 100000.0f};
    GLuint landscapeBuffers[3] = {};
    glCreateBuffers(3, landscapeBuffers);
    glNamedBufferData(landscapeBuffers[0],
                      static_cast<GLsizeiptr>(gridVertices.size() * sizeof(qzVector3)),
                      gridVertices.data(), GL_STATIC_DRAW);
    glNamedBufferData(landscapeBuffers[1], static_cast<GLsizeiptr>(gridIndices.size() * 2),
                      gridIndices.data(), GL_STATIC_DRAW);
    glNamedBufferData(landscapeBuffers[2], sizeof(waterCorners), waterCorners, GL_STATIC_DRAW);
    GLuint landscapeArrays[2] = {};
    glCreateVertexArrays(2, landscapeArrays);
    for (int i = 0; i < 2; ++i) {
        glEnableVertexArrayAttrib(landscapeArrays[i], 0);
        glVertexArrayAttribFormat(landscapeArrays[i], 0, 3, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(landscapeArrays[i], 0, 0);
        glVertexArrayVertexBuffer(landscapeArrays[i], 0, landscapeBuffers[i == 0 ? 0 : 2], 0, 12);
    }
    glVertexArrayElementBuffer(landscapeArrays[0], landscapeBuffers[1]);
    std::vector<uint32_t> chequer(64 * 64);
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            chequer[y * 64 + x] = (x + y) % 2 ? 0xFFFFFFFFu : 0x00000000u;
        }
    }
    // Kept as the device keeps it, in one-bit-alpha blocks.
    const qz::platform::d3d::Format blockFormat = qz::platform::d3d::kFormatDXT1;
    std::vector<uint8_t> blocks(qz::platform::d3d::BlockLevelBytes(blockFormat, 64, 64));
    qz::platform::d3d::EncodeBlocks(blockFormat, chequer.data(), 64, 64, blocks.data(),
                                    qz::platform::d3d::BlockRowPitch(blockFormat, 64));
    GLuint missingMap = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &missingMap);
    glTextureStorage2D(missingMap, 1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 64, 64);
    glCompressedTextureSubImage2D(missingMap, 0, 0, 0, 64, 64, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT,
                                  static_cast<GLsizei>(blocks.size()), blocks.data());
    const int groundWorldRegister = ground.Register("World");
    const int groundScaleRegister = ground.Register("TerrainScale");
    const int groundViewProjRegister = ground.Register("ViewProj");
    const int waterWorldRegister = water.Register("World");
    const int waterViewProjRegister = water.Register("ViewProj");
    auto setConstant = [&](int reg, const float* values, GLsizeiptr bytes) {
        if (reg >= 0) {
            glNamedBufferSubData(constants[0], reg * 16, bytes, values);
        }
    };
    auto drawLandscape = [&](int groundDraws, int waterDraws) {
        if (groundDraws <= 0 && waterDraws <= 0) {
            return;
        }
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        for (GLuint unit = 0; unit < qz::platform::d3d::kSamplerCount; ++unit) {
            glBindTextureUnit(unit, missingMap);
        }
        for (int i = 0; i < groundDraws; ++i) {
            glUseProgram(ground.program);
            setConstant(groundWorldRegister, g_landscape.groundWorld, 64);
            setConstant(groundScaleRegister, g_landscape.scale, 12);
            setConstant(groundViewProjRegister, g_viewProjection, 64);
            glBindVertexArray(landscapeArrays[0]);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(gridIndices.size()),
                           GL_UNSIGNED_SHORT, nullptr);
        }
        for (int i = 0; i < waterDraws; ++i) {
            glUseProgram(water.program);
            setConstant(waterWorldRegister, g_landscape.waterWorld, 64);
            setConstant(waterViewProjRegister, g_viewProjection, 64);
            glBindVertexArray(landscapeArrays[1]);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        }
        for (GLuint unit = 0; unit < qz::platform::d3d::kSamplerCount; ++unit) {
            glBindTextureUnit(unit, 0);
        }
    };

    // The scene texture and its depth, as the forward renderer draws into.
    GLuint sceneTexture = 0;
    GLuint depth = 0;
    GLuint sceneTarget = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &sceneTexture);
    glTextureStorage2D(sceneTexture, 1, GL_RGBA8, kWidth, kHeight);
    glTextureParameteri(sceneTexture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(sceneTexture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glCreateRenderbuffers(1, &depth);
    glNamedRenderbufferStorage(depth, GL_DEPTH24_STENCIL8, kWidth, kHeight);
    glCreateFramebuffers(1, &sceneTarget);
    glNamedFramebufferTexture(sceneTarget, GL_COLOR_ATTACHMENT0, sceneTexture, 0);
    glNamedFramebufferRenderbuffer(sceneTarget, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                   depth);

    // The sprite quad: position, colour and texture coordinates, written each frame.
    struct SpriteVertex {
        float x, y, r, g, b, a, u, v;
    };
    GLuint spriteBuffers[2] = {};
    glCreateBuffers(2, spriteBuffers);
    glNamedBufferData(spriteBuffers[0], 4 * sizeof(SpriteVertex), nullptr, GL_DYNAMIC_DRAW);
    glNamedBufferData(spriteBuffers[1], 6 * sizeof(uint16_t), nullptr, GL_DYNAMIC_DRAW);
    GLuint spriteArray = 0;
    glCreateVertexArrays(1, &spriteArray);
    glVertexArrayVertexBuffer(spriteArray, 0, spriteBuffers[0], 0, sizeof(SpriteVertex));
    glVertexArrayElementBuffer(spriteArray, spriteBuffers[1]);
    const GLuint spriteInputs[3][3] = {{0, 2, 0}, {4, 4, 8}, {8, 2, 24}};  // location, size, offset
    for (const auto& input : spriteInputs) {
        glEnableVertexArrayAttrib(spriteArray, input[0]);
        glVertexArrayAttribBinding(spriteArray, input[0], 0);
        glVertexArrayAttribFormat(spriteArray, input[0], static_cast<GLint>(input[1]), GL_FLOAT,
                                  GL_FALSE, input[2]);
    }
    GLuint spriteSampler = 0;
    glCreateSamplers(1, &spriteSampler);
    glSamplerParameteri(spriteSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(spriteSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(spriteSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(spriteSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Pixels to clip space, the engine's rows; the sprite program's World.
    const float pixelsToClip[16] = {
        2.0f / kWidth, 0, 0, -1, 0, -2.0f / kHeight, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    const int viewProjRegister = track.Register("ViewProj");
    const int spriteWorldRegister = sprite.Register("World");

    const uint32_t placements = static_cast<uint32_t>(g_placements.size() / 16);
    GLintptr ringPosition = 0;
    auto drawWorld = [&]() {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glUseProgram(track.program);
        if (viewProjRegister >= 0) {
            glNamedBufferSubData(constants[0], viewProjRegister * 16, 64, g_viewProjection);
        }
        GLuint bound = 0;
        for (const Part& part : g_parts) {
            const Mesh& mesh = meshes[part.mesh];
            if (mesh.vertexArray != bound) {
                glBindVertexArray(mesh.vertexArray);
                bound = mesh.vertexArray;
            }
            glVertexArrayVertexBuffer(mesh.vertexArray, 1, ring,
                                      (ringPosition + part.instance) * 64, 64);
            const size_t indexBytes = mesh.indexType == GL_UNSIGNED_SHORT ? 2 : 4;
            glDrawElementsInstancedBaseVertex(
                GL_TRIANGLES, static_cast<GLsizei>(part.indexCount), mesh.indexType,
                reinterpret_cast<const void*>(part.firstIndex * indexBytes),
                static_cast<GLsizei>(part.count), 0);
        }
    };

    auto frame = [&] {
        // The view's placements into the ring.
        if (ringPosition + placements > kRingEntries) {
            ringPosition = 0;
        }
        void* mapped = glMapNamedBufferRange(
            ring, ringPosition * 64, placements * 64,
            GL_MAP_WRITE_BIT |
                (ringPosition == 0 ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_UNSYNCHRONIZED_BIT));
        std::memcpy(mapped, g_placements.data(), placements * 64);
        glUnmapNamedBuffer(ring);
        // Pass 0: the target cleared; pass 1: the default style's draws, then the forward
        // renderer's scene texture.
        glBindFramebuffer(GL_FRAMEBUFFER, target.Framebuffer());
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        for (int pass = 1; pass < g_worldPasses; ++pass) {
            drawWorld();
        }
        glBindFramebuffer(GL_FRAMEBUFFER, sceneTarget);
        glClearColor(g_fogColour[0], g_fogColour[1], g_fogColour[2], 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        drawWorld();
        drawLandscape(std::min(g_landscape.groundDraws, 1), std::min(g_landscape.waterDraws, 1));
        ringPosition += placements;
        // The scene texture over the target.
        glBindFramebuffer(GL_FRAMEBUFFER, target.Framebuffer());
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
        const SpriteVertex quad[4] = {{0, 0, 1, 1, 1, 1, 0, 0},
                                      {kWidth, 0, 1, 1, 1, 1, 1, 0},
                                      {kWidth, kHeight, 1, 1, 1, 1, 1, 1},
                                      {0, kHeight, 1, 1, 1, 1, 0, 1}};
        const uint16_t corners[6] = {0, 1, 2, 0, 2, 3};
        glNamedBufferSubData(spriteBuffers[0], 0, sizeof(quad), quad);
        glNamedBufferSubData(spriteBuffers[1], 0, sizeof(corners), corners);
        if (spriteWorldRegister >= 0) {
            glNamedBufferSubData(constants[0], spriteWorldRegister * 16, 64, pixelsToClip);
        }
        glUseProgram(sprite.program);
        glBindVertexArray(spriteArray);
        glBindTextureUnit(0, sceneTexture);
        glBindSampler(0, spriteSampler);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        glBindSampler(0, 0);
        drawLandscape(g_landscape.groundDraws - 1, g_landscape.waterDraws - 1);
        glFinish();
    };
    // One frame before timing, as the engine's side draws one: the driver's first use of each
    // program and state is not the frame's work.
    frame();
    for (auto _ : state) {
        frame();
    }
    glDeleteTextures(1, &missingMap);
    glDeleteVertexArrays(2, landscapeArrays);
    glDeleteBuffers(3, landscapeBuffers);
    glDeleteSamplers(1, &spriteSampler);
    glDeleteVertexArrays(1, &spriteArray);
    glDeleteBuffers(2, spriteBuffers);
    glDeleteFramebuffers(1, &sceneTarget);
    glDeleteRenderbuffers(1, &depth);
    glDeleteTextures(1, &sceneTexture);
    for (Mesh& mesh : meshes) {
        glDeleteVertexArrays(1, &mesh.vertexArray);
        glDeleteBuffers(2, mesh.buffers);
    }
    glDeleteBuffers(1, &ring);
    glDeleteBuffers(2, constants);
    glDeleteBuffers(1, &programState);
    glDeleteProgram(water.program);
    glDeleteProgram(ground.program);
    glDeleteProgram(sprite.program);
    glDeleteProgram(track.program);
}
BENCHMARK(BM_GlFrame)->Unit(benchmark::kMillisecond);

// Three views of the benchmark city: down a street, over the roofs, from a corner.
void CityCameras(qzCamera (&cameras)[3]) {
    const float aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
    Aim(cameras[0], {0.0f, 60.0f, 0.0f}, {0.0f, 40.0f, -4000.0f}, aspect);
    Aim(cameras[1], {0.0f, 2500.0f, 4000.0f}, {0.0f, 0.0f, 0.0f}, aspect);
    Aim(cameras[2], {-9000.0f, 400.0f, -7000.0f}, {0.0f, 0.0f, 0.0f}, aspect);
}

// Made once and kept to the end of the run, its device with it; only its temporary folder is
// removed when the program ends.
LoadedLevel* City() {
    static LoadedLevel* city = new LoadedLevel("Bench.QZW", 320, 240);
    static const struct RemoveAtExit {
        std::filesystem::path folder;
        ~RemoveAtExit() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } folder{city->Folder()};
    return city;
}

void BM_CityCullAndQueue(benchmark::State& state) {
    if (!Available(state)) {
        return;
    }
    LoadedLevel* city = City();
    qzCamera cameras[3];
    CityCameras(cameras);
    qzRenderQueue queue;
    int64_t visible = 0;
    for (auto _ : state) {
        for (qzCamera& camera : cameras) {
            city->world->CollectVisibleInRegion(&camera, 1, 31, 0, &queue);
            visible += queue.materialTable.queuedItems;
        }
    }
    const double frames = 3.0 * static_cast<double>(state.iterations());
    state.counters["visible"] = benchmark::Counter(static_cast<double>(visible) / frames);
    // Time per iteration (three views) over the objects those three views queued.
    state.counters["us_per_visible"] = benchmark::Counter(
        static_cast<double>(visible) / static_cast<double>(state.iterations()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CityCullAndQueue)->Unit(benchmark::kMicrosecond);

// One frame of each camera, instanced and not: draw calls per frame as counters.
void BM_CityDrawCalls(benchmark::State& state) {
    if (!Available(state)) {
        return;
    }
    LoadedLevel* city = City();
    qzCamera cameras[3];
    CityCameras(cameras);
    qzWorldRender* render = city->world->WorldRender();
    double instanced = 0;
    double plain = 0;
    for (auto _ : state) {
        for (bool instancing : {true, false}) {
            render->SetInstancingEnabled(instancing);
            render->drawCalls = 0;
            for (qzCamera& camera : cameras) {
                city->Frame(camera);
            }
            (instancing ? instanced : plain) += render->drawCalls / 3.0;
        }
    }
    render->SetInstancingEnabled(true);
    const double n = static_cast<double>(state.iterations());
    state.counters["draws_instanced"] = benchmark::Counter(instanced / n);
    state.counters["draws_plain"] = benchmark::Counter(plain / n);
}
BENCHMARK(BM_CityDrawCalls)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

QZ_BENCH_RATIOS({"forward frame", "BM_ForwardFrame", "BM_GlFrame", qzRatio::kTime, 1.2},
                {"city cull and queue us per view", "BM_CityCullAndQueue", nullptr,
                 qzRatio::kSeconds, 0, 1e6 / 3})
