// What the script tests share: the built-in classes plus a probe class that records the frame
// of every call it receives, images built from a description and loaded from its bytes, and
// calls and reads of a node's entries by name.
#pragma once

#include "mission/script/builtin_script_nodes.h"
#include "mission/script/frame_scheduler.h"
#include "mission/script/script_image.h"
#include "mission/script/script_image_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace script_test {

// "qzTestProbe": one callable input "Call" (passes nothing on) that records the scheduler's
// frame, and its count as data output "GetNumber".
struct Probe {
    int32_t calls = 0;
};

inline std::vector<int32_t>& ProbeFrames() {
    static std::vector<int32_t> frames;
    return frames;
}

inline void ProbeCall(void* node, void* run) {
    Probe& probe = *static_cast<Probe*>(node);
    ++probe.calls;
    ProbeFrames().push_back(run == nullptr ? -1 : static_cast<qzFrameScheduler*>(run)->GetFrame());
}

inline void ProbeGet(void* node, void*, void* destination) {
    std::memcpy(destination, &static_cast<Probe*>(node)->calls, 4);
}

inline void RegisterClasses() {
    RegisterBuiltinScriptNodes();
    qzScriptNodeClass probe{};
    probe.operations = {[](void* at) {
                            new (at) Probe();
                            return static_cast<int32_t>(sizeof(Probe));
                        },
                        [](void* at) {
                            static_cast<Probe*>(at)->~Probe();
                            return static_cast<int32_t>(sizeof(Probe));
                        },
                        &LoadScriptNode, nullptr};
    probe.size = static_cast<int32_t>(sizeof(Probe));
    probe.name = "qzTestProbe";
    probe.pinIns = {{"Call", &ProbeCall, 0, 0, 0}};
    probe.dataOuts = {{"GetNumber", &ProbeGet, kScriptNumber, 0, 0}};
    RegisterScriptNodeClass(std::move(probe));
}

inline std::unique_ptr<qzScriptImage> Load(qzScriptImageFile& file) {
    EXPECT_EQ(file.buildError, "");
    const std::vector<uint8_t> bytes = file.Write();
    return std::make_unique<qzScriptImage>(bytes.data(), bytes.size(), u"Test.QZSI");
}

inline int32_t IndexOf(const std::vector<qzScriptPinInEntry>& table, const char* name) {
    for (size_t i = 0; i < table.size(); ++i) {
        if (std::strcmp(table[i].name, name) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    ADD_FAILURE() << "no callable input " << name;
    return 0;
}

inline void Call(const qzScriptImage& image, int32_t node, const char* input, void* run) {
    const qzScriptNodeClass& nodeClass = *image.NodeClass(node);
    nodeClass.pinIns[IndexOf(nodeClass.pinIns, input)].function(image.NodeAddress(node), run);
}

// Reads a data output into a zeroed 64-byte value.
struct Value {
    unsigned char bytes[64] = {};
    int32_t Number() const {
        int32_t v;
        std::memcpy(&v, bytes, 4);
        return v;
    }
    float Real(int i = 0) const {
        float v;
        std::memcpy(&v, bytes + 4 * i, 4);
        return v;
    }
};

inline Value Read(const qzScriptImage& image, int32_t node, const char* output, void* run) {
    const qzScriptNodeClass& nodeClass = *image.NodeClass(node);
    for (const qzScriptDataOutEntry& entry : nodeClass.dataOuts) {
        if (std::strcmp(entry.name, output) == 0) {
            Value value;
            entry.function(image.NodeAddress(node), run, value.bytes);
            return value;
        }
    }
    ADD_FAILURE() << "no data output " << output;
    return {};
}

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterClasses();
        ProbeFrames().clear();
    }
    qzFrameScheduler scheduler;
};

}  // namespace script_test
