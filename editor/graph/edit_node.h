// The editor classes: a graph node that carries one complete runtime mission object (its
// runtime part), and how such a class answers for its type and routes its messages.
//
// An editor class `qzEditX` derives from `qzTriggerNode` (graph_node.h) first and from the
// runtime class qzX second, through `qzEditNode`:
//
//     class qzEditTimeTrigger : public qzEditNode<qzEditTimeTrigger, qzTimeTrigger> {
//         QZ_EDIT_CLASS(qzEditTimeTrigger)
//     public:
//         qzEditTimeTrigger();                       // description lines, colours, bindings
//         void RefreshAfterLoad() override;          // what the node does after loading
//     };
//
// The runtime part is what the document's entity manager holds under an entity id, what link
// lists name, what the mission file stores and what the game later loads. It keeps every
// operation of qzX except:
// - `GetTypeName` answers the editor class's name qzEditX (no name id is made for it);
// - `GetTypeId` and `IsKindOf` answer as qzX does (its id, and its ancestors' for the is-a
//   test), so the writer stores the object under qzX's class id and with qzX's own record, and a
//   search by type finds it as a qzX;
// - `HandlesMessage` and `Dispatch` search the editor class's own table first, then the runtime
//   class's tables; a message in both is answered by the editor class only. The table holds
//   `qzSerializeLoad` (the runtime class's Load, then `RefreshAfterLoad`) and
//   `qzGetNodeMessage` (the node writes its own address into the slot), in that order; a class
//   that takes the free camera's placement or the render broadcast declares its own
//   `EditRows()` with those handlers first. Handlers receive the node. The table is filled once,
//   when the first node of the class is built, under the engine's message-table lock;
// - deleting the runtime part (through its entity manager, or `qzTriggerDestroy`) deletes the
//   whole node, since the entity's destructor is the node's.
//
// A runtime class based on `qzTrigger` has its own target list bound to link kind 0 by this
// layer; other bindings, description lines and colours are each kind's. Main thread only.
#pragma once

#include "editor/graph/graph_node.h"
#include "foundation/entity.h"
#include "foundation/message_table.h"
#include "foundation/shared_string.h"
#include "mission/core/serialize_load.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_messages.h"
#include "mission/core/trigger_payloads.h"
#include "scene/level.h"

#include <cstdint>
#include <type_traits>

// Names an editor class; put it first in the class body.
#define QZ_EDIT_CLASS(Class)                                                   \
public:                                                                        \
    using ThisClass = Class;                                                   \
    static const qzSharedString& EditClassName() {                             \
        static const qzSharedString name = qzSharedString::FromNarrow(#Class); \
        return name;                                                           \
    }                                                                          \
                                                                               \
private:

template <class Derived, class Runtime>
class qzEditNode : public qzTriggerNode, public Runtime {
public:
    using ThisClass = qzEditNode;
    using RuntimeClass = Runtime;

    // The editor class's table: loading, then the node question.
    static constexpr auto EditRows() {
        return ::qz::messages::MakeRows(QZ_ON(qzMessages::qzSerializeLoad, Load),
                                        QZ_ON(qzMessages::qzGetNodeMessage, OnGetNodeMessage));
    }

    qzEditNode() {
        static constexpr auto rows = Derived::EditRows();
        editTable_.Fill(rows);
        if constexpr (std::is_base_of_v<qzTrigger, Runtime>) {
            BindLinkList(this->Targets(), kLinkNormal);
        }
    }
    ~qzEditNode() override = default;

    // The type layer of the runtime part.
    const qzSharedString* GetTypeName() const override { return &Derived::EditClassName(); }
    int32_t GetTypeId() const override { return Runtime::kTypeId; }
    bool IsKindOf(int32_t typeId) const override { return Runtime::StaticIsKindOf(typeId); }
    bool HandlesMessage(int32_t messageId) const override {
        return editTable_.Find(messageId) != nullptr || Runtime::HandlesMessage(messageId);
    }
    int32_t Dispatch(int32_t messageId, void* payload, int32_t size, int32_t sender) override {
        if (const qzMessageRow* row = editTable_.Find(messageId)) {
            return row->handler(RuntimeEntity(), payload, size, sender);
        }
        return Runtime::Dispatch(messageId, payload, size, sender);
    }

    // The runtime class's Load, then the node's refresh.
    void Load(qzSerializeLoad* reader) override {
        Runtime::Load(reader);
        RefreshAfterLoad();
    }
    void OnGetNodeMessage(qzGraphNode** slot) { *slot = static_cast<qzGraphNode*>(this); }

    qzEntity* GetRuntimeObject() override { return RuntimeEntity(); }
    Runtime& GetRuntime() { return *this; }

    qzIntRect RuntimeBoxRect() const override {
        if constexpr (std::is_base_of_v<qzTrigger, Runtime>) {
            return this->GetBoxRect();
        } else {
            return this->boxRect;
        }
    }
    void SetRuntimeBoxRect(const qzIntRect& rect) override {
        if constexpr (std::is_base_of_v<qzTrigger, Runtime>) {
            this->SetBoxRect(rect);
        } else {
            this->boxRect = rect;
        }
    }
    void SetRuntimeOwner(qzLevelMLP* owner) override {
        if constexpr (std::is_base_of_v<qzTrigger, Runtime>) {
            this->SetOwner(owner);
        } else {
            this->owner = owner;
        }
    }

    // The class's table (empty until its first node is built).
    static const qzMessageTable& EditTable() { return editTable_; }

private:
    qzEntity* RuntimeEntity() { return static_cast<qzEntity*>(static_cast<Runtime*>(this)); }

    static inline constinit qzMessageTable editTable_{};
};
