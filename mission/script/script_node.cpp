/*
 * Keeps the registry of script node classes and the function tables that links index, and loads a
 * node's pins and members from an image stream. RegisterScriptNodeClass gives a class's functions
 * their table indices; LoadScriptNode later walks the class tables, and the pins resolve their
 * links against the node addresses and classes in the context. A link that cannot be resolved sets
 * context.failed and is not made, so that flag has to be looked at after loading. Index 0 doubles
 * as the fallback in both tables: a call that does nothing, or a getter of the number 0.
 */
#include "mission/script/script_node.h"

#include "foundation/console.h"
#include "foundation/input_stream.h"
#include "foundation/math/matrix.h"
#include "foundation/name_hash.h"
#include "mission/script/frame_scheduler.h"

#include <cstdio>

namespace {

// Sits at entry 0 of the call table, so a call through index 0 has no effect.
void CallNothing(void*, void*) {}

// The copying getters of the unlinked data inputs.
void DefaultNumber(void*, void*, void* destination) {
    // The destination is untyped, so memcpy writes it without demands on its alignment.
    const int32_t value = 0;
    std::memcpy(destination, &value, sizeof value);
}
void DefaultReal(void*, void*, void* destination) {
    const float value = 0.0f;
    std::memcpy(destination, &value, sizeof value);
}
void DefaultVector(void*, void*, void* destination) {
    const float value[3] = {0.0f, 0.0f, 0.0f};
    std::memcpy(destination, value, sizeof value);
}
// Ones, where the number, real and vector defaults are zeros.
void DefaultFourFloats(void*, void*, void* destination) {
    const float value[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::memcpy(destination, value, sizeof value);
}
void DefaultMatrix(void*, void*, void* destination) {
    std::memcpy(destination, kIdentityMatrix.m, sizeof kIdentityMatrix.m);
}

// The leading table entries in use. They must match the initializers of the tables below: too
// small a start would let the first registration overwrite a default.
uint32_t callFunctionCount = 1;
uint32_t dataFunctionCount = qzScriptDataPin::kDefaultGetters;

// Returns the existing index of a function, or appends it. The search comes before the capacity
// test, so a known function is still found in a full table. A new one then gets index 0, the
// fallback entry, and the console message is the sole sign of it.
template <typename Function>
uint32_t IndexOf(Function function, Function* table, uint32_t& count, const char* kind) {
    for (uint32_t i = 0; i < count; ++i) {
        if (table[i] == function) {
            return i;
        }
    }
    if (count == kScriptFunctionCapacity) {
        ConsolePrintf(&g_Console, "Script nodes: the table of %s functions is full", kind);
        return 0;
    }
    table[count] = function;
    return count++;
}

// The node and entry a link names, when the tables hold them; else the link is refused.
bool ResolveNode(qzScriptLinkContext& context, int32_t node, uint8_t*& address,
                 const qzScriptNodeClass*& nodeClass) {
    // The classes vector is indexed by the same number without a check of its own, so it must be
    // at least as long as nodes. A null class marks a node that cannot be linked to.
    if (node < 0 || static_cast<size_t>(node) >= context.nodes->size() ||
        (*context.classes)[node] == nullptr) {
        context.failed = true;
        return false;
    }
    address = (*context.nodes)[node];
    nodeClass = (*context.classes)[node];
    return true;
}

// The address of the node a link names and the function of its entry in `table` (the class's
// PinIn or DataOut table), when the tables hold both; else the link is refused.
template <typename Entry>
bool ResolveLink(qzScriptLinkContext& context, int32_t node, int32_t entry,
                 std::vector<Entry> qzScriptNodeClass::*table, uint8_t*& address,
                 uint32_t& function) {
    const qzScriptNodeClass* nodeClass = nullptr;
    if (!ResolveNode(context, node, address, nodeClass)) {
        return false;
    }
    // The pointer to member picks the table, so calls and data reads share one range check.
    const std::vector<Entry>& entries = nodeClass->*table;
    if (entry < 0 || static_cast<size_t>(entry) >= entries.size()) {
        context.failed = true;
        return false;
    }
    function = entries[entry].functionIndex;
    return true;
}

bool ResolveCall(qzScriptLinkContext& context, int32_t node, int32_t pinIn, uint8_t*& address,
                 uint32_t& function) {
    return ResolveLink(context, node, pinIn, &qzScriptNodeClass::pinIns, address, function);
}

int32_t ReadInt32(qzScriptLinkContext& context) {
    return static_cast<int32_t>(context.stream->ReadU32());
}

// A link's node index and entry index; false for an unlinked one (-1), which takes 4 bytes.
bool ReadLink(qzScriptLinkContext& context, int32_t& node, int32_t& entry) {
    node = ReadInt32(context);
    // An unlinked pin is normal and no failure. No entry index follows it, so reading one would
    // eat into the next link.
    if (node == -1) {
        return false;
    }
    entry = ReadInt32(context);
    return true;
}

// The format gets the name first and then up to three integers; those it does not use are ignored
// by snprintf. A line is cut at 511 characters.
void AppendFormat(std::u16string& text, const char* format, const char* name, int32_t a,
                  int32_t b = 0, int32_t c = 0) {
    char line[512];
    std::snprintf(line, sizeof line, format, name, a, b, c);
    for (const char* p = line; *p != 0; ++p) {
        // Goes through unsigned char so that a byte such as 0xE9 becomes 0x00E9 and is not
        // sign-extended to 0xFFE9.
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    }
}

}  // namespace

qzScriptCallFunction g_ScriptCallFunctions[kScriptFunctionCapacity] = {&CallNothing};
// The order matters: the qzScriptDataPin constructor uses its default type directly as an index
// into these getters.
qzScriptDataFunction g_ScriptDataFunctions[kScriptFunctionCapacity] = {
    &DefaultNumber, &DefaultReal, &DefaultVector, &DefaultFourFloats, &DefaultMatrix};

// What an output of this type writes. An unlisted code counts as 64 bytes, the widest, so Read
// refuses it for a 4-byte or 12-byte input.
int32_t ScriptValueBytes(int32_t typeCode) {
    switch (typeCode) {
        case kScriptNumber:
        case kScriptReal:
            return 4;
        case kScriptVector:
            return 12;
        case kScriptFourFloats:
            return 16;
        default:
            return 64;
    }
}

// The room an input offers. It differs from ScriptValueBytes for four floats: 16 bytes are
// written, but 64 are there, so a matrix output may feed such an input.
int32_t ScriptDestinationBytes(int32_t typeCode) {
    switch (typeCode) {
        case kScriptNumber:
        case kScriptReal:
            return 4;
        case kScriptVector:
            return 12;
        default:
            return 64;  // four floats and matrices are read into a matrix-sized destination
    }
}

uint32_t ScriptCallFunctionIndex(qzScriptCallFunction function) {
    return IndexOf(function, g_ScriptCallFunctions, callFunctionCount, "callable-input");
}

uint32_t ScriptDataFunctionIndex(qzScriptDataFunction function) {
    return IndexOf(function, g_ScriptDataFunctions, dataFunctionCount, "data-output");
}

// The target is kept as a 32-bit distance from Base(), so the two must lie within 2 GB of each
// other.
void qzScriptCallPin::Link(void* target, uint32_t functionIndex) {
    targetOffset_ = static_cast<int32_t>(static_cast<char*>(target) - Base());
    function_ = functionIndex;
}

void qzScriptCallPin::Load(qzScriptLinkContext& context) {
    int32_t node = 0, pinIn = 0;
    uint8_t* address = nullptr;
    uint32_t function = 0;
    // An unlinked or refused link leaves the pin as it was.
    if (ReadLink(context, node, pinIn) && ResolveCall(context, node, pinIn, address, function)) {
        Link(address, function);
    }
}

void qzScriptCallPinList::CallAll(void* run) const {
    for (int32_t i = 0; i < count_; ++i) {
        Call(i, run);
    }
}

void qzScriptCallPinList::Schedule(int32_t i, qzFrameScheduler* scheduler, uint32_t delay) const {
    // The scheduler gets the bare target address, so the node must still exist when the call falls
    // due.
    const qzScriptCallLink link = Elements()[i];
    scheduler->ScheduleCall(link.target, link.function, delay);
}

void qzScriptCallPinList::ScheduleAll(qzFrameScheduler* scheduler, uint32_t delay) const {
    for (int32_t i = 0; i < count_; ++i) {
        Schedule(i, scheduler, delay);
    }
}

void qzScriptCallPinList::Load(qzScriptLinkContext& context) {
    // Drops the elements of an earlier load, which would leak otherwise, and leaves the list empty
    // if this load is refused.
    Free();
    const int32_t count = ReadInt32(context);
    // Each element takes 8 bytes of the stream: a count beyond what is left is refused.
    const int64_t left = static_cast<int64_t>(context.stream->Size()) - context.stream->Tell();
    // Checked before reserve, so a damaged count cannot ask for more memory than the stream could
    // fill: 3 elements need 24 bytes. The product is taken in 64 bits to keep it from overflowing.
    if (count < 0 || static_cast<int64_t>(count) * 8 > left) {
        context.failed = true;
        return;
    }
    // Gathered in a local vector and attached once the last link has resolved, so the list is
    // either complete or empty.
    std::vector<qzScriptCallLink> links;
    links.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t node = ReadInt32(context);
        const int32_t pinIn = ReadInt32(context);
        uint8_t* address = nullptr;
        uint32_t function = 0;
        // Unlike a single pin, an element of -1 is refused. The stream may then stand in the
        // middle of the list, so what is read after it has no meaning.
        if (!ResolveCall(context, node, pinIn, address, function)) {
            return;
        }
        // Elements hold the function pointer itself, where a single pin holds the table index.
        links.push_back({address, g_ScriptCallFunctions[function]});
    }
    if (count > 0) {
        // Allocated with new[] to match the delete[] in Free. With a count of 0 the pointer stays
        // null.
        qzScriptCallLink* elements = new qzScriptCallLink[static_cast<size_t>(count)];
        std::memcpy(elements, links.data(), links.size() * sizeof(qzScriptCallLink));
        SetElements(elements);
        count_ = count;
    }
}

