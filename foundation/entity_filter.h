// A listener that selects entities by the messages they handle or by their exact type.
//
// An entity matches when it handles one of the filter's message ids, or, failing that, when its
// type id is one of the filter's type ids (exactly: derived types do not match).
#pragma once

#include "foundation/entity_listener.h"

#include <cstdint>
#include <vector>

class qzEntityFilter : public qzEntityListener {
public:
    bool Matches(const qzEntity* entity) const;

    const std::vector<int32_t>& MessageIds() const { return messageIds_; }
    const std::vector<int32_t>& TypeIds() const { return typeIds_; }

protected:
    std::vector<int32_t> messageIds_;
    std::vector<int32_t> typeIds_;
};
