// The visual-script node runtime: what every node class of a compiled script shares.
//
// A compiled script is a graph of small nodes, each an instance of a registered node class,
// joined by two kinds of link. A call link joins a node's call output (`qzScriptCallPin`) to a
// callable input of another node and carries control, at once or a number of frames later
// through the frame scheduler. A data link joins a node's data input (`qzScriptDataPin`) to a
// data output of another node and carries a value on demand: every read recomputes the value
// through the whole chain of linked outputs, nothing is cached or pushed.
//
// Every call and every read passes one pointer, the run argument, unchanged from node to node;
// the script module passes its `qzFrameScheduler` (mission/script/frame_scheduler.h).
//
// A node class is described once for the process by a `qzScriptNodeClass`: its size, its three
// operations (build in place, tear down in place, load links and members from an image) and five
// tables (callable inputs, call outputs, data inputs, data outputs, members). A link in an image
// names a callable input or a data output by its index in the target class's table. The class
// descriptions live in `ScriptNodeRegistry()`, ordered by class id (`HashName` of the class
// name); the first description entered under an id stays.
//
// Decisions taken here:
// - Node storage keeps the sizes and offsets that images are compiled against (a call pin and a
//   data pin are 8 bytes each), so a pin holds 32-bit handles instead of native pointers: the
//   distance in bytes from the pin to the node it links to (all nodes of an image share one
//   block) and the index of the function in a process-wide function table. A call or a read
//   still costs one indirect call. Nodes lie at multiples of 4 bytes; fields wider than 4 bytes
//   are copied in and out byte-wise.
// - Elements of a call pin list live outside the node storage and hold native addresses.
// - The runtime checks every link against the tables while an image loads
//   (mission/script/script_image_file.h); a pin loader that meets a link the tables do not hold
//   leaves the pin unlinked and marks the load failed, so nothing reaches past a table.
// - A data read always writes into a destination that holds the input's default value first,
//   and a link is refused when its output writes or reads more bytes than the input's
//   destination holds (`ScriptValueBytes`, `ScriptDestinationBytes`).
// - Each callable input and data output says whether it passes control on in the same frame or
//   reads the node's data inputs (`kScriptPassesOn`, `kScriptReadsInputs`). The loader follows
//   these to refuse images whose links loop within one frame or nest deeper than the stack
//   allows.
//
// Scripts run on the main thread only; the registry is filled before any image loads and takes
// no lock.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

class qzInputStream;
struct qzScriptNodeClass;

// (node, run argument): a callable input.
using qzScriptCallFunction = void (*)(void* node, void* run);
// (node, run argument, destination): a data output.
using qzScriptDataFunction = void (*)(void* node, void* run, void* destination);

// Value type codes of the tables.
enum qzScriptTypeCode : int32_t {
    kScriptNumber = 0,      // int32
    kScriptReal = 1,        // float
    kScriptVector = 2,      // 3 floats
    kScriptFourFloats = 3,  // a colour; also the matrix input of the rotate and transform nodes
    kScriptMatrix = 4,      // 16 floats
};

// Bytes a data output of that type writes or reads at its destination.
int32_t ScriptValueBytes(int32_t typeCode);
// Bytes of the destination a data input of that type reads into.
int32_t ScriptDestinationBytes(int32_t typeCode);

// What a callable input or data output does besides its own work.
enum qzScriptEffects : uint8_t {
    kScriptPassesOn = 1,     // calls the node's call outputs at once or within the same frame
    kScriptReadsInputs = 2,  // reads the node's data inputs
};

// The process-wide function tables that pins index. Index 0 of the call table does nothing;
// indices 0 to 4 of the data table copy the defaults of the five type codes.
inline constexpr uint32_t kScriptFunctionCapacity = 4096;
extern qzScriptCallFunction g_ScriptCallFunctions[kScriptFunctionCapacity];
extern qzScriptDataFunction g_ScriptDataFunctions[kScriptFunctionCapacity];
// The index of the function, entered on first use; 0 when the table is full (the function is
// then replaced by the one that does nothing, and a line says so).
uint32_t ScriptCallFunctionIndex(qzScriptCallFunction function);
uint32_t ScriptDataFunctionIndex(qzScriptDataFunction function);

// What a loader reads from an image: the stream, positioned at the node's record, the address
// of every node and the class of every node (null for none), by node index.
struct qzScriptLinkContext {
    qzInputStream* stream = nullptr;
    const std::vector<uint8_t*>* nodes = nullptr;
    const std::vector<const qzScriptNodeClass*>* classes = nullptr;
    bool failed = false;  // a link named something the tables do not hold
};

// A call output: calling it invokes a callable input of the linked node.
class qzScriptCallPin {
public:
    qzScriptCallPin() = default;
    // A pin is only meaningful where it was linked: it is never copied.
    qzScriptCallPin(const qzScriptCallPin&) = delete;
    qzScriptCallPin& operator=(const qzScriptCallPin&) = delete;

    void* Target() const {
        return function_ == 0 ? nullptr : const_cast<char*>(Base()) + targetOffset_;
    }
    uint32_t FunctionIndex() const { return function_; }
    void Call(void* run) const {
        g_ScriptCallFunctions[function_](const_cast<char*>(Base()) + targetOffset_, run);
    }
    // The target lies in the same storage block as the pin.
    void Link(void* target, uint32_t functionIndex);
    // Int32 node index (-1: unlinked, nothing more), then int32 callable-input index.
    void Load(qzScriptLinkContext& context);

private:
    const char* Base() const { return reinterpret_cast<const char*>(this); }

    int32_t targetOffset_ = 0;  // from this pin to the target node
    uint32_t function_ = 0;     // in g_ScriptCallFunctions
};
static_assert(sizeof(qzScriptCallPin) == 8);

