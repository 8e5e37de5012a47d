#include "mission/objects/id_lists.h"

void SaveIdList(qzSerializeSave* writer, const std::vector<int32_t>& ids) {
    // A referenced object's record cannot change this list, but the count written must match
    // the references that follow whatever happens.
    const std::vector<int32_t> copy = ids;
    writer->WriteInt32(static_cast<int32_t>(copy.size()));
    for (int32_t id : copy) {
        writer->WriteReference(id);
    }
}

std::vector<int32_t> LoadIdList(qzSerializeLoad* reader) {
    std::vector<int32_t> ids(
        static_cast<size_t>(reader->ReadCount(qzSerializeLoad::kMinimumReferenceBytes)), 0);
    for (int32_t& id : ids) {
        reader->ReadReference(id);
    }
    return ids;
}
