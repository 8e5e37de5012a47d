/*
 * Converts a script image between its bytes and a list of linked nodes, and builds such a list by
 * name. Read passes over the bytes once with a bounds-checked cursor: node headers, then records
 * laid out by each node's registered class, then the entry link; CheckGraph then refuses loops and
 * deep nesting. Write walks the same class tables in the same order, so the two have to change
 * together. The builders start from AddNode, which sizes the lists that LinkCall and LinkData
 * index, and keep their first complaint in buildError. Node classes must be registered beforehand,
 * since a record cannot be measured without its class.
 */
#include "mission/script/script_image_file.h"

#include "foundation/name_hash.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Little-endian int32s from a byte range, never past its end.
class Cursor {
public:
    // The bytes are borrowed, so they must outlive the cursor.
    Cursor(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    size_t Position() const { return at_; }
    // Cannot wrap below zero, because at_ advances only after a check against this value.
    size_t Left() const { return size_ - at_; }
    // When fewer than 4 bytes are left, value and position stay as they were, so a link's default
    // survives a failed read.
    bool Int32(int32_t& value) {
        if (Left() < 4) {
            return false;
        }
        // The bytes are widened to unsigned before the shift, since 0x80 or more shifted by 24
        // would overflow a signed int. FF FF FF FF comes out as -1, the unlinked mark.
        value = static_cast<int32_t>(static_cast<uint32_t>(bytes_[at_]) |
                                     static_cast<uint32_t>(bytes_[at_ + 1]) << 8 |
                                     static_cast<uint32_t>(bytes_[at_ + 2]) << 16 |
                                     static_cast<uint32_t>(bytes_[at_ + 3]) << 24);
        at_ += 4;
        return true;
    }
    // Appends to out instead of replacing it, which lets Read gather a node's members into one run
    // of bytes.
    bool Bytes(std::vector<uint8_t>& out, size_t count) {
        if (Left() < count) {
            return false;
        }
        out.insert(out.end(), bytes_ + at_, bytes_ + at_ + count);
        at_ += count;
        return true;
    }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t at_ = 0;
};

void PutInt32(std::vector<uint8_t>& out, int32_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    // Lowest byte first, the mirror of Cursor::Int32: 300 goes out as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
}

// The parameters are long long so that int32_t and size_t arguments are converted before they
// reach the variadic snprintf. Formats must therefore use %lld, for at most three numbers. Text
// beyond 255 characters is cut off.
std::string Printf(const char* format, long long a = 0, long long b = 0, long long c = 0) {
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// Read checks every class id before it asks; the builders keep to nodes AddNode made.
const qzScriptNodeClass& ClassOf(const qzScriptImageNode& node) {
    return *FindScriptNodeClass(node.classId);
}

// An exact, case-sensitive match; among duplicate names the lowest index wins. For the PinIn and
// DataOut tables the result is the number that a link stores.
template <typename Entry>
int32_t IndexByName(const std::vector<Entry>& table, const char* name) {
    for (size_t i = 0; i < table.size(); ++i) {
        if (std::strcmp(table[i].name, name) == 0) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

}  // namespace

// Summed in 64 bits because Read compares the total with a 32-bit storage size, and a wrapped sum
// could pass that test. A node without a registered class counts as 0.
int64_t qzScriptImageFile::NeededStorage() const {
    int64_t needed = 0;
    for (const qzScriptImageNode& node : nodes) {
        const qzScriptNodeClass* nodeClass = FindScriptNodeClass(node.classId);
        needed += nodeClass == nullptr ? 0 : nodeClass->size;
    }
    return needed;
}

// A running sum: class sizes 16, 24 and 8 give the offsets 0, 16 and 40. After a successful Read
// the 32-bit sum fits, as the total was held to storageSize.
std::vector<int32_t> qzScriptImageFile::NodeOffsets() const {
    std::vector<int32_t> offsets;
    offsets.reserve(nodes.size());
    int32_t offset = 0;
    for (const qzScriptImageNode& node : nodes) {
        offsets.push_back(offset);
        const qzScriptNodeClass* nodeClass = FindScriptNodeClass(node.classId);
        offset += nodeClass == nullptr ? 0 : nodeClass->size;
    }
    return offsets;
}

// Fills the object in place and returns at the first problem, so after a false the nodes may be
// half filled and are not to be used. Once the magic has matched, a false comes with a text in
// error.
bool qzScriptImageFile::Read(const uint8_t* bytes, size_t size, std::string& error) {
    *this = qzScriptImageFile();
    error.clear();
    // The magic and the two header numbers take 11 bytes, so a 10-byte file with the magic passes
    // here and is refused below with an error text.
    if (size < 10 || bytes[0] != 'Q' || bytes[1] != 'Z' || bytes[2] != '2') {
        return false;
    }
    Cursor in(bytes + 3, size - 3);
    int32_t count = 0;
    if (!in.Int32(storageSize) || !in.Int32(count)) {
        error = "the file ends inside its header";
        return false;
    }
    // A node header takes 8 bytes, so count is bounded by the bytes left before resize allocates
    // for it: 3 nodes need 24. This is also why the header loop can ignore the results of Int32.
    // The product is taken in 64 bits, where it cannot overflow.
    if (storageSize < 0 || count < 0 || static_cast<uint64_t>(count) * 8 > in.Left()) {
        error = Printf("its storage size %lld or node count %lld does not fit the file",
                       storageSize, count);
        return false;
    }
    nodes.resize(static_cast<size_t>(count));
    // Headers are read and their classes checked before the records, because a link may name a
    // later node and ClassOf dereferences its lookup without a test.
    for (int32_t i = 0; i < count; ++i) {
        qzScriptImageNode& node = nodes[i];
        in.Int32(node.classId);
        in.Int32(node.dataSize);
        if (FindScriptNodeClass(node.classId) == nullptr) {
            error =
                Printf("node %lld has the class id %lld, which no node class has", i, node.classId);
            return false;
        }
    }
    if (NeededStorage() > storageSize) {
        error = Printf("its nodes need %lld bytes of storage and it gives %lld", NeededStorage(),
                       storageSize);
        return false;
    }
    // A link names a node and an entry of that node's class.
    auto callLink = [&](int32_t from, qzScriptLink& link) {
        // A -1 is refused as well. Single pins and the entry link deal with -1 before they come
        // here, so it is an error only inside a pin list.
        if (link.node < 0 || link.node >= count) {
            error = Printf("node %lld calls node %lld, which is not there", from, link.node);
            return false;
        }
        const qzScriptNodeClass& target = ClassOf(nodes[link.node]);
        if (link.index < 0 || static_cast<size_t>(link.index) >= target.pinIns.size()) {
            error = Printf("node %lld calls input %lld of node %lld, which is not there", from,
                           link.index, link.node);
            return false;
        }
        return true;
    };
    for (int32_t i = 0; i < count; ++i) {
        qzScriptImageNode& node = nodes[i];
        const qzScriptNodeClass& nodeClass = ClassOf(node);
        // The cursor starts behind the 3 magic bytes, hence the 3. With two nodes the first record
        // lies at 3 + 8 + 2 * 8 = 27.
        node.recordOffset = static_cast<int32_t>(3 + in.Position());
        const size_t start = in.Position();
        // Turns false when the bytes run out and stays false, so that later reads of this record
        // are skipped and one test after the loops reports it.
        bool whole = true;
        for (const qzScriptSlotEntry& entry : nodeClass.pinOuts) {
            std::vector<qzScriptLink>& links = node.calls.emplace_back();
            if (entry.loader == qzScriptLoader::kCallPinList) {
                int32_t links_count = 0;
                whole = whole && in.Int32(links_count);
                // The same bound as for the node count, 8 bytes a link, so the two reads in the
                // loop below cannot run short.
                if (whole &&
                    (links_count < 0 || static_cast<uint64_t>(links_count) * 8 > in.Left())) {
                    error = Printf("node %lld has a list of %lld calls, beyond the file", i,
                                   links_count);
                    return false;
                }
                for (int32_t k = 0; whole && k < links_count; ++k) {
                    qzScriptLink& link = links.emplace_back();
                    in.Int32(link.node);
                    in.Int32(link.index);
                    if (!callLink(i, link)) {
                        return false;
                    }
                }
                continue;
            }
            qzScriptLink link;
            whole = whole && in.Int32(link.node);
            // An unlinked pin takes 4 bytes and leaves its list empty; a linked one takes 8.
            if (whole && link.node != -1) {
                whole = in.Int32(link.index);
                if (whole && !callLink(i, link)) {
                    return false;
                }
                links.push_back(link);
            }
        }
        for (const qzScriptSlotEntry& entry : nodeClass.dataIns) {
            // Appended before anything is read, so in a complete node data has one element per
            // DataIn entry and an unlinked input stays at node -1.
            qzScriptLink& link = node.data.emplace_back();
            whole = whole && in.Int32(link.node);
            if (!whole || link.node == -1) {
                continue;
            }
            whole = in.Int32(link.index);
            if (!whole) {
                break;
            }
            if (link.node < 0 || link.node >= count) {
                error = Printf("node %lld reads node %lld, which is not there", i, link.node);
                return false;
            }
            const qzScriptNodeClass& source = ClassOf(nodes[link.node]);
            if (link.index < 0 || static_cast<size_t>(link.index) >= source.dataOuts.size()) {
                error = Printf("node %lld reads output %lld of node %lld, which is not there", i,
                               link.index, link.node);
                return false;
            }
            // The output writes straight into the reader's destination, so it may be narrower but
            // not wider. A vector (12 bytes) into a number (4) is refused and a number into a
            // vector passes; four floats (16) fit an input of their own type, whose destination
            // counts as 64.
            if (ScriptValueBytes(source.dataOuts[link.index].typeCode) >
                ScriptDestinationBytes(entry.typeCode)) {
                error = Printf("node %lld reads output %lld of node %lld, which is too wide for it",
                               i, link.index, link.node);
                return false;
            }
        }
        for (const qzScriptSlotEntry& entry : nodeClass.members) {
            // Members lie packed in table order, both in the file and in node.members;
            // entry.offset plays no part until a node is loaded into storage.
            whole = whole && in.Bytes(node.members, ScriptMemberBytes(entry.loader));
        }
        if (!whole) {
            error = Printf("the file ends inside node %lld", i);
            return false;
        }
        // The class tables decide how much is read, and the header's size is compared with it. If
        // a class gained a member after the file was written, the reading of later records would
        // otherwise be shifted.
        if (static_cast<int64_t>(in.Position() - start) != node.dataSize) {
            error = Printf("node %lld has a record of %lld bytes where its class reads %lld", i,
                           node.dataSize, static_cast<long long>(in.Position() - start));
            return false;
        }
    }
    if (!in.Int32(entry.node) || (entry.node != -1 && !in.Int32(entry.index))) {
        error = "the file ends inside its entry link";
        return false;
    }
    // The entry has no calling node, so an error text from here names node -1.
    if (entry.node != -1 && !callLink(-1, entry)) {
        return false;
    }
    if (entry.node == -1) {
        entry.index = 0;
    }
    // Comes last because the graph walk indexes with links and class ids that the steps above have
    // checked.
    return CheckGraph(error);
}

// The calls and reads one call may set off, each a vertex: every callable input and every data
// output of every node. An input that passes on leads to the inputs its outputs link to; an
// input or output that reads leads to the outputs its node's data inputs link to. A loop among
// these runs for ever within one frame, and a long path nests as deep on the program's stack.
bool qzScriptImageFile::CheckGraph(std::string& error) const {
    const size_t count = nodes.size();
    std::vector<const qzScriptNodeClass*> classes(count);
    std::vector<size_t> first(count + 1, 0);
    for (size_t i = 0; i < count; ++i) {
        classes[i] = &ClassOf(nodes[i]);
        // first[i] numbers the first vertex of node i, its inputs before its outputs. With 2
        // inputs and 1 output in node 0 and 1 input in node 1, first is 0, 3, 4: vertex 2 is the
        // output of node 0 and vertex 3 the input of node 1.
        first[i + 1] = first[i] + classes[i]->pinIns.size() + classes[i]->dataOuts.size();
    }
    const size_t vertices = first[count];
    // Depth of the longest chain from each vertex; 0 unvisited, -1 on the current path.
    std::vector<int32_t> depth(vertices, 0);

    // The successors of vertex v: (node, is-output, entry index) packed as vertex numbers.
    auto successors = [&](size_t v, std::vector<size_t>& out) {
        out.clear();
        // Finds the last node whose first vertex is not above v. A node without vertices shares
        // its number with the next one and is stepped past: with first at 0, 3, 3, 5, vertex 3
        // belongs to node 2.
        const size_t node = static_cast<size_t>(std::upper_bound(first.begin(), first.end(), v) -
                                                first.begin() - 1);
        const qzScriptNodeClass& nodeClass = *classes[node];
        const size_t local = v - first[node];
        const uint8_t effects = local < nodeClass.pinIns.size()
                                    ? nodeClass.pinIns[local].effects
                                    : nodeClass.dataOuts[local - nodeClass.pinIns.size()].effects;
        // An input that passes on counts as reaching every call link of its node, whichever pin
        // holds it. Both flags may be set, so a vertex can have call and read successors together.
        if (effects & kScriptPassesOn) {
            for (const std::vector<qzScriptLink>& links : nodes[node].calls) {
                for (const qzScriptLink& link : links) {
                    out.push_back(first[link.node] + static_cast<size_t>(link.index));
                }
            }
        }
        if (effects & kScriptReadsInputs) {
            for (const qzScriptLink& link : nodes[node].data) {
                if (link.node != -1) {
                    out.push_back(first[link.node] + classes[link.node]->pinIns.size() +
                                  static_cast<size_t>(link.index));
                }
            }
        }
    };

    // The walk is depth-first on an explicit stack, as recursion here could itself go as deep as
    // the image's links. The field at is the position of the next successor to visit.
    struct Frame {
        size_t vertex;
        std::vector<size_t> next;
        size_t at;
    };
    std::vector<Frame> stack;
    for (size_t root = 0; root < vertices; ++root) {
        if (depth[root] != 0) {
            continue;
        }
        stack.push_back({root, {}, 0});
        successors(root, stack.back().next);
        depth[root] = -1;
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.at < top.next.size()) {
                // The successor is copied out and at advanced before the push below, which may
                // move the frames and leave top dangling; the continue then fetches top anew.
                const size_t next = top.next[top.at++];
                // Meeting a vertex of the current path closes a loop. One with a positive depth
                // was finished on another path and may be shared freely.
                if (depth[next] == -1) {
                    const size_t node = static_cast<size_t>(
                        std::upper_bound(first.begin(), first.end(), next) - first.begin() - 1);
                    error = Printf("its links loop through node %lld within one frame", node);
                    return false;
                }
                if (depth[next] == 0) {
                    depth[next] = -1;
                    stack.push_back({next, {}, 0});
                    successors(next, stack.back().next);
                }
                continue;
            }
            // The successors are finished by now, so their depths are positive. A vertex without
            // successors gets 1, and a chain of three gets 3, 2, 1 from its head. A chain of 4096
            // vertices passes and one of 4097 is refused.
            int32_t deepest = 0;
            for (size_t next : top.next) {
                deepest = std::max(deepest, depth[next]);
            }
            if (deepest + 1 > kMaxScriptNesting) {
                error = Printf("its calls and reads nest more than %lld deep", kMaxScriptNesting);
                return false;
            }
            depth[top.vertex] = deepest + 1;
            stack.pop_back();
        }
    }
    return true;
}

// Also updates the object: storageSize, the data sizes and the lengths of the member arrays are
// brought into line, while recordOffset keeps its old value.
std::vector<uint8_t> qzScriptImageFile::Write() {
    storageSize = static_cast<int32_t>(std::max<int64_t>(storageSize, NeededStorage()));
    // The records are built first, because the headers that precede them in the file carry their
    // sizes.
    std::vector<uint8_t> body;
    for (qzScriptImageNode& node : nodes) {
        const qzScriptNodeClass& nodeClass = ClassOf(node);
        const size_t start = body.size();
        for (size_t p = 0; p < nodeClass.pinOuts.size(); ++p) {
            const std::vector<qzScriptLink> none;
            // Missing lists count as unlinked, so a node filled in by hand may have fewer than its
            // class has pins.
            const std::vector<qzScriptLink>& links = p < node.calls.size() ? node.calls[p] : none;
            if (nodeClass.pinOuts[p].loader == qzScriptLoader::kCallPinList) {
                PutInt32(body, static_cast<int32_t>(links.size()));
                for (const qzScriptLink& link : links) {
                    PutInt32(body, link.node);
                    PutInt32(body, link.index);
                }
            } else if (links.empty() || links[0].node == -1) {
                // No index follows the -1; Read would take one for the start of the next link.
                PutInt32(body, -1);
            } else {
                PutInt32(body, links[0].node);
                PutInt32(body, links[0].index);
            }
        }
        for (size_t d = 0; d < nodeClass.dataIns.size(); ++d) {
            const qzScriptLink link = d < node.data.size() ? node.data[d] : qzScriptLink{};
            PutInt32(body, link.node);
            if (link.node != -1) {
                PutInt32(body, link.index);
            }
        }
        size_t memberBytes = 0;
        for (const qzScriptSlotEntry& entry : nodeClass.members) {
            memberBytes += static_cast<size_t>(ScriptMemberBytes(entry.loader));
        }
        // Pads with zeros or cuts the tail to the length the table asks for, since Read refuses a
        // record of another length.
        node.members.resize(memberBytes, 0);
        body.insert(body.end(), node.members.begin(), node.members.end());
        // One linked pin, one unlinked data input and a 12-byte member give 8 + 4 + 12 = 24.
        node.dataSize = static_cast<int32_t>(body.size() - start);
    }
    std::vector<uint8_t> out = {'Q', 'Z', '2'};
    PutInt32(out, storageSize);
    PutInt32(out, static_cast<int32_t>(nodes.size()));
    for (const qzScriptImageNode& node : nodes) {
        PutInt32(out, node.classId);
        PutInt32(out, node.dataSize);
    }
    out.insert(out.end(), body.begin(), body.end());
    PutInt32(out, entry.node);
    if (entry.node != -1) {
        PutInt32(out, entry.index);
    }
    return out;
}

// Returns false so that a builder can record and return in one statement. Later complaints are
// dropped because they often follow from the first.
bool qzScriptImageFile::Fail(const std::string& what) {
    if (buildError.empty()) {
        buildError = what;
    }
    return false;
}

// More than a test: a bad index is also recorded through Fail.
bool qzScriptImageFile::ValidNode(int32_t node) {
    return (node >= 0 && static_cast<size_t>(node) < nodes.size()) ||
           Fail(Printf("there is no node %lld", node));
}

// Lists and members get their sizes here, and the other builders index them without a further
// check. A returned -1 that is passed on is caught by ValidNode, so a tool can make a run of
// builder calls and look at buildError once at the end.
int32_t qzScriptImageFile::AddNode(const char* className) {
    qzScriptImageNode node;
    node.classId = HashName(className);
    const qzScriptNodeClass* nodeClass = FindScriptNodeClass(node.classId);
    if (nodeClass == nullptr) {
        Fail(std::string("no node class is named ") + className);
        return -1;
    }
    node.calls.resize(nodeClass->pinOuts.size());
    node.data.resize(nodeClass->dataIns.size());
    size_t memberBytes = 0;
    for (const qzScriptSlotEntry& entry : nodeClass->members) {
        memberBytes += static_cast<size_t>(ScriptMemberBytes(entry.loader));
    }
    node.members.assign(memberBytes, 0);
    nodes.push_back(std::move(node));
    return static_cast<int32_t>(nodes.size() - 1);
}

bool qzScriptImageFile::LinkCall(int32_t from, const char* pinOut, int32_t to, const char* pinIn) {
    if (!ValidNode(from) || !ValidNode(to)) {
        return false;
    }
    const qzScriptNodeClass& source = ClassOf(nodes[from]);
    const int32_t out = IndexByName(source.pinOuts, pinOut);
    const int32_t in = IndexByName(ClassOf(nodes[to]).pinIns, pinIn);
    if (out < 0 || in < 0) {
        return Fail(std::string("no call link from ") + pinOut + " to " + pinIn);
    }
    std::vector<qzScriptLink>& links = nodes[from].calls[out];
    if (source.pinOuts[out].loader == qzScriptLoader::kCallPinList) {
        links.push_back({to, in});
    } else {
        // A single pin holds one link, so linking it again replaces the earlier target.
        links.assign(1, {to, in});
    }
    return true;
}

bool qzScriptImageFile::LinkData(int32_t to, const char* dataIn, int32_t from,
                                 const char* dataOut) {
    if (!ValidNode(from) || !ValidNode(to)) {
        return false;
    }
    // The reading node is the first argument, the reverse of LinkCall. Only names are matched
    // here; whether the output fits the input is judged by Read.
    const int32_t in = IndexByName(ClassOf(nodes[to]).dataIns, dataIn);
    const int32_t out = IndexByName(ClassOf(nodes[from]).dataOuts, dataOut);
    if (out < 0 || in < 0) {
        return Fail(std::string("no data link from ") + dataOut + " to " + dataIn);
    }
    nodes[to].data[in] = {from, out};
    return true;
}

bool qzScriptImageFile::SetEntry(int32_t node, const char* pinIn) {
    if (!ValidNode(node)) {
        return false;
    }
    const int32_t in = IndexByName(ClassOf(nodes[node]).pinIns, pinIn);
    if (in < 0) {
        return Fail(std::string("no entry input ") + pinIn);
    }
    entry = {node, in};
    return true;
}

bool qzScriptImageFile::SetMember(int32_t node, const char* member, const void* bytes,
                                  int32_t count) {
    if (!ValidNode(node)) {
        return false;
    }
    const qzScriptNodeClass& nodeClass = ClassOf(nodes[node]);
    const int32_t index = IndexByName(nodeClass.members, member);
    // The size must match exactly, because the memcpy below copies count bytes into the slot of
    // this member.
    if (index < 0 || ScriptMemberBytes(nodeClass.members[index].loader) != count) {
        return Fail(std::string("no member ") + member + " of that size");
    }
    // The slot starts after the members before it in the table: with sizes 4, 12 and 4, the third
    // begins at 16.
    size_t at = 0;
    for (int32_t i = 0; i < index; ++i) {
        at += static_cast<size_t>(ScriptMemberBytes(nodeClass.members[i].loader));
    }
    std::memcpy(nodes[node].members.data() + at, bytes, static_cast<size_t>(count));
    return true;
}

// Three floats make up the 12 bytes, so this fails for a class whose Data member has another size.
bool qzScriptImageFile::SetVector(int32_t node, float x, float y, float z) {
    const float value[3] = {x, y, z};
    return SetMember(node, "Data", value, 12);
}
