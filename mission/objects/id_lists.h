// Lists of entity ids in mission records: an int32 count, then one object reference each, read
// back renumbered to the reader's fresh ids.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"

#include <cstdint>
#include <vector>

void SaveIdList(qzSerializeSave* writer, const std::vector<int32_t>& ids);
std::vector<int32_t> LoadIdList(qzSerializeLoad* reader);
