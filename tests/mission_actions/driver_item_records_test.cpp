// The records of the driver, vehicle control, item, speed, clean and note actions: each is
// written field by field in the file's order under the class's id by a stand-in writer, so the
// real class must read that order, and read at the data versions where fields appear.
#include "mission_actions/car_speed_trigger.h"
#include "mission_actions/driver_actions.h"
#include "mission_actions/script_notes.h"
#include "mission_actions/vehicle_items.h"
#include "tests/mission_actions/action_fixture.h"

namespace actions_test {
namespace {

// The writers here derive from the trigger base but carry the real classes' ids, so a record that
// one of them saves is read back as the real class. A test fills a writer, ReadBack dumps it at a
// chosen data version and reads the bytes into a second manager, and the test compares the typed
// copy with what was written. Because the writers spell out the field order on their own, a real
// class whose reading order differs shows up as wrong values. The last test instead saves and
// reads the real classes themselves.
class ControlWriter : public qzTrigger {
    QZ_CLASS_NAMED(ControlWriter, qzTrigger, "qzControlItem")
public:
    void Save(qzSerializeSave* writer) override {
        SaveIdList(writer, targets);
        writer->WriteInt32(control);
        writer->WriteInt32(state);
        writer->WriteReference(subject);
        // The byte is 1 while a fresh object holds 0 in lastOnly, so a copy showing 1 proves that
        // the byte was read. At version 16 it is not written and the copy must keep 0.
        if (writer->GetDataVersion() > 16) {
            writer->WriteByte(1);
        }
        // The base's part goes last. A field above read with the wrong size would shift the
        // trigger's own rectangle and target list, which the tests notice through the target
        // count.
        qzTrigger::Save(writer);
    }
    std::vector<int32_t> targets;
    int32_t control = 0;
    int32_t state = 0;
    int32_t subject = 0;
};

// Same layout as the control record but with a single number between the list and the late byte,
// and no reference.
class GiveWriter : public qzTrigger {
    QZ_CLASS_NAMED(GiveWriter, qzTrigger, "qzGiveItem")
public:
    void Save(qzSerializeSave* writer) override {
        SaveIdList(writer, targets);
        writer->WriteInt32(item);
        if (writer->GetDataVersion() > 16) {
            writer->WriteByte(1);
        }
        qzTrigger::Save(writer);
    }
    std::vector<int32_t> targets;
    int32_t item = 0;
};

// The human driver action's record: references (one at version 1, two up to 8), else a list.
class HumanWriter : public qzTrigger {
    QZ_CLASS_NAMED(HumanWriter, qzTrigger, "qzCreateHumanDriver")
public:
    void Save(qzSerializeSave* writer) override {
        const int32_t version = writer->GetDataVersion();
        if (version <= 8) {
            writer->WriteReference(first);
            if (version > 1) {
                writer->WriteReference(second);
            }
        } else {
            // Both ids go into the list even when the second is 0, so a version 9 record still
            // gives two entries, as version 8 does with its two references.
            SaveIdList(writer, {first, second});
        }
        qzTrigger::Save(writer);
    }
    int32_t first = 0;
    int32_t second = 0;
};

// Writes a rectangle of its own before the base writes the real one, with the speed between them
// from version 50 on.
class SpeedWriter : public qzTrigger {
    QZ_CLASS_NAMED(SpeedWriter, qzTrigger, "qzPlayerCarTrigger")
public:
    void Save(qzSerializeSave* writer) override {
        writer->WriteRect(qzIntRect{1, 2, 3, 4});  // the first copy, read over by the base's
        if (writer->GetDataVersion() >= 50) {
            writer->WriteFloat(speed);
        }
        qzTrigger::Save(writer);
    }
    float speed = 0.0f;
};

class DriverRecordTest : public ActionTest {
protected:
    // Saves the written object at the given data version, reads it into the other manager and
    // returns the copy as Real. The result is null if the read did not give exactly one root or
    // the root is of another class, so callers assert on it before using any field.
    template <class Real>
    Real* ReadBack(qzEntity* written, int32_t dataVersion) {
        const Bytes bytes = DumpRoots(manager, {written->GetEntityId()}, false, dataVersion);
        bool whole = false;
        const std::vector<int32_t> roots = ReadWithFactory(copies, bytes, &game, &whole);
        EXPECT_TRUE(whole);
        return roots.size() == 1 ? dynamic_cast<Real*>(copies->GetEntity(roots[0])) : nullptr;
    }
    // False for an id that is not in the second manager as well as for an entity of another class.
    bool IsProbe(int32_t id) { return dynamic_cast<Probe*>(copies->GetEntity(id)) != nullptr; }
};

TEST_F(DriverRecordTest, ControlAndItemReadTheirFieldsInOrderAndLastOnlyFromVersion17) {
    // Versions 16 and 17 sit on either side of the late byte's gate.
    for (const int32_t version : {16, 17, kNewestDataVersion}) {
        SCOPED_TRACE(version);
        auto* control = Add<ControlWriter>();
        // The probes are not dumped as roots themselves, yet they are looked up in the second
        // manager below, so the dump has to carry referenced objects along.
        control->targets = {Add<Probe>()->GetEntityId(), Add<Probe>()->GetEntityId()};
        // The horn and the stop differ from the defaults checked at the end of this test, so a
        // field left unread cannot pass by luck.
        control->control = qzControlItem::kHorn;
        control->state = qzControlItem::kStop;
        control->subject = Add<Probe>()->GetEntityId();
        control->Targets() = {Add<Probe>()->GetEntityId()};
        auto* controlCopy = ReadBack<qzControlItem>(control, version);
        ASSERT_NE(controlCopy, nullptr);
        EXPECT_EQ(controlCopy->targetList.size(), 2u);
        EXPECT_EQ(controlCopy->control, qzControlItem::kHorn);
        EXPECT_EQ(controlCopy->state, qzControlItem::kStop);
        EXPECT_TRUE(IsProbe(controlCopy->subject));
        EXPECT_EQ(controlCopy->lastOnly, version > 16 ? 1 : 0);
        // The target list follows the late byte in the record, so finding one probe here also
        // shows that the byte was consumed at 17 and not expected at 16.
        ASSERT_EQ(controlCopy->Targets().size(), 1u);
        EXPECT_TRUE(IsProbe(controlCopy->Targets()[0]));

        auto* give = Add<GiveWriter>();
        give->targets = {Add<Probe>()->GetEntityId()};
        give->item = qzGiveItem::kBoost;
        give->Targets() = {Add<Probe>()->GetEntityId()};
        auto* giveCopy = ReadBack<qzGiveItem>(give, version);
        ASSERT_NE(giveCopy, nullptr);
        EXPECT_EQ(giveCopy->targetList.size(), 1u);
        EXPECT_EQ(giveCopy->item, qzGiveItem::kBoost);
        EXPECT_EQ(giveCopy->lastOnly, version > 16 ? 1 : 0);
        EXPECT_EQ(giveCopy->Targets().size(), 1u);
    }
    qzControlItem control;
    EXPECT_EQ(control.control, qzControlItem::kWeapon);
    EXPECT_EQ(control.state, qzControlItem::kStart);
    EXPECT_EQ(control.lastOnly, 0);
}

TEST_F(DriverRecordTest, HumanDriverRecordsHoldOneOrTwoReferencesUpToVersion8ThenAList) {
    struct Case {
        int32_t version;
        size_t entries;
    };
    // The versions stand at the edges of the layouts: 1 holds one reference, 2 and 8 hold two, 9
    // and 75 hold a list.
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{8, 2}, Case{9, 2}, Case{75, 2}}) {
        SCOPED_TRACE(c.version);
        auto* written = Add<HumanWriter>();
        written->first = Add<Probe>()->GetEntityId();
        written->second = 0;  // a null reference is kept as an entry too
        written->Targets() = {Add<Probe>()->GetEntityId()};
        auto* copy = ReadBack<qzCreateHumanDriver>(written, c.version);
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->targetList.size(), c.entries);
        EXPECT_TRUE(IsProbe(copy->targetList[0]));
        if (c.entries == 2) {
            EXPECT_EQ(copy->targetList[1], 0);
        }
        EXPECT_EQ(copy->Targets().size(), 1u);
    }
}

