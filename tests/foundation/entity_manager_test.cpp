/*
 * Follows entities through a manager: adding, removing and destroying them, and what listeners,
 * message groups and type indexes learn of it. Entities and the recording listener write to one
 * shared log, so a test can compare the exact order of events across all of them. Many cases
 * change the set of entities while a message is being sent, where an entity leaves the map at once
 * but must stay alive until the send ends. The manager owns the entities added to it; one that is
 * taken out with RemoveEntity belongs to the test again, which adds it back or gets rid of it
 * itself.
 */
#include "foundation/entity_manager.h"

#include "foundation/console.h"
#include "foundation/engine_class.h"
#include "foundation/entity_listener.h"
#include "foundation/entity_type_index.h"
#include "foundation/message_group.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;

using Log = std::vector<std::string>;

inline constexpr qzMessageKind<int32_t> kTick{"qzTestTick"};
inline constexpr qzMessageKind<int32_t> kReset{"qzTestReset"};

// Records what happens to it in a shared log, under its label.
class qzTestEntity : public qzEntity {
    // The manager sends the two scene messages when an entity enters or leaves it, and these
    // handlers turn them into log lines. kReset goes to a handler inherited from the base class.
    QZ_CLASS(qzTestEntity, qzEntity, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(kTick, OnTick),
             QZ_ON(kReset, DestroyViaEntity))

    qzTestEntity(Log* log, int label) : log_(log), label_(label) {}
    ~qzTestEntity() override { Record("delete"); }

    void OnSceneAdd(uint8_t*) { Record("add"); }
    void OnSceneDel(uint8_t* flag) { Record("del flag " + std::to_string(*flag)); }
    void OnTick(int32_t*) {
        Record("tick");
        if (onTick) {
            onTick(this);
        }
    }

    // Optional hook that runs inside the tick, after the tick is logged. The tests use it to
    // remove or destroy entities in the middle of a send.
    std::function<void(qzTestEntity*)> onTick;

private:
    void Record(const std::string& what) { log_->push_back(what + " " + std::to_string(label_)); }

    Log* log_;
    int label_;
};

// Has no handlers of its own and relies on the base's. Its use is a type id that differs from
// qzTestEntity's while it is still a kind of qzTestEntity.
class qzTestCar : public qzTestEntity {
    QZ_CLASS(qzTestCar, qzTestEntity)
    using qzTestEntity::qzTestEntity;
};

// Handles no message at all.
class qzTestProp : public qzEntity {
    QZ_CLASS(qzTestProp, qzEntity)
};

// Numbers entities from 1, so those added without an id get 1, 2, 3 in the order of adding. The
// tests count on this when they use a label as the id.
class TestManager : public qzEntityManager {
public:
    TestManager() { SetNextId(1); }
    int32_t NewId() override { return TakeNextId(); }
};

// Entities are logged by the label of their address, since a destroyed one cannot be asked.
class RecordingListener : public qzEntityListener {
public:
    RecordingListener(Log* log, const std::map<const qzEntity*, int>* labels)
        : log_(log), labels_(labels) {}

    void OnEntityAdded(qzEntity* entity) override { Record("listener added", entity); }
    void OnEntityRemoved(qzEntity* entity) override { Record("listener removed", entity); }
    void OnEntityDestroyed(qzEntity* entity) override { Record("listener destroyed", entity); }
    void Reset() override { log_->push_back("listener reset"); }

private:
    void Record(const std::string& what, const qzEntity* entity) {
        // Uses the address as a key only and does not read through it. An entity that was not
        // built by Make is logged as "?".
        auto it = labels_->find(entity);
        log_->push_back(what + " " + (it == labels_->end() ? "?" : std::to_string(it->second)));
    }

    Log* log_;
    const std::map<const qzEntity*, int>* labels_;
};

class CaptureSink : public qzConsoleOutput {
public:
    void Write(const qzSharedString& line) override {
        std::string narrow;
        for (char16_t c : line.View()) {
            // The cast keeps the plain ASCII text the tests expect and would lose other
            // characters.
            narrow += static_cast<char>(c);
        }
        lines.push_back(narrow);
    }
    std::vector<std::string> lines;
};

class EntityManagerTest : public ::testing::Test {
protected:
    // Returns a raw pointer that nobody owns until it is added to a manager. The label is stored
    // under the address and stays there after the entity is gone.
    template <class Entity = qzTestEntity>
    Entity* Make(int label) {
        auto* entity = new Entity(&log, label);
        labels[entity] = label;
        return entity;
    }

