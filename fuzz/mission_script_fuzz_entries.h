// The mission script reader on arbitrary bytes. The unit tests run it over seeds and fixed
// mutations under the sanitizers; fuzz/mission_script_fuzzer.cpp hands it to libFuzzer.
//
// The reader knows every mission class the program's start-up registers (the mission objects,
// the race finish, the mission actions and the traffic spawner: program/
// startup_registration.cpp; the demo data's scripts are seeds of each, fuzz/seeds.txt), the
// base class and one class with every field kind (a string, a byte, a
// vector, a counted list of floats, a field present only from a data version on and a second
// link list), so damaged counts and lengths reach every reading path. Whatever it reads is
// written back and read once more, and the entities it made are torn down with the manager.
#pragma once

#include "foundation/entity_manager.h"
#include "foundation/memory_stream.h"
#include "mission/core/mission_factory.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission_actions/registration.h"
#include "race/rules/finish.h"
#include "traffic/spawn_traffic.h"

#include <cstdlib>
#include <vector>

namespace mission_fuzz {

class Record : public qzTrigger {
    QZ_CLASS_NAMED(Record, qzTrigger, "qzFuzzRecord")
public:
    void Save(qzSerializeSave* writer) override {
        writer->WriteString(name);
        writer->WriteByte(flag);
        writer->WriteVec3(position);
        writer->WriteInt32(static_cast<int32_t>(values.size()));
        for (float value : values) {
            writer->WriteFloat(value);
        }
        writer->WriteInt32(late);
        writer->WriteInt32(static_cast<int32_t>(alternates.size()));
        for (int32_t id : std::vector<int32_t>(alternates)) {
            writer->WriteReference(id);
        }
        qzTrigger::Save(writer);
    }
    void Load(qzSerializeLoad* reader) override {
        name = reader->ReadString();
        flag = reader->ReadByte();
        position = reader->ReadVec3();
        values.resize(static_cast<size_t>(reader->ReadCount(4)));
        for (float& value : values) {
            value = reader->ReadFloat();
        }
        if (reader->GetDataVersion() >= 70) {
            late = reader->ReadInt32();
        }
        std::vector<int32_t> links(static_cast<size_t>(reader->ReadCount(4)), 0);
        for (int32_t& id : links) {
            reader->ReadReference(id);
        }
        alternates = std::move(links);
        qzTrigger::Load(reader);
    }

    qzSharedString name;
    uint8_t flag = 0;
    qzVector3 position;
    std::vector<float> values;
    int32_t late = 0;
    std::vector<int32_t> alternates;
};

class Manager final : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

inline void Register(qzSerializeLoad& reader) {
    // Once: the registrations also enter menu functions and message names.
    static const bool registered = [] {
        RegisterRaceRules();
        RegisterMissionActions();  // with mission/'s own creators
        RegisterTraffic();
        return true;
    }();
    (void)registered;
    AddMissionObjectCreators(reader);
    reader.RegisterCreator(std::make_unique<qzMissionCreatorOf<qzTrigger>>());
    reader.RegisterCreator(std::make_unique<qzMissionCreatorOf<Record>>());
}

inline void MissionScript(const uint8_t* data, size_t size) {
    Manager* manager = new Manager;
    manager->SetNextId(0x10000);
    std::vector<int32_t> roots;
    {
        qzSerializeLoad reader;
        reader.SetEntityManager(manager);
        Register(reader);
        qzMemoryInputStream in(data, static_cast<int32_t>(size), u"Fuzz.qzScript");
        reader.ReadDumpFrom(in, roots, true);
    }
    for (int32_t root : roots) {
        if (root != 0 && manager->GetEntity(root) == nullptr) {
            std::abort();  // a root that names nothing the reader made
        }
    }
    qzMemoryOutputStream out;
    qzSerializeSave writer;
    writer.SetEntityManager(manager);
    writer.WriteDumpTo(out, roots);

    Manager* again = new Manager;
    {
        qzSerializeLoad reader;
        reader.SetEntityManager(again);
        Register(reader);
        qzMemoryInputStream in(out.TakeBytes(), u"Again.qzScript");
        std::vector<int32_t> reread;
        reader.ReadDumpFrom(in, reread, true);
        if (reread.size() != roots.size()) {
            std::abort();  // what was written is not what is read back
        }
    }
    again->Release();
    manager->Release();
}

}  // namespace mission_fuzz
