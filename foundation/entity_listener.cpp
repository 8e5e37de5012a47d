/*
 * Detaches a dying listener so its manager keeps no dangling pointer.
 */
#include "foundation/entity_listener.h"

#include "foundation/entity_manager.h"

qzEntityListener::~qzEntityListener() {
    if (manager_ != nullptr) {
        manager_->RemoveListener(this);
    }
}
