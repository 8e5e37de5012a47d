// The start trigger's record on arbitrary bytes: a mission script whose objects are start
// triggers, read with the full-load flag set and clear (the start-settings reader's way), then
// written back and read again. Damaged counts (teams, their cars) and strings reach every
// reading path. The unit tests run it over seeds and mutations; fuzz/start_trigger_fuzzer.cpp
// hands it to libFuzzer.
#pragma once

#include "foundation/entity_manager.h"
#include "foundation/memory_stream.h"
#include "mission/core/mission_factory.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/start_trigger.h"

#include <cstdlib>
#include <vector>

namespace start_trigger_fuzz {

class Manager final : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

inline void StartTrigger(const uint8_t* data, size_t size) {
    RegisterMissionObjectCreators();
    for (bool fullLoad : {true, false}) {
        Manager* manager = new Manager;
        manager->SetNextId(0x10000);
        std::vector<int32_t> roots;
        {
            qzSerializeLoad reader;
            reader.SetEntityManager(manager);
            AddMissionObjectCreators(reader);
            qzMemoryInputStream in(data, static_cast<int32_t>(size), u"Fuzz.qzScript");
            reader.ReadDumpFrom(in, roots, fullLoad);
        }
        // Pulsed without an owner: they only publish.
        for (int32_t root : roots) {
            if (qzEntity* entity = manager->GetEntity(root)) {
                int32_t sender = 0;
                entity->Dispatch(qzMessages::qzTriggerMessage.Id(), &sender, sizeof(sender), 0);
            }
        }
        qzMemoryOutputStream out;
        qzSerializeSave writer;
        writer.SetEntityManager(manager);
        writer.SetDataVersion(qzStartTrigger::kDataVersion);
        writer.WriteDumpTo(out, roots);
        Manager* again = new Manager;
        {
            qzSerializeLoad reader;
            reader.SetEntityManager(again);
            AddMissionObjectCreators(reader);
            qzMemoryInputStream in(out.TakeBytes(), u"Again.qzScript");
            std::vector<int32_t> reread;
            reader.ReadDumpFrom(in, reread, fullLoad);
            if (reread.size() != roots.size()) {
                std::abort();  // what was written is not what is read back
            }
        }
        again->Release();
        manager->Release();
    }
}

}  // namespace start_trigger_fuzz
