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
        return StaticHandlesMessage(messageId);                                                   \
    }                                                                                             \
    int32_t Dispatch(int32_t messageId, void* payload, int32_t size, int32_t sender) override {   \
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
