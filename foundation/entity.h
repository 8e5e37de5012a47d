// The message target that every engine object carries.
//
// `qzEntity` is the root of the engine's classes. It answers the type layer (type name, type id,
// is-a test) and receives messages (`HandlesMessage`, `Dispatch`); a class declares all of these
// in one line with QZ_CLASS (engine_class.h). It also knows the entity manager that owns it and
// its 32-bit entity id, by which other objects reach it:
//
//     if (qzEntity* target = manager->GetEntity(id)) {
//         SendMessageTo(target, qzMessages::qzSceneAdd, &unused);
//     }
//
// An entity is unowned (no manager, id 0) until a manager adds it; from then on the manager owns
// it. `Destroy` is how an owned entity ends: its manager removes it at once and deletes it when
// no message delivery is running. An unowned entity is deleted at once.
#pragma once

#include "foundation/message_table.h"
#include "foundation/shared_string.h"

#include <cstdint>
#include <type_traits>

class qzEntityManager;

class qzEntity {
public:
    qzEntity() = default;
    virtual ~qzEntity();
    // An entity is an identity: a copy would carry its manager and id.
    qzEntity(const qzEntity&) = delete;
    qzEntity& operator=(const qzEntity&) = delete;

    // The type layer.
    virtual const qzSharedString* GetTypeName() const = 0;
    virtual int32_t GetTypeId() const = 0;
    virtual bool IsKindOf(int32_t typeId) const = 0;

    // The message target. Dispatch gives 1 when a handler ran, 0 when none did.
    virtual bool HandlesMessage(int32_t messageId) const = 0;
    virtual int32_t Dispatch(int32_t messageId, void* payload, int32_t size, int32_t sender) = 0;

    // Back to no manager and id 0, without telling the manager.
    void InitEntityBase() {
        manager_ = nullptr;
        id_ = 0;
    }

    // Through the manager when owned (flag is the qzSceneDel payload), else deletes at once.
    void Destroy(uint8_t flag);
    // Destroy(1): bound by many classes as their destroy operation and game-reset handler.
    void DestroyViaEntity() { Destroy(1); }

    qzEntityManager* GetManager() const { return manager_; }
    int32_t GetEntityId() const { return id_; }

    // The ends of the chains that QZ_CLASS builds: no type, no message.
    static constexpr bool StaticIsKindOf(int32_t) { return false; }
    static constexpr uint64_t StaticMessageMask() { return 0; }
    static bool StaticHandlesMessage(int32_t) { return false; }
    static int32_t StaticDispatch(qzEntity*, int32_t, void*, int32_t, int32_t) { return 0; }

private:
    friend class qzEntityManager;

    qzEntityManager* manager_ = nullptr;
    int32_t id_ = 0;
};

// Sends a typed message to one object, with the payload's real size. Gives the dispatch result.
template <typename Payload>
int32_t SendMessageTo(qzEntity* target, const qzMessageKind<Payload>& kind,
                      std::type_identity_t<Payload>* payload, int32_t sender = 0) {
    int32_t size = 0;
    if constexpr (!std::is_void_v<Payload>) {
        size = static_cast<int32_t>(sizeof(Payload));
    }
    return target->Dispatch(kind.Id(), payload, size, sender);
}