TEST_F(DriverRecordTest, SpeedTriggerHoldsTheRectangleTwiceAndTheSpeedFromVersion50) {
    // At 49 the record has no speed, so the copy must stay at 0 and the second rectangle must
    // follow the first directly.
    for (const int32_t version : {49, 50}) {
        SCOPED_TRACE(version);
        auto* written = Add<SpeedWriter>();
        written->speed = 150.0f;
        written->SetBoxRect(qzIntRect{10, 20, 30, 40});
        written->Targets() = {Add<Probe>()->GetEntityId()};
        auto* copy = ReadBack<qzPlayerCarTrigger>(written, version);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->speed, version >= 50 ? 150.0f : 0.0f);
        EXPECT_EQ(copy->GetBoxRect().left, 10);  // the second copy wins
        EXPECT_EQ(copy->GetBoxRect().bottom, 40);
        EXPECT_EQ(copy->Targets().size(), 1u);
    }
    // The real class writes what it reads, the watch list not at all.
    auto* trigger = Add<qzPlayerCarTrigger>();
    trigger->speed = 99.5f;
    // Filled before saving, so that an empty list in the copy means it was left out of the record.
    trigger->watched = {5, 5};
    auto* copy = RoundTrip(trigger);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->speed, 99.5f);
    EXPECT_TRUE(copy->watched.empty());
}