    // The order of these members matters: they are destroyed in reverse, so the log and the labels
    // outlive the manager and the listener. An entity deleted that late still writes to the log.
    Log log;
    std::map<const qzEntity*, int> labels;
    TestManager manager;
    RecordingListener listener{&log, &labels};
};

TEST_F(EntityManagerTest, AddAndRemoveTellTheListenersAndTheEntity) {
    manager.AddListener(&listener);
    qzTestEntity* entity = Make(1);
    EXPECT_EQ(manager.AddEntity(entity), 1);
    EXPECT_EQ(manager.GetEntity(1), entity);
    EXPECT_EQ(entity->GetManager(), &manager);
    EXPECT_TRUE(manager.EntityHandles(1, kTick.Id()));
    EXPECT_FALSE(manager.EntityHandles(2, kTick.Id()));

    // Leaving runs in the opposite order to entering: the entity gets its goodbye first and the
    // listener hears of it afterwards. The flag, 7 here, reaches the entity's handler unchanged.
    EXPECT_TRUE(manager.RemoveEntity(entity, 7));
    EXPECT_EQ(manager.GetEntity(1), nullptr);
    EXPECT_EQ(entity->GetManager(), nullptr);
    // Removing again still says goodbye, but nothing was in the map.
    EXPECT_FALSE(manager.RemoveEntity(entity, 3));
    EXPECT_THAT(log, ElementsAre("listener reset", "listener added 1", "add 1", "del flag 7 1",
                                 "listener removed 1", "del flag 3 1", "listener removed 1"));

    // Unowned now: Destroy deletes at once, and nobody is told.
    log.clear();
    entity->Destroy(1);
    EXPECT_THAT(log, ElementsAre("delete 1"));
    EXPECT_EQ(manager.RemoveEntityById(1, 1), nullptr);
}

TEST_F(EntityManagerTest, NextIdFollowsInsertsOnly) {
    // The next id only moves up. An insert at 10 makes it 11, one at 5 leaves it alone, and one at
    // 11, the next id itself, makes it 12.
    struct Step {
        int32_t id;
        int32_t nextAfter;
    } steps[] = {{10, 11}, {5, 11}, {11, 12}};
    std::vector<qzTestEntity*> entities;
    for (const Step& step : steps) {
        entities.push_back(Make(step.id));
        manager.InsertEntity(entities.back(), step.id);
        EXPECT_EQ(manager.NextId(), step.nextAfter) << step.id;
    }
    // Changing an id frees the old one but does not touch the counter, so the entity added last
    // gets 12 and not 51.
    manager.ChangeEntityId(entities[0], 50);
    EXPECT_EQ(manager.NextId(), 12);
    EXPECT_EQ(manager.GetEntity(50), entities[0]);
    EXPECT_EQ(manager.GetEntity(10), nullptr);
    EXPECT_EQ(entities[0]->GetEntityId(), 50);
    EXPECT_EQ(manager.AddEntity(Make(12)), 12);
}

TEST_F(EntityManagerTest, FrozenAddsWaitForTheFlush) {
    CaptureSink* sink = new CaptureSink;
    g_Console.AddSink(sink);
    manager.AddListener(&listener);
    log.clear();

    manager.SetAddsFrozen(true);
    qzTestEntity* waiting = Make(5);
    qzTestCar* dropped = Make<qzTestCar>(6);
    // While adds are frozen, the entity gets its id and its manager at once, but it is not in the
    // map and neither it nor the listener is told.
    manager.AddEntityWithId(waiting, 5);
    manager.AddEntityWithId(dropped, 6);
    EXPECT_EQ(manager.GetEntity(5), nullptr);
    EXPECT_EQ(waiting->GetEntityId(), 5);
    EXPECT_EQ(waiting->GetManager(), &manager);
    EXPECT_TRUE(log.empty());

    // Destroyed before its add went through: it must not come back at the flush.
    dropped->Destroy(1);
    EXPECT_EQ(manager.PendingAddCount(), 1u);

    // Lifting the freeze adds nothing by itself. The log is cleared after it and still receives
    // both add lines, so they come from FlushPendingAdds.
    manager.SetAddsFrozen(false);
    log.clear();
    manager.FlushPendingAdds();
    g_Console.RemoveSink(sink);
    EXPECT_EQ(manager.GetEntity(5), waiting);
    EXPECT_EQ(manager.GetEntity(6), nullptr);
    EXPECT_THAT(sink->lines, ElementsAre("Adding qzTestEntity"));
    EXPECT_THAT(log, ElementsAre("listener added 5", "add 5"));
    delete sink;
}

