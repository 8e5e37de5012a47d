// The drawing fixture of the environment tests: the client world fixture's headless device
// at 128 x 96, with the demo sky set and dome and the texture decoders in its temporary data
// folder, and a camera aimed by a look-at.
#pragma once

#include "foundation/decoder_factory.h"
#include "tests/golden_image.h"
#include "tests/world/client_world_fixture.h"
#include "tools/demo_environment.h"
#include "tools/demo_meshes.h"
#include "tools/demo_worlds.h"
#include "video/formats/texture_decoders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

class EnvironmentTest : public ClientWorldTest {
protected:
    void SetUp() override {
        ClientWorldTest::SetUp();
        if (IsSkipped() || !video_) {
            return;
        }
        textureFolders_ = g_TextureFactory.folders;
        g_TextureFactory.folders = {u"Textures"};
        RegisterTextureDecoders();
        std::string failed;
        ASSERT_TRUE(WriteDemoSkySet(".", failed)) << failed;
        WriteWorld("Models/Sky.QZM", MakeDemoSkyDome().ToBytes());
    }

    void TearDown() override {
        if (video_) {
            g_TextureFactory.folders = textureFolders_;
        }
        // Back to what they read when not set.
        g_Variables.Set(u"ReflectionQuality", u"0");
        g_Variables.Set(u"ReflectionDepth", u"1");
        ClientWorldTest::TearDown();
    }

    qzEntityManager* Manager() { return level.entityManager; }

    // A camera standing at `eye` and looking at `target`, turned so that a target to the right
    // of the view lies to its right.
    static void LookAt(qzCamera& camera, const qzVector3& eye, const qzVector3& target) {
        const qzVector3 d = target - eye;
        const float yaw = std::atan2(d.x, -d.z);
        const float pitch = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
        qzQuaternion q = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, yaw);
        QuaternionRotateLocalAxis(q, {1.0f, 0.0f, 0.0f}, pitch);
        camera.SetPosition(eye);
        camera.orientation = q;
        camera.SetAspectRatio(static_cast<float>(kWidth) / static_cast<float>(kHeight));
        camera.SetNearPlane(10.0f);
        camera.SetFarPlane(20000.0f);
        camera.Update();
    }

    std::vector<qzSharedString> textureFolders_;
};
