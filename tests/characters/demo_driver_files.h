// The demo's driver written whole into a test's data folder, as the demo data has it: its
// skeleton, skinned body and animations, the character type's files and the action set.
//
//     WriteDemoDriverFiles(folder_);   // then qzCharacterType::Load(u"Driver.QZC") reads it
#pragma once

#include "tools/animation_writers.h"
#include "tools/demo_characters.h"
#include "tools/demo_figure.h"
#include "tools/skinned_mesh_writer.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline void WriteDemoDriverFiles(const std::filesystem::path& folder) {
    const auto write = [](const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    };
    const auto driver = folder / "Characters" / "Driver";
    write(driver / "Body.QZSK", EncodeSkeleton(DemoDriverBones(), 3));
    write(driver / "Body.QZM", EncodeSkinnedMesh(DemoDriverBody()));
    for (const auto& [name, bytes] : DemoDriverAnimations()) {
        write(driver / name, bytes);
    }
    for (const auto& [path, bytes] : DemoCharacterFiles()) {
        write(folder / "Characters" / path, bytes);
    }
    std::ifstream in(std::filesystem::path(QZ_DATA_DIR) / "Actions" / "Driver.qzAction",
                     std::ios::binary);
    write(
        folder / "Actions" / "Driver.qzAction",
        std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}
