/*
 * Routes destruction through the owning manager; an unowned entity deletes itself, so it must come
 * from new.
 */
#include "foundation/entity.h"

#include "foundation/entity_manager.h"

qzEntity::~qzEntity() {
    if (manager_ != nullptr) {
        manager_->OnEntityDestroyed(this);
    }
}

void qzEntity::Destroy(uint8_t flag) {
    if (manager_ != nullptr) {
        manager_->DestroyEntity(this, flag);
    } else {
        delete this;
    }
}