TEST_F(DriverRecordTest, DriverRemovalCleanAndNoteRoundTrip) {
    auto* removal = Add<qzDestroyAIDriver>();
    removal->keepCar = 1;
    removal->Targets() = {Add<Probe>()->GetEntityId()};
    auto* removalCopy = RoundTrip(removal);
    ASSERT_NE(removalCopy, nullptr);
    EXPECT_EQ(removalCopy->keepCar, 1);
    EXPECT_EQ(removalCopy->Targets().size(), 1u);

    qzScriptClean fresh;
    EXPECT_EQ(fresh.cleanWorld, 1);
    EXPECT_EQ(fresh.secondFlag, 1);
    auto* clean = Add<qzScriptClean>();
    // Clearing just the first byte makes the two differ, so a swapped order would show up in the
    // copy.
    clean->cleanWorld = 0;  // the two bytes in order: "Clean World", then the second
    auto* cleanCopy = RoundTrip(clean);
    ASSERT_NE(cleanCopy, nullptr);
    EXPECT_EQ(cleanCopy->cleanWorld, 0);
    EXPECT_EQ(cleanCopy->secondFlag, 1);

    qzTextNote blank;
    EXPECT_EQ(blank.text.View(), u"Text");
    auto* note = Add<qzTextNote>();
    note->text = u"Traffic joins at the release";
    auto* noteCopy = RoundTrip(note);
    ASSERT_NE(noteCopy, nullptr);
    EXPECT_EQ(noteCopy->text.View(), u"Traffic joins at the release");

    auto* human = Add<qzCreateHumanDriver>();
    human->targetList = {Add<Probe>()->GetEntityId()};
    // Set to a value other than 0 so that the 0 in the copy shows the id does not travel with the
    // record.
    human->createdDriver = 77;
    auto* humanCopy = RoundTrip(human);
    ASSERT_NE(humanCopy, nullptr);
    EXPECT_EQ(humanCopy->createdDriver, 0);
}

}  // namespace
}  // namespace actions_test