// Can be called twice: the pointer is cleared, and deleting null does nothing.
void qzScriptCallPinList::Free() {
    delete[] Elements();
    SetElements(nullptr);
    count_ = 0;
}

// A default type outside the table's default getters falls back to 0, the number getter.
qzScriptDataPin::qzScriptDataPin(int32_t defaultType)
    : getter_(defaultType >= 0 && defaultType < static_cast<int32_t>(kDefaultGetters)
                  ? static_cast<uint32_t>(defaultType)
                  : 0u) {}

void qzScriptDataPin::Link(void* source, uint32_t getterIndex) {
    sourceOffset_ = static_cast<int32_t>(static_cast<char*>(source) - Base());
    getter_ = getterIndex;
}

void qzScriptDataPin::Load(qzScriptLinkContext& context) {
    int32_t node = 0, dataOut = 0;
    uint8_t* address = nullptr;
    uint32_t getter = 0;
    // When no link is made the pin keeps its getter, which for a new pin is the default.
    if (ReadLink(context, node, dataOut) &&
        ResolveLink(context, node, dataOut, &qzScriptNodeClass::dataOuts, address, getter)) {
        Link(address, getter);
    }
}

// Pin loaders give 0, so such an entry in a member table takes no bytes from the file.
int32_t ScriptMemberBytes(qzScriptLoader loader) {
    switch (loader) {
        case qzScriptLoader::kBytes4:
            return 4;
        case qzScriptLoader::kBytes12:
            return 12;
        case qzScriptLoader::kBytes16:
            return 16;
        case qzScriptLoader::kBytes64:
            return 64;
        default:
            return 0;
    }
}

