// The whole of a demo data builder's `main` that writes one set of files through a writer of
// its own: it checks the one argument (the data folder), points the engine's write folder at it
// (the model writer writes there, named the engine's way) and says which file failed.
//
//     int main(int argc, char** argv) { return RunDataWriter(argc, argv, &WriteDemoBossFiles); }
#pragma once

#include "foundation/property_list.h"

#include <cstdio>
#include <filesystem>
#include <string>

// `write` fills `failed` with the file it could not write and answers false.
inline int RunDataWriter(int argc, char** argv,
                         bool (*write)(const std::string& folder, std::string& failed)) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(argv[1], error);
    const std::string writeFolder = folder.string() + "\\";
    g_Variables.Set(u"WritePath", qzSharedString::FromNarrow(writeFolder.c_str()), true);
    std::string failed;
    if (!write(folder.string(), failed)) {
        std::fprintf(stderr, "%s: could not write %s\n", argv[0], failed.c_str());
        return 1;
    }
    return 0;
}
