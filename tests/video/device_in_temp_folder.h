// A headless 16 x 16 device whose data and write folder is a fresh temporary folder, for tests
// that load files onto the device. Skips where headless GL is not available.
#pragma once

#include "app/window.h"
#include "platform/d3d/direct3d.h"
#include "tests/temp_folder.h"
#include "video/d3d9/d3d9_video.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

class DeviceInTempFolder : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        std::string reason;
        if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        window_ = qzWindow::CreateHeadless({0, 0, 16, 16}, false);
        video_ = std::make_unique<qzD3D9Video>();
        video_->SetVideoMode(window_.get(), {16, 16}, 1);
        ASSERT_NE(video_->Device(), nullptr);
    }
    void TearDown() override {
        video_.reset();
        window_.reset();
        TempFolderTest::TearDown();
    }
    static void WriteBytes(const char* name, const std::vector<uint8_t>& bytes) {
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    std::unique_ptr<qzWindow> window_;
    std::unique_ptr<qzD3D9Video> video_;
};
