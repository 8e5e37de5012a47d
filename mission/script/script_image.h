// A compiled visual script in memory: its nodes, built in one block of storage and linked to
// each other, and the entry call through which a host starts it.
//
//     RegisterBuiltinScriptNodes();                  // once, by the host
//     qzScriptImage image(u"Scripts\\Counter.QZSI");
//     image.CallNodeMethod(&scheduler);              // runs the entry
//
// The constructor reads the file through the mounted file systems (the layout is in
// mission/script/script_image_file.h). It always yields an image: a missing file, one shorter
// than 10 bytes or one without the "QZ2" magic gives an empty image without a word; a file
// that the checks refuse gives an empty image and one console line saying why. Only a file
// that passes every check is built: nodes are constructed in file order, their links and
// members loaded by their classes, then the entry is linked. Nothing in the game writes images;
// the tools do.
//
// Destroying the image destroys the nodes. Calls that a frame scheduler still holds for them
// must go with it: the script module deletes its scheduler together with its image.
//
// The image keeps its node addresses and classes for a host's report (`Describe`); nodes never
// reach one another through them, only through their pins.
#pragma once

#include "foundation/shared_string.h"
#include "mission/script/script_node.h"

#include <cstdint>
#include <string>
#include <vector>

class qzScriptImageFile;

class qzScriptImage {
public:
    explicit qzScriptImage(const qzSharedString& path);
    // Builds from bytes already read: the same checks and messages, `path` names the bytes.
    qzScriptImage(const uint8_t* bytes, size_t size, const qzSharedString& path);
    ~qzScriptImage();
    qzScriptImage(const qzScriptImage&) = delete;
    qzScriptImage& operator=(const qzScriptImage&) = delete;

    // Calls the entry with the run argument; an image without entry does nothing.
    void CallNodeMethod(void* run) { g_ScriptCallFunctions[entryFunction_](entryTarget_, run); }

    int32_t NodeCount() const { return static_cast<int32_t>(classes_.size()); }
    bool HasEntry() const { return entryFunction_ != 0; }
    // Node i's class and address in the node storage, for hosts and tests.
    const qzScriptNodeClass* NodeClass(int32_t i) const { return classes_[i]; }
    uint8_t* NodeAddress(int32_t i) const { return addresses_[i]; }
    int32_t NodeOffset(int32_t i) const {
        return static_cast<int32_t>(addresses_[i] - storage_.data());
    }
    // One line per node: index, class name and the state its class reports.
    std::vector<std::string> Describe(void* run) const;

private:
    void Build(const uint8_t* bytes, size_t size, const qzSharedString& path);
    void DestroyNodes();

    std::vector<uint8_t> storage_;
    std::vector<const qzScriptNodeClass*> classes_;
    std::vector<uint8_t*> addresses_;
    // The entry pin; it lies outside the node storage and holds the target's address.
    uint8_t* entryTarget_ = nullptr;
    uint32_t entryFunction_ = 0;
};
