// One render message for every drawing entity: the scene's qzRender record, sent pass by pass,
// is answered by a mesh (model/), by the menu layout inspector (menu/) and by a world object
// (world/), each drawing in its own passes and in no other. A second payload under the render
// message's id would pass the receivers' size check and be read as the wrong record.
#include "menu/editor/menu_editor.h"
#include "model/mesh/advanced_mesh.h"
#include "model/mesh/mesh_services.h"
#include "scene/render_messages.h"
#include "tests/model/mesh/mesh_file_writer.h"
#include "tests/program/menu_drawing_fixture.h"
#include "world/objects/deco_object.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

class RenderMessage : public MenuDrawingTest {
protected:
    RenderMessage() : MenuDrawingTest({"Editor", "Race.qzMenu"}, Input::kHostEvents) {}

    void SetUp() override {
        MenuDrawingTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        namespace fs = std::filesystem;
        fs::create_directories(folder_ / "Shaders" / "Mesh");
        fs::create_directories(folder_ / "Models");
        for (const char* name : {"Mesh.QZS", "Mesh.vsh", "Mesh.psh"}) {
            fs::copy_file(kDemoData / "Shaders" / "Mesh" / name,
                          folder_ / "Shaders" / "Mesh" / name);
        }
        const std::vector<uint8_t> quad =
            MeshFileWriter::Quad("Shaders\\Mesh\\Mesh.QZS", 0xFFFFFFFFu).Bytes();
        std::ofstream(folder_ / "Models" / "Quad.QZM", std::ios::binary)
            .write(reinterpret_cast<const char*>(quad.data()),
                   static_cast<std::streamsize>(quad.size()));
        shaderFolders_ = g_ShaderFactory.folders;
        meshFolders_ = g_MeshFactory.folders;
        g_ShaderFactory.folders = {u"Shaders"};
        g_MeshFactory.folders = {u"Models"};
        SetCurrentVideoDevice(video_.get());
    }
    void TearDown() override {
        if (video_) {
            SetCurrentVideoDevice(nullptr);
            g_ShaderFactory.folders = shaderFolders_;
            g_MeshFactory.folders = meshFolders_;
        }
        MenuDrawingTest::TearDown();
    }

    std::vector<qzSharedString> shaderFolders_;
    std::vector<qzSharedString> meshFolders_;
};

TEST_F(RenderMessage, OneRecordReachesAMeshAMenuAndAWorldObject) {
    const qzMatrix placement = kIdentityMatrix;
    auto mesh = std::make_unique<qzAdvancedMesh>(nullptr, u"Quad.QZM", u"");
    mesh->SetWorldMatrices(&placement, 1, {}, {});
    auto deco = std::make_unique<qzDecoObject>(u"Quad.QZM");
    ASSERT_NE(deco->model, nullptr);
    deco->model->SetWorldMatrices(&placement, 1, {}, {});
    auto editor = std::make_unique<qzMenuEditor>();
    ASSERT_NE(editor->editorMenu, nullptr);

    struct Receiver {
        const char* name;
        qzEntity* entity;
        int32_t drawingPass;
    };
    const Receiver receivers[] = {{"mesh", mesh.get(), 0},
                                  {"menu layout inspector", editor.get(), kMenuRenderPass},
                                  {"decoration vehicle", deco.get(), 0}};
    // The scene's one record, handed to every receiver in each pass.
    qzRender message;
    BeginFrame();
    for (int32_t pass : {0, 5, kMenuRenderPass}) {
        message.pass = pass;
        message.passMask = RenderPassMask(pass);
        for (const Receiver& receiver : receivers) {
            const uint32_t before = video_->drawCalls;
            EXPECT_EQ(SendMessageTo(receiver.entity, qzMessages::qzRender, &message, 0), 1)
                << receiver.name << " does not answer the render message";
            if (pass == receiver.drawingPass) {
                EXPECT_GT(video_->drawCalls, before)
                    << receiver.name << " drew nothing in pass " << pass;
            } else {
                EXPECT_EQ(video_->drawCalls, before) << receiver.name << " drew in pass " << pass;
            }
        }
    }
    Pixels();
}

}  // namespace
