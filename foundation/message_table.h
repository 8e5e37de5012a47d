// Messages and the per-class message tables.
//
// Classes talk through named messages. A message is sent as (message id, payload pointer,
// payload size, sender) to the receiver's `Dispatch`; the receiver's class looks the id up in
// its message table, a list of (message id, handler) rows, and falls back to its base class's
// table when the id is not there.
//
// A message is declared once, with the type of its payload, as a `qzMessageKind`:
//
//     namespace qzMessages {
//     inline constexpr qzMessageKind<float> qzUpdate{"qzUpdate"};
//     }
//
// and a class binds its handlers to message kinds in its declaration (see engine_class.h);
// a handler is a member function taking a pointer to the payload type, so a payload of the
// wrong type does not compile. Payloads that stay inside the process may hold native pointers:
// senders pass the real size, and a handler is not called with fewer bytes than its payload
// type holds (a packet from the network carries its own size).
//
// A class's table is filled once, under the global lock `g_MessageTableLock`, when its first
// object is built; after that, building an object costs one flag test. Look-ups take no lock:
// messages are sent on the main thread. Each table remembers its last hit, so sending the same
// message to the same class again costs one comparison; a message the class's chain does not
// handle is mostly turned away before any table is searched, by a mask made at compile time
// from the rows (`qz::messages::MessageMask`, see engine_class.h).
#pragma once

#include "foundation/lock.h"
#include "foundation/registered_name.h"
#include "foundation/shared_string.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

class qzEntity;

// Runs the bound member function; returns 1 when it ran, 0 when the payload was too short.
using qzMessageHandler = int32_t (*)(qzEntity* object, void* payload, int32_t size, int32_t sender);

struct qzMessageRow {
    int32_t messageId;
    qzMessageHandler handler;
};

// Guards the one-time filling of every message table.
extern qzLock g_MessageTableLock;

class qzMessageTable {
public:
    constexpr qzMessageTable() = default;
    qzMessageTable(const qzMessageTable&) = delete;
    qzMessageTable& operator=(const qzMessageTable&) = delete;

    // Called by every constructor of the class; appends the rows the first time only.
    void Fill(std::span<const qzMessageRow> rows) {
        if (!done_.load(std::memory_order_acquire)) {
            FillOnce(rows);
        }
    }

    // The row for the id, or null. A hit becomes the remembered row.
    const qzMessageRow* Find(int32_t messageId) const {
        const qzMessageRow* cached = cache_.load(std::memory_order_relaxed);
        if (cached->messageId == messageId && messageId != 0) {
            return cached;
        }
        return FindAndRemember(messageId);
    }

    // The rows in registration order; empty until the class's first object is built.
    std::span<const qzMessageRow> Rows() const { return rows_; }

private:
    void FillOnce(std::span<const qzMessageRow> rows);
    const qzMessageRow* FindAndRemember(int32_t messageId) const;

    // Where the remembered row starts: id 0 is no name's id.
    static constexpr qzMessageRow kNoRow{0, nullptr};

    std::atomic<bool> done_{false};
    bool registered_ = false;  // under g_MessageTableLock
    std::vector<qzMessageRow> rows_;
    // Shared by every object of the class; a relaxed atomic so that a stray send from another
    // thread is a stale hint, never a torn pointer.
    mutable std::atomic<const qzMessageRow*> cache_{&kNoRow};
};

// A message: its registered name and the type of its payload (void for none).
template <typename Payload>
class qzMessageKind : public qzRegisteredName {
public:
    using PayloadType = Payload;
    consteval explicit qzMessageKind(const char* name) : qzRegisteredName(name) {}
};

// The process's list of messages: each id with the name and the payload size it was entered
// with. Senders enter a message once before their first send. Two declarations of one name with
// different payloads, or two names whose ids collide, are a clash: the first entry stays, the
// clash is kept (see MessageClashes) and logged, since a receiver would read the wrong payload.
struct qzMessageEntry {
    int32_t id = 0;
    qzSharedString name;
    int32_t payloadSize = -1;  // -1 where the sender did not say
};

// Enters the id with its name and payload size (-1: not known); an id already there keeps its
// entry. False on a clash.
bool RegisterMessage(int32_t messageId, const qzSharedString& name, int32_t payloadSize);
// Enters the name alone (payload size not known).
void RegisterMessageName(int32_t messageId, const qzSharedString& name);
// The name entered for the id, or null.
const qzSharedString* FindMessageName(int32_t messageId);
// Every entered message, by id.
std::vector<qzMessageEntry> RegisteredMessages();
// One line per clash seen so far ("qzRender: 12 bytes, and 56 bytes").
std::vector<std::string> MessageClashes();

template <typename Payload>
void RegisterMessageName(const qzMessageKind<Payload>& kind) {
    if constexpr (std::is_void_v<Payload>) {
        RegisterMessage(kind.Id(), kind.String(), 0);
    } else {
        RegisterMessage(kind.Id(), kind.String(), static_cast<int32_t>(sizeof(Payload)));
    }
}

namespace qz::messages {

// The handler stored in a row: checks the payload size and calls Class::*Method, which takes
// either a pointer to the payload or nothing.
template <class Class, const auto& Kind, auto Method>
int32_t CallHandler(qzEntity* object, void* payload, int32_t size, int32_t sender) {
    using Payload = typename std::remove_cvref_t<decltype(Kind)>::PayloadType;
    Class* self = static_cast<Class*>(object);
    if constexpr (std::is_invocable_v<decltype(Method), Class*>) {
        (self->*Method)();
    } else {
        if constexpr (!std::is_void_v<Payload>) {
            if (size < 0 || static_cast<size_t>(size) < sizeof(Payload)) {
                return 0;
            }
        }
        (self->*Method)(static_cast<Payload*>(payload));
    }
    return 1;
}

template <class Class, const auto& Kind, auto Method>
constexpr qzMessageRow Bind() {
    using Payload = typename std::remove_cvref_t<decltype(Kind)>::PayloadType;
    static_assert(std::is_member_function_pointer_v<decltype(Method)>,
                  "a message handler is a member function");
    static_assert(std::is_invocable_v<decltype(Method), Class*, Payload*> ||
                      std::is_invocable_v<decltype(Method), Class*>,
                  "the handler must take a pointer to the message's payload type, or nothing");
    return qzMessageRow{Kind.Id(), &CallHandler<Class, Kind, Method>};
}

template <typename... Rows>
constexpr auto MakeRows(Rows... rows) {
    return std::array<qzMessageRow, sizeof...(Rows)>{rows...};
}

// One of 64 bits, picked by a message id (the top bits of a multiplicative hash, since ids are
// CRCs whose low bits alone would do as well but the product spreads nearby ids too).
constexpr uint64_t MessageBit(int32_t messageId) {
    return uint64_t{1} << ((static_cast<uint32_t>(messageId) * 0x9E3779B1u) >> 26);
}

// The bits of every row's message: a message whose bit is clear has no row.
template <size_t Count>
constexpr uint64_t MessageMask(const std::array<qzMessageRow, Count>& rows) {
    uint64_t mask = 0;
    for (const qzMessageRow& row : rows) {
        mask |= MessageBit(row.messageId);
    }
    return mask;
}

}  // namespace qz::messages