TEST_F(EntityManagerTest, EntitiesDestroyedDuringABroadcastLiveUntilItEnds) {
    qzTestEntity* first = Make(1);
    qzTestEntity* second = Make(2);
    qzTestEntity* third = Make(3);
    for (qzTestEntity* entity : {first, second, third}) {
        manager.AddEntity(entity);
    }
    manager.AddEntity(new qzTestProp);  // handles nothing: not a receiver
    log.clear();

    first->onTick = [&](qzTestEntity*) {
        manager.DestroyEntity(third, 4);
        EXPECT_EQ(manager.GetEntity(3), nullptr);  // out of the map at once
        manager.DestroyEntity(third, 4);           // queued once
        manager.DestroyEntityById(2, 4);
    };
    int32_t payload = 0;
    // All three get the tick, although the first one's hook has already taken the other two out of
    // the map; the prop is not counted. The deletions wait for the end and do not follow the order
    // of the calls: third was destroyed before second, yet "delete 2" comes first. The first
    // entity and the prop remain, which makes 2.
    EXPECT_EQ(manager.BroadcastMessage(kTick.Id(), &payload, sizeof(payload), 0), 3);
    EXPECT_THAT(log, ElementsAre("tick 1", "del flag 4 3", "del flag 4 2", "tick 2", "tick 3",
                                 "delete 2", "delete 3"));
    EXPECT_EQ(manager.EntityCount(), 2u);

    // The shared destroy handler: every receiver destroys itself with flag 1.
    log.clear();
    EXPECT_EQ(manager.BroadcastMessage(kReset.Id(), &payload, sizeof(payload), 0), 1);
    EXPECT_THAT(log, ElementsAre("del flag 1 1", "delete 1"));
    EXPECT_EQ(manager.EntityCount(), 1u);
}

TEST_F(EntityManagerTest, MessageGroupDeliversOnceToEachMemberDespiteRemovals) {
    qzMessageGroup group;
    // Keeps a member that destroys itself during a send alive until the send is over, which is why
    // "delete 1" ends the expected log.
    group.SetDeferDeletes(true);
    std::vector<qzTestEntity*> entities;
    for (int label = 1; label <= 4; ++label) {
        entities.push_back(Make(label));
        manager.AddEntity(entities.back());
    }
    qzTestProp* prop = new qzTestProp;
    manager.AddEntity(prop);
    manager.AddListener(&group);
    EXPECT_TRUE(group.Entities().empty());  // no message yet
    group.AddMessage(kTick.Id());           // rebuilt from the manager's entities
    EXPECT_EQ(group.Entities().size(), 4u);
    // An entity belongs to the group if it handles one of the messages or has one of the types.
    // The prop handles nothing and gets in by its type.
    group.AddTypeId(qzTestProp::kTypeId);
    EXPECT_EQ(group.Entities().size(), 5u);

    // The first destroys itself, the third removes the second (already sent) and the fourth
    // (not yet sent).
    entities[0]->onTick = [](qzTestEntity* self) { self->Destroy(1); };
    entities[2]->onTick = [&](qzTestEntity*) {
        manager.RemoveEntity(entities[1], 0);
        manager.RemoveEntity(entities[3], 0);
    };
    log.clear();
    int32_t payload = 0;
    // Entities 1, 2 and 3 get the tick and 4 is removed before its turn, hence 3. Taking out
    // entity 2, which lies behind the current position, must not make the loop skip or repeat a
    // member.
    EXPECT_EQ(group.SendMessage(kTick.Id(), &payload, sizeof(payload), 0), 3);
    EXPECT_THAT(log, ElementsAre("tick 1", "del flag 1 1", "tick 2", "tick 3", "del flag 0 2",
                                 "del flag 0 4", "delete 1"));
    EXPECT_THAT(group.Entities(), ElementsAre(entities[2], prop));

    // A member deleted outright leaves the group without being asked what it handles.
    manager.AddEntity(entities[1]);
    EXPECT_EQ(group.Entities().size(), 3u);
    delete entities[1];
    EXPECT_THAT(group.Entities(), ElementsAre(entities[2], prop));
    // This one was removed and not destroyed, so the manager no longer owns it.
    delete entities[3];
}

