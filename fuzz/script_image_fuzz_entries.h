// The compiled script image reader on arbitrary bytes. The unit tests run it over the demo
// images and fixed mutations of them under the sanitizers; fuzz/script_image_fuzzer.cpp hands
// it to libFuzzer.
//
// Whatever the checks accept is built, its entry called and its scheduler ticked for a while;
// every data output of every node is read, every callable input called once, and the image is
// written back and must read back to the same bytes.
#pragma once

#include "mission/script/builtin_script_nodes.h"
#include "mission/script/frame_scheduler.h"
#include "mission/script/script_image.h"
#include "mission/script/script_image_file.h"

#include <cstdlib>
#include <vector>

namespace script_fuzz {

inline void ScriptImage(const uint8_t* data, size_t size) {
    RegisterBuiltinScriptNodes();
    qzScriptImageFile file;
    std::string error;
    const bool accepted = file.Read(data, size, error);
    if (accepted) {
        const std::vector<uint8_t> written = file.Write();
        qzScriptImageFile again;
        if (!again.Read(written.data(), written.size(), error) || again.Write() != written) {
            std::abort();  // what was accepted does not survive a round trip
        }
    }
    qzFrameScheduler scheduler;
    qzScriptImage image(data, size, u"Fuzz.QZSI");
    if (image.NodeCount() != (accepted ? static_cast<int32_t>(file.nodes.size()) : 0)) {
        std::abort();  // the image and the reader disagree on what is an image
    }
    image.CallNodeMethod(&scheduler);
    for (int frame = 0; frame < 40; ++frame) {
        scheduler.Tick(1.0f / 60.0f);
    }
    for (int32_t i = 0; i < image.NodeCount(); ++i) {
        const qzScriptNodeClass& nodeClass = *image.NodeClass(i);
        for (const qzScriptDataOutEntry& entry : nodeClass.dataOuts) {
            unsigned char value[64] = {};
            entry.function(image.NodeAddress(i), &scheduler, value);
        }
        for (const qzScriptPinInEntry& entry : nodeClass.pinIns) {
            entry.function(image.NodeAddress(i), &scheduler);
        }
    }
    for (int frame = 0; frame < 8; ++frame) {
        scheduler.Tick(1.0f / 60.0f);
    }
    image.Describe(&scheduler);
}

}  // namespace script_fuzz