// The address must hold a constructed node, because loading a pin list first frees the elements it
// holds. Links take just the address of their target, so the target's own record may come later.
// The order of the three loops is the order of the record in the file.
void LoadScriptNode(void* address, const qzScriptNodeClass& nodeClass,
                    qzScriptLinkContext& context) {
    uint8_t* node = static_cast<uint8_t*>(address);
    for (const qzScriptSlotEntry& entry : nodeClass.pinOuts) {
        if (entry.loader == qzScriptLoader::kCallPinList) {
            reinterpret_cast<qzScriptCallPinList*>(node + entry.offset)->Load(context);
        } else {
            reinterpret_cast<qzScriptCallPin*>(node + entry.offset)->Load(context);
        }
    }
    for (const qzScriptSlotEntry& entry : nodeClass.dataIns) {
        reinterpret_cast<qzScriptDataPin*>(node + entry.offset)->Load(context);
    }
    for (const qzScriptSlotEntry& entry : nodeClass.members) {
        // Packed bytes from the file go to the member's offset in the node, so gaps between
        // members there are left untouched.
        context.stream->ReadBytes(node + entry.offset, ScriptMemberBytes(entry.loader));
    }
}

// Built on first use, so classes can be registered from static initializers in whatever order
// those run.
qzScriptNodeRegistry& ScriptNodeRegistry() {
    static qzScriptNodeRegistry registry;
    return registry;
}

