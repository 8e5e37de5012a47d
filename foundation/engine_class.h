// How an engine class declares its type and the messages it handles.
//
// Every engine class names itself, its base class and its message handlers, in order, in one
// declaration at the top of its body:
//
//     class qzTrafficLight : public qzWorldObject {
//         QZ_CLASS(qzTrafficLight, qzWorldObject,
//                  QZ_ON(qzMessages::qzUpdate, OnUpdate),
//                  QZ_ON(qzMessages::qzGameReset, DestroyViaEntity))
//     public:
//         void OnUpdate(float* elapsed);
//     };
//
// This gives the class its name (a registered name), its type id (the name id, a compile-time
// constant), an is-a test compiled into a fixed chain of comparisons with the ids of the class
// and its ancestors, and its message table. Handlers are member functions taking a pointer to
// the message's payload type (or nothing) and may be declared anywhere in the class. The table
// is filled the first time an object of the class is built; Dispatch searches it (last hit
// first, then in declaration order) and then the base class's table, so a derived class's
// handler replaces its base's for the same message.
//
// Most messages an object is sent it does not handle (a physics pass offers every owner the
// cull, collision, contact and triangle messages), and such a miss would search every table up
// to the root. So each class also gets, at compile time, a 64-bit mask of the messages its
// chain handles (one bit per message, `qz::messages::MessageBit`): `Dispatch` and
// `HandlesMessage` turn a message whose bit is clear away with one test, and search the tables
// only for the rest. The mask is a constant: no state, no order of filling, no thread concern.
//
// Use QZ_CLASS_NAMED when the class's registered name is not its C++ spelling (class templates,
// nested classes). Members declared after the macro are public.
#pragma once

#include "foundation/entity.h"
#include "foundation/message_table.h"
#include "foundation/registered_name.h"

#include <cstdint>
#include <type_traits>

// One handler row: the message kind (a qzMessageKind object) and the member function's name.
#define QZ_ON(kind, method) ::qz::messages::Bind<ThisClass, kind, &ThisClass::method>()

#define QZ_CLASS(Class, Base, ...) QZ_CLASS_NAMED(Class, Base, #Class __VA_OPT__(, ) __VA_ARGS__)

#define QZ_CLASS_NAMED(Class, Base, name, ...)                                                    \
public:                                                                                           \
    using ThisClass = Class;                                                                      \
    using BaseClass = Base;                                                                       \
    static constexpr qzRegisteredName kClassName{name};                                           \
    static constexpr int32_t kTypeId = kClassName.Id();                                           \
                                                                                                  \
    static constexpr auto MessageRows() {                                                         \
        return ::qz::messages::MakeRows(__VA_ARGS__);                                             \
    }                                                                                             \
    static const qzMessageTable& MessageTable() {                                                 \
        return messageTable_;                                                                     \
    }                                                                                             \
                                                                                                  \
    static constexpr bool StaticIsKindOf(int32_t typeId) {                                        \
        return typeId == kTypeId || Base::StaticIsKindOf(typeId);                                 \
    }                                                                                             \
    /* The bits of every message the class or one of its bases handles. */                        \
    static constexpr uint64_t StaticMessageMask() {                                               \
        return ::qz::messages::MessageMask(MessageRows()) | Base::StaticMessageMask();            \
    }                                                                                             \
    static bool StaticHandlesMessage(int32_t messageId) {                                         \
        if constexpr (MessageRows().size() > 0) {                                                 \
            if (messageTable_.Find(messageId) != nullptr) {                                       \
                return true;                                                                      \
            }                                                                                     \
        }                                                                                         \
        return Base::StaticHandlesMessage(messageId);                                             \
    }                                                                                             \
    static int32_t StaticDispatch(qzEntity* self, int32_t messageId, void* payload, int32_t size, \
                                  int32_t sender) {                                               \
        if constexpr (MessageRows().size() > 0) {                                                 \
            if (const qzMessageRow* row = messageTable_.Find(messageId)) {                        \
                return row->handler(self, payload, size, sender);                                 \
            }                                                                                     \
        }                                                                                         \
        return Base::StaticDispatch(self, messageId, payload, size, sender);                      \
    }                                                                                             \
                                                                                                  \
    const qzSharedString* GetTypeName() const override {                                          \
        return &kClassName.String();                                                              \
    }                                                                                             \
    int32_t GetTypeId() const override {                                                          \
        return kTypeId;                                                                           \
    }                                                                                             \
    bool IsKindOf(int32_t typeId) const override {                                                \
        return StaticIsKindOf(typeId);                                                            \
    }                                                                                             \
    bool HandlesMessage(int32_t messageId) const override {                                       \
        constexpr uint64_t mask = StaticMessageMask();                                            \
        return (mask & ::qz::messages::MessageBit(messageId)) != 0 &&                             \
               StaticHandlesMessage(messageId);                                                   \
    }                                                                                             \
    int32_t Dispatch(int32_t messageId, void* payload, int32_t size, int32_t sender) override {   \
        constexpr uint64_t mask = StaticMessageMask();                                            \
        if ((mask & ::qz::messages::MessageBit(messageId)) == 0) {                                \
            return 0;                                                                             \
        }                                                                                         \
        return StaticDispatch(this, messageId, payload, size, sender);                            \
    }                                                                                             \
                                                                                                  \
private:                                                                                          \
    static inline constinit qzMessageTable messageTable_{};                                       \
    /* Fills the table as part of every constructor, after the base classes' own. */              \
    struct MessageRegistrar {                                                                     \
        MessageRegistrar() {                                                                      \
            static_assert(std::is_base_of_v<Base, Class> && std::is_base_of_v<qzEntity, Base>,    \
                          "QZ_CLASS names the class and its engine base class");                  \
            if constexpr (MessageRows().size() > 0) {                                             \
                static constexpr auto rows = MessageRows();                                       \
                messageTable_.Fill(rows);                                                         \
            }                                                                                     \
        }                                                                                         \
    };                                                                                            \
    [[no_unique_address]] MessageRegistrar messageRegistrar_;                                     \
                                                                                                  \
public:
