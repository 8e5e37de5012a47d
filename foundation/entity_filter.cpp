/*
 * Tests an entity against two lists, message ids first; one hit is enough, and with both lists
 * empty nothing matches.
 */
#include "foundation/entity_filter.h"

#include "foundation/entity.h"

#include <algorithm>

bool qzEntityFilter::Matches(const qzEntity* entity) const {
    for (int32_t messageId : messageIds_) {
        if (entity->HandlesMessage(messageId)) {
            return true;
        }
    }
    return !typeIds_.empty() &&
           std::find(typeIds_.begin(), typeIds_.end(), entity->GetTypeId()) != typeIds_.end();
}