// One element of a call pin list: native addresses, outside the node storage.
struct qzScriptCallLink {
    void* target;
    qzScriptCallFunction function;
};

class qzFrameScheduler;

// A call output that fans out to several links. It owns its elements; the node that holds it
// frees them in its Destroy (`Free`).
class qzScriptCallPinList {
public:
    int32_t Count() const { return count_; }
    qzScriptCallLink At(int32_t i) const { return Elements()[i]; }
    void Call(int32_t i, void* run) const {
        const qzScriptCallLink link = Elements()[i];
        link.function(link.target, run);
    }
    void CallAll(void* run) const;
    // Queues the element's call `delay` frames ahead.
    void Schedule(int32_t i, qzFrameScheduler* scheduler, uint32_t delay) const;
    void ScheduleAll(qzFrameScheduler* scheduler, uint32_t delay) const;
    // Int32 count, then count x {int32 node index, int32 callable-input index}.
    void Load(qzScriptLinkContext& context);
    void Free();

private:
    qzScriptCallLink* Elements() const {
        qzScriptCallLink* elements;
        std::memcpy(&elements, elementsBytes_, sizeof elements);
        return elements;
    }
    void SetElements(qzScriptCallLink* elements) {
        std::memcpy(elementsBytes_, &elements, sizeof elements);
    }

    unsigned char elementsBytes_[8] = {};  // the element array, which may lie unaligned here
    int32_t count_ = 0;
    unsigned char reserved_[12] = {};
};
static_assert(sizeof(qzScriptCallPinList) == 24);

// A data input: reading it invokes the linked data output; unlinked, it yields its default.
class qzScriptDataPin {
public:
    // An unlinked input whose default is that of the type code.
    explicit qzScriptDataPin(int32_t defaultType = kScriptNumber);
    qzScriptDataPin(const qzScriptDataPin&) = delete;
    qzScriptDataPin& operator=(const qzScriptDataPin&) = delete;

    void Read(void* run, void* destination) const {
        g_ScriptDataFunctions[getter_](const_cast<char*>(Base()) + sourceOffset_, run, destination);
    }
    bool Linked() const { return getter_ >= kDefaultGetters; }
    void Link(void* source, uint32_t getterIndex);
    // Int32 node index (-1: the default stays, nothing more), then int32 data-output index.
    void Load(qzScriptLinkContext& context);

    static constexpr uint32_t kDefaultGetters = 5;

private:
    const char* Base() const { return reinterpret_cast<const char*>(this); }

    uint32_t getter_;           // in g_ScriptDataFunctions
    int32_t sourceOffset_ = 0;  // from this pin to the source node
};
static_assert(sizeof(qzScriptDataPin) == 8);

// How an entry of the PinOut, DataIn or Member table is read from an image.
enum class qzScriptLoader : uint8_t {
    kCallPin,      // a call link
    kCallPinList,  // a count and that many call links
    kDataPin,      // a data link
    kBytes4,       // a number or a real
    kBytes12,      // a vector
    kBytes16,      // four floats
    kBytes64,      // a matrix
};
// Bytes of a member of that loader; 0 for the link loaders.
int32_t ScriptMemberBytes(qzScriptLoader loader);

struct qzScriptPinInEntry {
    const char* name;
    qzScriptCallFunction function;
    int32_t typeCode;
    uint8_t effects;
    uint32_t functionIndex;  // set when the class is registered
};

struct qzScriptSlotEntry {  // PinOut, DataIn and Member entries
    const char* name;
    int32_t offset;
    qzScriptLoader loader;
    int32_t typeCode;
};

struct qzScriptDataOutEntry {
    const char* name;
    qzScriptDataFunction function;
    int32_t typeCode;
    uint8_t effects;
    uint32_t functionIndex;  // set when the class is registered
};

struct qzScriptNodeOperations {
    // Builds a node in place; returns its size in bytes.
    int32_t (*construct)(void* address);
    // Tears it down in place; returns its size in bytes.
    int32_t (*destroy)(void* address);
    // Reads the node's links and members.
    void (*load)(void* address, const qzScriptNodeClass& nodeClass, qzScriptLinkContext& context);
    // A short text of the node's state for a host's report (flags, timers, values); may be
    // null. Reads the outputs it shows with the run argument.
    std::string (*describe)(void* address, void* run);
};

struct qzScriptNodeClass {
    qzScriptNodeOperations operations;
    int32_t size;
    const char* name;
    std::vector<qzScriptPinInEntry> pinIns;
    std::vector<qzScriptSlotEntry> pinOuts;
    std::vector<qzScriptSlotEntry> dataIns;
    std::vector<qzScriptDataOutEntry> dataOuts;
    std::vector<qzScriptSlotEntry> members;
};

// The Load shared by every built-in class: each PinOut, then each DataIn, then each Member, in
// table order.
void LoadScriptNode(void* address, const qzScriptNodeClass& nodeClass,
                    qzScriptLinkContext& context);

using qzScriptNodeRegistry = std::map<int32_t, qzScriptNodeClass>;

// The process's one registry, empty until a host registers classes.
qzScriptNodeRegistry& ScriptNodeRegistry();
// Enters the class under `HashName` of its name and gives its functions their table indices.
// An id already present keeps its first description; returns whether this one was entered.
bool RegisterScriptNodeClass(qzScriptNodeClass nodeClass);
const qzScriptNodeClass* FindScriptNodeClass(int32_t classId);

// The registry as text: "<Root>", each class with its size and tables, "</Root>", lines ended
// by "\r\n".
qzSharedString DumpScriptNodeRegistry(const qzScriptNodeRegistry& registry = ScriptNodeRegistry());
