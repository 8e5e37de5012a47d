/*
 * Keeps one process-wide list of class ids and factory functions, and copies it into each reader
 * that asks. ReadMissionStartSettings uses that list to build a script's objects in a temporary
 * manager, pulses the roots and then lets the manager go.
 */
#include "mission/core/mission_factory.h"

#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "mission/core/serialize_load.h"
#include "mission/core/trigger_messages.h"

#include <memory>
#include <vector>

namespace {

struct CreatorEntry {
    int32_t classId;
    qzMissionObjectFactory create;
};

// A function-local static is built on first use, so registration works however early it is called.
std::vector<CreatorEntry>& Creators() {
    static std::vector<CreatorEntry> creators;
    return creators;
}

// Adapts a plain factory function to the reader's creator interface. It copies the entry, so later
// growth of the list cannot leave it dangling.
class ListedCreator final : public qzMissionCreator {
public:
    explicit ListedCreator(const CreatorEntry& entry)
        : qzMissionCreator(entry.classId), create_(entry.create) {}
    qzEntity* Create() override { return create_(); }

private:
    qzMissionObjectFactory create_;
};

// The scratch manager of the start-settings reader: ids from 3, as a fresh manager gives them.
class ScratchManager final : public qzEntityManager {
public:
    ScratchManager() { SetNextId(3); }
    int32_t NewId() override { return TakeNextId(); }
};

}  // namespace

void AddMissionObjectCreator(int32_t classId, qzMissionObjectFactory create) {
    for (const CreatorEntry& entry : Creators()) {
        if (entry.classId == classId) {
            return;
        }
    }
    Creators().push_back({classId, create});
}

void AddMissionObjectCreators(qzSerializeLoad& reader) {
    for (const CreatorEntry& entry : Creators()) {
        reader.RegisterCreator(std::make_unique<ListedCreator>(entry));
    }
}

int32_t MissionObjectCreatorCount() {
    return static_cast<int32_t>(Creators().size());
}

bool ReadMissionStartSettings(const qzSharedString& path) {
    RegisterMissionObjectCreators();
    if (!FileExists(path)) {
        return false;
    }
    auto* manager = new ScratchManager;
    std::vector<int32_t> roots;
    {
        // The inner scope ends the reader before its manager is released.
        qzSerializeLoad reader;
        AddMissionObjectCreators(reader);
        reader.SetEntityManager(manager);
        reader.SetOwner(nullptr);
        reader.ReadDump(path, roots, false);
    }
    for (int32_t root : roots) {
        // A root can be missing: its slot is 0 when reading stopped early, or an earlier pulse may
        // have removed it.
        if (qzEntity* entity = manager->GetEntity(root)) {
            // A sender of 0 stands for no pulsing object.
            int32_t sender = 0;
            entity->Dispatch(qzMessages::qzTriggerMessage.Id(), &sender, sizeof(sender), 0);
        }
    }
    manager->Release();
    return true;
}