bool RegisterScriptNodeClass(qzScriptNodeClass nodeClass) {
    const int32_t id = HashName(nodeClass.name);
    qzScriptNodeRegistry& registry = ScriptNodeRegistry();
    // Tested before function indices are given out, so a refused class takes no table entries. Two
    // different names with the same hash also count as duplicates, since images store just the
    // hash.
    if (registry.count(id) != 0) {
        return false;
    }
    // The class was passed by value, so the indices are filled into this copy before it moves into
    // the registry.
    for (qzScriptPinInEntry& entry : nodeClass.pinIns) {
        entry.functionIndex = ScriptCallFunctionIndex(entry.function);
    }
    for (qzScriptDataOutEntry& entry : nodeClass.dataOuts) {
        entry.functionIndex = ScriptDataFunctionIndex(entry.function);
    }
    registry.emplace(id, std::move(nodeClass));
    return true;
}

// The class stays owned by the registry. Null means an unknown id, which callers have to test for.
const qzScriptNodeClass* FindScriptNodeClass(int32_t classId) {
    const qzScriptNodeRegistry& registry = ScriptNodeRegistry();
    const auto found = registry.find(classId);
    return found == registry.end() ? nullptr : &found->second;
}

qzSharedString DumpScriptNodeRegistry(const qzScriptNodeRegistry& registry) {
    std::u16string text = u"<Root>\r\n";
    for (const auto& [id, nodeClass] : registry) {
        AppendFormat(text, "\t<%s Size=\"%d\">\r\n", nodeClass.name, nodeClass.size);
        // Callable inputs and data outputs are functions and not slots in the node, so their lines
        // carry no offset.
        for (const qzScriptPinInEntry& entry : nodeClass.pinIns) {
            AppendFormat(text, "\t\t<PinIn Name=\"%s\" Flags=\"%d\"/>\r\n", entry.name,
                         entry.typeCode);
        }
        for (const qzScriptSlotEntry& entry : nodeClass.pinOuts) {
            AppendFormat(text, "\t\t<PinOut Name=\"%s\" Offset=\"%d\" Flags=\"%d\"/>\r\n",
                         entry.name, entry.offset, entry.typeCode);
        }
        for (const qzScriptSlotEntry& entry : nodeClass.dataIns) {
            AppendFormat(text, "\t\t<DataIn Name=\"%s\" Offset=\"%d\" Flags=\"%d\"/>\r\n",
                         entry.name, entry.offset, entry.typeCode);
        }
        for (const qzScriptDataOutEntry& entry : nodeClass.dataOuts) {
            AppendFormat(text, "\t\t<DataOut Name=\"%s\" Flags=\"%d\"/>\r\n", entry.name,
                         entry.typeCode);
        }
        for (const qzScriptSlotEntry& entry : nodeClass.members) {
            AppendFormat(text, "\t\t<Member Name=\"%s\" Offset=\"%d\" Flags=\"%d\"/>\r\n",
                         entry.name, entry.offset, entry.typeCode);
        }
        // The 0 fills the required integer parameter; the format does not print it.
        AppendFormat(text, "\t</%s>\r\n\r\n", nodeClass.name, 0);
    }
    text += u"</Root>\r\n";
    return qzSharedString::FromWide(text.data(), static_cast<int32_t>(text.size()));
}
