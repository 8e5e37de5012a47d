/*
 * Keeps a list of matching entities and sends messages to them in list order. The manager's
 * callbacks maintain the list, even in the middle of a send, so iterationIndex_ is shared between
 * SendMessage and RemoveMember.
 */
#include "foundation/message_group.h"

#include "foundation/entity.h"
#include "foundation/entity_manager.h"

#include <algorithm>

void qzMessageGroup::AddMessage(int32_t messageId) {
    messageIds_.push_back(messageId);
    Rebuild();
}

void qzMessageGroup::AddTypeId(int32_t typeId) {
    typeIds_.push_back(typeId);
    Rebuild();
}

void qzMessageGroup::Rebuild() {
    if (GetManager() != nullptr) {
        GetManager()->ReplayEntities(this);
    }
}

void qzMessageGroup::OnEntityAdded(qzEntity* entity) {
    if (Matches(entity)) {
        entities_.push_back(entity);
    }
}

void qzMessageGroup::OnEntityRemoved(qzEntity* entity) {
    if (Matches(entity)) {
        RemoveMember(entity);
    }
}

void qzMessageGroup::OnEntityDestroyed(qzEntity* entity) {
    // Removes by pointer comparison alone, without asking Matches, so the entity itself is not
    // read.
    RemoveMember(entity);
}

void qzMessageGroup::RemoveMember(qzEntity* entity) {
    auto it = std::find(entities_.begin(), entities_.end(), entity);
    if (it == entities_.end()) {
        return;
    }
    // Keep a running send on the member after the one it is at.
    const auto index = static_cast<int32_t>(it - entities_.begin());
    // Sending to C in A, B, C, D (index 2), removing A or C sets the index to 1, and the loop's
    // increment then lands on D. Removing D changes nothing.
    if (iterationIndex_ >= index) {
        --iterationIndex_;
    }
    entities_.erase(it);
}

int32_t qzMessageGroup::SendMessage(int32_t messageId, void* payload, int32_t size,
                                    int32_t sender) {
    // Held in a local so that LeaveBusy pairs with EnterBusy even if a handler changes
    // deferDeletes_.
    qzEntityManager* manager = deferDeletes_ ? GetManager() : nullptr;
    if (manager != nullptr) {
        manager->EnterBusy();
    }
    int32_t sum = 0;
    // Handlers can change the list, so the size is read again at each step; members appended
    // during the send also get the message.
    for (iterationIndex_ = 0; iterationIndex_ < static_cast<int32_t>(entities_.size());
         ++iterationIndex_) {
        sum += entities_[iterationIndex_]->Dispatch(messageId, payload, size, sender);
    }
    iterationIndex_ = -1;
    if (manager != nullptr) {
        manager->LeaveBusy();
    }
    return sum;
}
