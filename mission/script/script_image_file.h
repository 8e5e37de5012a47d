// The compiled script image file, as data: read and checked, or built and written.
//
// The layout (every integer a little-endian int32):
//
//     'Q' 'Z' '2'                      magic
//     S                                node storage size in bytes
//     N                                node count
//     N x { class id, data size }      node headers; the class id is HashName of the class name
//     node data                        per node, in node order: its class's PinOut links (a call
//                                      link, or for a pin list a count and that many links),
//                                      then its DataIn links, then its Member bytes
//     entry link                       node index (-1: none), then a callable-input index
//
// A call link is a node index (-1: unlinked, nothing follows) and an index into that node's
// class's PinIn table; a data link a node index (-1: the default, nothing follows) and an index
// into the class's DataOut table. Node i starts in the node storage at the sum of the class sizes
// of the nodes before it.
//
// `qzScriptImageFile::Read` takes the bytes apart with the class tables of the registry and
// refuses, with one line of text, anything a loader could trip over: a short or damaged file,
// counts beyond the bytes there are, a class id that no class has, a record whose length is not
// its header's, a link to a node or an entry that is not there, a data link whose output writes
// more than its input holds, a storage size smaller than the nodes need, and links that loop
// within one frame (immediate calls, same-frame calls, data reads) or nest deeper than
// `kMaxScriptNesting` calls and reads. `Write` puts the same bytes back, so an image read and
// written again is unchanged byte for byte.
//
// Only the tools and the tests write images; the game only reads them (mission/script/
// script_image.h).
#pragma once

#include "mission/script/script_node.h"

#include <cstdint>
#include <string>
#include <vector>

// Calls and reads that one call may nest; deeper images are refused, because every level is a
// frame of the program's stack.
inline constexpr int32_t kMaxScriptNesting = 4096;

struct qzScriptLink {
    int32_t node = -1;  // -1: unlinked
    int32_t index = 0;  // callable input or data output of that node's class
};

struct qzScriptImageNode {
    int32_t classId = 0;
    int32_t dataSize = 0;  // bytes of the record in the node data
    // One list per PinOut entry; a single pin holds at most one link.
    std::vector<std::vector<qzScriptLink>> calls;
    std::vector<qzScriptLink> data;  // one per DataIn entry
    std::vector<uint8_t> members;    // the Member entries' bytes, in table order
    int32_t recordOffset = 0;        // where the record starts in the file (Read only)
};

class qzScriptImageFile {
public:
    int32_t storageSize = 0;
    std::vector<qzScriptImageNode> nodes;
    qzScriptLink entry;

    // Bytes shorter than 10 or without the magic are not an image: false with an empty error.
    bool Read(const uint8_t* bytes, size_t size, std::string& error);
    // The file's bytes. Data sizes are computed, and the storage size is raised to what the
    // nodes need. Every node's class must be registered (as AddNode and Read leave them).
    std::vector<uint8_t> Write();

    // The bytes of node storage the nodes need: the sum of their class sizes.
    int64_t NeededStorage() const;
    // Node i's offset in the node storage.
    std::vector<int32_t> NodeOffsets() const;

    // Building, for the tools and tests. Each builder names classes and entries by name and
    // returns false (and keeps the first complaint in `buildError`) for a name or node that is
    // not there. A new node has no links and zero members; AddNode returns its index (-1).
    int32_t AddNode(const char* className);
    // Links node `from`'s call output to node `to`'s callable input; a pin list gains one more
    // element.
    bool LinkCall(int32_t from, const char* pinOut, int32_t to, const char* pinIn);
    // Links node `to`'s data input to node `from`'s data output.
    bool LinkData(int32_t to, const char* dataIn, int32_t from, const char* dataOut);
    bool SetEntry(int32_t node, const char* pinIn);
    bool SetMember(int32_t node, const char* member, const void* bytes, int32_t count);
    bool SetNumber(int32_t node, int32_t value) { return SetMember(node, "Data", &value, 4); }
    bool SetReal(int32_t node, float value) { return SetMember(node, "Data", &value, 4); }
    bool SetVector(int32_t node, float x, float y, float z);

    std::string buildError;

private:
    bool CheckGraph(std::string& error) const;
    bool Fail(const std::string& what);
    bool ValidNode(int32_t node);
};