TEST_F(EntityManagerTest, SearchByTypeIsExactWithoutAnIndexAndKindOfWithOne) {
    qzTestCar* car = Make<qzTestCar>(10);
    qzTestEntity* plain = Make(5);
    manager.AddEntityWithId(car, 10);
    manager.AddEntityWithId(plain, 5);

    std::vector<qzEntity*> found;
    manager.GetEntitiesOfType(found, qzTestEntity::kTypeId);
    EXPECT_THAT(found, ElementsAre(plain));
    // With plain gone the exact search finds nothing, even though the car derives from the type
    // asked for.
    manager.RemoveEntity(plain, 0);
    EXPECT_EQ(manager.FindEntityOfType(qzTestEntity::kTypeId), nullptr);
    EXPECT_EQ(manager.FindEntityOfType(qzTestCar::kTypeId), car);

    // The index takes in the entities already present and matches kinds, so the car now answers
    // for qzTestEntity. Asking for the same type again returns the same index.
    qzEntityTypeIndex* index = manager.CreateTypeIndex(qzTestEntity::kTypeId);
    EXPECT_EQ(manager.CreateTypeIndex(qzTestEntity::kTypeId), index);
    EXPECT_EQ(manager.FindEntityOfType(qzTestEntity::kTypeId), car);
    manager.AddEntityWithId(plain, 5);
    // The vector still holds plain from the first search. The result lists it once, so the call
    // replaces the contents and does not append to them.
    manager.GetEntitiesOfType(found, qzTestEntity::kTypeId);
    EXPECT_THAT(found, ElementsAre(car, plain));  // the index keeps the order of adding
    manager.DestroyEntity(car, 1);
    EXPECT_EQ(manager.FindEntityOfType(qzTestEntity::kTypeId), plain);
}

TEST_F(EntityManagerTest, ListenerIsResetAndReplayedInIdOrder) {
    for (int id : {3, 1, 2}) {
        manager.InsertEntity(Make(id), id);
    }
    // A listener that joins late is first reset and then told of the entities already there, by id
    // and not in the order 3, 1, 2 in which they were inserted.
    manager.AddListener(&listener);
    EXPECT_THAT(log, ElementsAre("listener reset", "listener added 1", "listener added 2",
                                 "listener added 3"));
    manager.RemoveListener(&listener);
    EXPECT_EQ(listener.GetManager(), nullptr);
}

TEST_F(EntityManagerTest, ReleaseSaysGoodbyeInIdOrderAndDeletesBackwards) {
    auto* released = new TestManager;
    for (int id : {2, 3, 1}) {
        released->AddEntityWithId(Make(id), id);
    }
    released->CreateTypeIndex(qzTestEntity::kTypeId);
    released->AddListener(&listener);
    released->SetAddsFrozen(true);
    released->AddEntity(Make(9));  // never added: deleted without a goodbye
    log.clear();

    // Every entity gets its goodbye, with flag 1, before the first one is deleted, so the others
    // still exist while a handler runs. The deletions then go from the highest id down, with the
    // waiting entity last. The listener gets no calls for any of this; it only loses its manager.
    released->Release();
    EXPECT_THAT(log, ElementsAre("del flag 1 1", "del flag 1 2", "del flag 1 3", "delete 3",
                                 "delete 2", "delete 1", "delete 9"));
    EXPECT_EQ(listener.GetManager(), nullptr);
}

TEST_F(EntityManagerTest, DumpListsTypesInOrderOfFirstOccurrence) {
    manager.AddEntityWithId(Make<qzTestCar>(1), 1);
    manager.AddEntityWithId(Make(2), 2);
    manager.AddEntityWithId(Make<qzTestCar>(3), 3);
    CaptureSink* sink = new CaptureSink;
    g_Console.AddSink(sink);
    // Types are listed as they first turn up by id: ids 1 and 3 are cars, giving a count of 2, and
    // id 2 gives the other type a count of 1. An empty line closes each type.
    manager.DumpEntities();
    // The console is shared by the whole program, so the sink has to leave it before the test
    // deletes the sink. RemoveSink does not delete it.
    g_Console.RemoveSink(sink);
    EXPECT_THAT(
        sink->lines,
        ElementsAre("^1EntityDump list (3 entities active)", "^1EntityDump stats (2 types active)",
                    "EntityType: Name = qzTestCar", "EntityType: Count = 2", "",
                    "EntityType: Name = qzTestEntity", "EntityType: Count = 1", "",
                    "^1EntityDump complete (3 entities active) (2 types active)"));
    delete sink;
}

}  // namespace
