/*
 * Turns the bytes of a script image into live nodes inside one storage block. Both constructors
 * end in Build, which checks the bytes, constructs every node, loads their links and then resolves
 * the entry. DestroyNodes serves the destructor as well as a failed build, and returns the image
 * to its empty state.
 */
#include "mission/script/script_image.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/input_stream.h"
#include "foundation/memory_stream.h"
#include "mission/script/script_image_file.h"

#include <cstdio>

qzScriptImage::qzScriptImage(const qzSharedString& path) {
    std::unique_ptr<qzInputStream> in = OpenFile(path);
    const int32_t size = in->Size();
    if (size < 10) {
        return;
    }
    char magic[3] = {};
    // Reading three bytes first turns away a file of another kind before memory for its whole size
    // is taken.
    if (in->ReadBytes(magic, 3) != 3 || magic[0] != 'Q' || magic[1] != 'Z' || magic[2] != '2') {
        return;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // The magic goes back in front because Build reads the image from its first byte and seeks to
    // record offsets counted from there.
    std::memcpy(bytes.data(), magic, 3);
    if (in->ReadBytes(bytes.data() + 3, size - 3) != size - 3) {
        ConsolePrintf(&g_Console, "Script image %ls refused: it could not be read whole",
                      path.CStr());
        return;
    }
    Build(bytes.data(), bytes.size(), path);
}

qzScriptImage::qzScriptImage(const uint8_t* bytes, size_t size, const qzSharedString& path) {
    Build(bytes, size, path);
}

qzScriptImage::~qzScriptImage() {
    DestroyNodes();
}

void qzScriptImage::Build(const uint8_t* bytes, size_t size, const qzSharedString& path) {
    qzScriptImageFile file;
    std::string error;
    if (!file.Read(bytes, size, error)) {
        // An empty error means a quiet refusal: the image stays empty and nothing is printed.
        if (!error.empty()) {
            ConsolePrintf(&g_Console, "Script image %ls refused: %s", path.CStr(), error.c_str());
        }
        return;
    }
    // The storage the nodes need; a larger size in the file leaves room nothing uses.
    storage_.assign(static_cast<size_t>(file.NeededStorage()), 0);
    const std::vector<int32_t> offsets = file.NodeOffsets();
    const size_t count = file.nodes.size();
    classes_.resize(count);
    addresses_.resize(count);
    size_t offset = 0;
    for (size_t i = 0; i < count; ++i) {
        classes_[i] = FindScriptNodeClass(file.nodes[i].classId);
        // Nodes are linked by raw address, so storage_ must not be resized from here until they
        // are destroyed.
        addresses_[i] = storage_.data() + offsets[i];
        // The sizes returned by construct are summed, and the sum is compared with the storage
        // size at the end.
        offset += static_cast<size_t>(classes_[i]->operations.construct(addresses_[i]));
    }
    qzMemoryInputStream in(bytes, static_cast<int32_t>(size), path);
    qzScriptLinkContext context{&in, &addresses_, &classes_, false};
    // A second pass, since a node may link to one later in the file; by now every address and
    // class is known.
    for (size_t i = 0; i < count; ++i) {
        in.Seek(file.nodes[i].recordOffset, qzInputStream::kFromStart);
        classes_[i]->operations.load(addresses_[i], *classes_[i], context);
    }
    // Without an entry, node is -1 and entryFunction_ keeps its 0, which HasEntry reads as none.
    if (file.entry.node != -1) {
        entryTarget_ = addresses_[file.entry.node];
        entryFunction_ = classes_[file.entry.node]->pinIns[file.entry.index].functionIndex;
    }
    if (context.failed || offset != storage_.size()) {
        // The checks passed, so a class's own loader disagreed with its tables.
        ConsolePrintf(&g_Console,
                      "Script image %ls refused: a node class read links its "
                      "tables do not hold",
                      path.CStr());
        // Every node has been constructed by this point, so all of them can be destroyed, and the
        // entry just set is reset too.
        DestroyNodes();
    }
}

void qzScriptImage::DestroyNodes() {
    // storage_ holds plain bytes and runs no node destructors, so each node is destroyed through
    // its class before the storage is cleared.
    for (size_t i = 0; i < classes_.size(); ++i) {
        classes_[i]->operations.destroy(addresses_[i]);
    }
    // With the lists empty a second call does nothing, as when the destructor follows a failed
    // build.
    classes_.clear();
    addresses_.clear();
    storage_.clear();
    entryTarget_ = nullptr;
    entryFunction_ = 0;
}

std::vector<std::string> qzScriptImage::Describe(void* run) const {
    std::vector<std::string> lines;
    for (size_t i = 0; i < classes_.size(); ++i) {
        // The buffer bounds only the index and class name; the state is appended to the string and
        // may be any length.
        char head[160];
        std::snprintf(head, sizeof head, "#%zu %s", i, classes_[i]->name);
        std::string line = head;
        // A class may have no describe function, and its line then ends after the name, as it does
        // for an empty state.
        if (classes_[i]->operations.describe != nullptr) {
            const std::string state = classes_[i]->operations.describe(addresses_[i], run);
            if (!state.empty()) {
                line += ": " + state;
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}
