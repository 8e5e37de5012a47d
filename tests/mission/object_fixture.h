// Helpers for the tests of the mission classes: round trips through a mission script with the
// factory's creators, in both byte orders, and pulses by message.
#pragma once

#include "foundation/memory_stream.h"
#include "mission/core/mission_factory.h"
#include "mission/core/trigger_payloads.h"
#include "tests/mission/mission_fixture.h"

namespace mission_test {

using Bytes = std::vector<uint8_t>;

inline Bytes DumpRoots(qzEntityManager* manager, const std::vector<int32_t>& roots, bool swap,
                       int32_t dataVersion = kNewestDataVersion) {
    qzSerializeSave writer;
    writer.SetEntityManager(manager);
    writer.SetDataVersion(dataVersion);
    writer.SetSwap(swap);
    qzMemoryOutputStream out;
    EXPECT_TRUE(writer.WriteDumpTo(out, roots));
    return out.TakeBytes();
}

// Reads the bytes into the manager with every creator of the factory; the roots.
inline std::vector<int32_t> ReadWithFactory(qzEntityManager* manager, const Bytes& bytes,
                                            qzLevelMLP* owner, bool* whole = nullptr) {
    RegisterMissionObjectCreators();
    qzSerializeLoad reader;
    AddMissionObjectCreators(reader);
    RegisterTestCreators(reader);
    reader.SetEntityManager(manager);
    reader.SetOwner(owner);
    qzMemoryInputStream in(bytes, u"Test.qzScript");
    std::vector<int32_t> roots;
    const bool read = reader.ReadDumpFrom(in, roots, true);
    if (whole != nullptr) {
        *whole = read;
    }
    return roots;
}

class ObjectTest : public MissionTest {
protected:
    void TearDown() override {
        copies->Release();
        MissionTest::TearDown();
    }

    // Writes the object as the one root in both byte orders, reads the little-endian dump with
    // the factory into `copies`, checks that the copy writes the same bytes in both orders, and
    // gives the copy.
    template <class Class>
    Class* RoundTrip(Class* object) {
        const Bytes little = DumpRoots(manager, {object->GetEntityId()}, false);
        const Bytes big = DumpRoots(manager, {object->GetEntityId()}, true);
        EXPECT_EQ(little.size(), big.size());
        bool whole = false;
        const std::vector<int32_t> roots = ReadWithFactory(copies, little, &game, &whole);
        EXPECT_TRUE(whole);
        if (roots.size() != 1) {
            ADD_FAILURE() << "no root read";
            return nullptr;
        }
        qzEntity* entity = copies->GetEntity(roots[0]);
        EXPECT_NE(entity, nullptr);
        if (entity == nullptr) {
            return nullptr;
        }
        EXPECT_EQ(entity->GetTypeId(), object->GetTypeId());
        EXPECT_EQ(DumpRoots(copies, roots, false), little);
        EXPECT_EQ(DumpRoots(copies, roots, true), big);
        return dynamic_cast<Class*>(entity);
    }

    static int32_t Pulse(qzEntity* object, int32_t sender) {
        return SendMessageTo(object, qzMessages::qzTriggerMessage, &sender);
    }
    static std::vector<int32_t> TargetsOf(qzEntity* object) {
        qzGetTriggerTarget query;
        SendMessageTo(object, qzMessages::qzGetTriggerTarget, &query);
        return query.ids;
    }
    static std::string Text(qzEntity* object, int32_t kind) {
        qzTriggerTextRequest request;
        request.text = u"unchanged";
        request.kind = kind;
        SendMessageTo(object, qzMessages::qzTriggerText, &request);
        return std::string(request.text.NewNarrow().get());
    }

    Manager* copies = new Manager;
};

}  // namespace mission_test

namespace mission_test {
inline void PutWordForTest(std::vector<uint8_t>& bytes, uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
}
}  // namespace mission_test
