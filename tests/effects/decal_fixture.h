// What the decal tests share: a level whose static world is a triangle mesh the test builds, and
// a video device in memory that records the decal draws and the textures it hands out.
#pragma once

#include "effects/decals/wii_decal_renderer.h"
#include "foundation/decoder_factory.h"
#include "model/mesh/mesh_services.h"
#include "model/physics/physics_library.h"
#include "model/physics/tri_mesh.h"
#include "race/camera/entity_camera.h"
#include "scene/level.h"
#include "tests/temp_folder.h"
#include "tests/video/recording_video.h"
#include "video/shader.h"
#include "video/shader_instance.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

// A texture that remembers its name and its address modes.
class NamedTexture : public SizedTexture {
public:
    explicit NamedTexture(const qzSharedString& name) : SizedTexture(16.0f, 16.0f), name(name) {}
    void SetAddressU(uint32_t mode) override { addressU = mode; }
    void SetAddressV(uint32_t mode) override { addressV = mode; }

    qzSharedString name;
    uint32_t addressU = 0;
    uint32_t addressV = 0;
};

// Shaders are the effect files of the current folder's Shaders\Wii (read, not compiled).
class DecalRecordingVideo : public RecordingVideo {
public:
    qzShaderInstance* LoadShader(const qzSharedString& name,
                                 const qzPropertyList& parameters) override {
        return new qzShaderInstance(nullptr, name, parameters);
    }
    qzTexture* LoadTexture(const qzSharedString& name) override { return new NamedTexture(name); }
    void Draw(qzRange vertices, int32_t) override { decalDraws.push_back(vertices); }

    std::vector<qzRange> decalDraws;
};

// A level whose static world is the mesh `ground`.
class MeshWorldLevel : public qzLevelMLP, public qzCameraOwner {
public:
    int32_t PlayerCount() const override { return 0; }
    int32_t PlayerIndexOf(const qzEntityCamera*) const override { return -1; }
    bool CameraEditOn() const override { return false; }
    qzGeometry* StaticWorld() const override { return ground.get(); }

    using Triangle = std::array<qzVector3, 3>;
    // Builds the mesh from the triangles (corners in order).
    void Build(const std::vector<Triangle>& triangles) {
        ground = std::make_unique<qzTriMeshGeometry>(nullptr);
        std::vector<qzVector3>& v = ground->GetVertices();
        auto& t = ground->GetIndices();
        for (const Triangle& triangle : triangles) {
            const auto first = static_cast<uint32_t>(v.size());
            v.insert(v.end(), triangle.begin(), triangle.end());
            t.push_back({first, first + 1, first + 2});
        }
        ASSERT_TRUE(ground->Build());
    }
    // The square |x|, |z| <= half at height y as two upward triangles.
    static std::vector<Triangle> Square(float half, float y) {
        return {Triangle{qzVector3{-half, y, -half}, {-half, y, half}, {half, y, half}},
                Triangle{qzVector3{-half, y, -half}, {half, y, half}, {half, y, -half}}};
    }

    std::unique_ptr<qzTriMeshGeometry> ground;
};

// A physics library, a recording device, the demo's decal shader and a mesh level for one test.
class DecalTestBase : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        RegisterPhysics();
        folders_ = g_ShaderFactory.folders;
        g_ShaderFactory.folders = {u"Shaders\\Wii"};
        const std::filesystem::path demo = std::filesystem::path(QZ_DATA_DIR) / "Shaders" / "Wii";
        std::filesystem::create_directories("Shaders/Wii");
        for (const char* name :
             {"qzWiiDecal_Mod.QZS", "qzWiiDecal_Mod.vsh", "qzWiiDecal_Mod.psh"}) {
            std::filesystem::copy_file(demo / name, std::filesystem::path("Shaders/Wii") / name);
        }
        SetCurrentVideoDevice(&video);
    }
    void TearDown() override {
        SetCurrentVideoDevice(nullptr);
        level.ground.reset();
        ShutdownPhysics();
        g_ShaderFactory.folders = folders_;
        TempFolderTest::TearDown();
    }

    DecalRecordingVideo video;
    MeshWorldLevel level;
    std::vector<qzSharedString> folders_;
};
