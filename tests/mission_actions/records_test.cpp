// The mission records of the actions and events: field order, data-version gates, what is not
// saved, and which classes the game's reader can create.
#include "mission_actions/compare_trigger.h"
#include "mission_actions/destroy_entity.h"
#include "mission_actions/entity_killed_event.h"
#include "mission_actions/hurt_entity.h"
#include "mission_actions/near_event.h"
#include "tests/log_capture.h"
#include "tests/mission_actions/action_fixture.h"

namespace actions_test {
namespace {

// Writes a compare record field by field in the file's order, under the class's id, so that
// the real class must read that order.
class CompareWriter : public qzTrigger {
    // The writer carries the real class's name, so the reader creates a qzCompareTrigger from
    // bytes that this class wrote. A mistake made alike in the real Save and Load would pass a
    // plain round trip, but not this.
    QZ_CLASS_NAMED(CompareWriter, qzTrigger, "qzCompareTrigger")
public:
    void Save(qzSerializeSave* writer) override {
        writer->WriteInt32(op);
        // Group B comes before group A in the file. On the real class B ends up in subjectList and
        // A in targetList.
        SaveIdList(writer, groupB);
        SaveIdList(writer, groupA);
        if (writer->GetDataVersion() >= 6) {
            SaveIdList(writer, alternate);
        }
        // The base fields come last, directly after whichever lists the version has. A reader that
        // expected the alternates at version 5 would take the base fields for a list.
        qzTrigger::Save(writer);
    }
    int32_t op = 0;
    std::vector<int32_t> groupA, groupB, alternate;
};

class HurtWriter : public qzTrigger {
    QZ_CLASS_NAMED(HurtWriter, qzTrigger, "qzHurtEntity")
public:
    void Save(qzSerializeSave* writer) override {
        SaveIdList(writer, subjects);
        // Written as a reference and not as a plain number, because the id must lead to the
        // matching entity in the manager that reads the record.
        writer->WriteReference(attacker);
        writer->WriteInt32(kind);
        writer->WriteFloat(amount);
        qzTrigger::Save(writer);
    }
    std::vector<int32_t> subjects;
    int32_t attacker = 0;
    int32_t kind = 0;
    float amount = 0.0f;
};

// Writes the event's two settings and then the base fields. What the event watched has no place in
// the record.
class KilledWriter : public qzTrigger {
    QZ_CLASS_NAMED(KilledWriter, qzTrigger, "qzEntityKilledEvent")
public:
    void Save(qzSerializeSave* writer) override {
        writer->WriteInt32(referToKiller);
        writer->WriteInt32(checkAll);
        qzTrigger::Save(writer);
    }
    int32_t referToKiller = 0;
    int32_t checkAll = 0;
};

// The probes' names in the copy, by the order of their ids.
std::vector<std::string> ProbeNames(qzEntityManager* manager, const std::vector<int32_t>& ids) {
    // Gives "probe" for an id that leads to a Probe in this manager and "missing" for one that
    // does not, in the order of the list. A reference that was not carried over thus shows up at
    // its own position.
    std::vector<std::string> names;
    for (int32_t id : ids) {
        auto* probe = dynamic_cast<Probe*>(manager->GetEntity(id));
        names.push_back(probe != nullptr ? "probe" : "missing");
    }
    return names;
}

class ActionRecordTest : public ActionTest {
protected:
    // Dumps the writer from one manager at the given data version and reads the bytes into the
    // second one, copies, through the game's factory. Returns null unless exactly one root came
    // back and it is a Real, so callers must check the result before using it.
    template <class Real>
    Real* ReadBack(qzEntity* written, int32_t dataVersion) {
        const Bytes bytes = DumpRoots(manager, {written->GetEntityId()}, false, dataVersion);
        bool whole = false;
        const std::vector<int32_t> roots = ReadWithFactory(copies, bytes, &game, &whole);
        EXPECT_TRUE(whole);
        return roots.size() == 1 ? dynamic_cast<Real*>(copies->GetEntity(roots[0])) : nullptr;
    }
};

TEST_F(ActionRecordTest, CompareReadsOperatorThenGroupBThenGroupAThenTheAlternates) {
    auto* written = Add<CompareWriter>();
    written->op = 1;
    // The three groups have 1, 2 and 3 members, so the sizes alone reveal a list that was read
    // into the wrong field.
    written->groupA = {Add<Probe>()->GetEntityId()};
    written->groupB = {Add<Probe>()->GetEntityId(), Add<Probe>()->GetEntityId()};
    written->alternate = {Add<Probe>()->GetEntityId(), Add<Probe>()->GetEntityId(),
                          Add<Probe>()->GetEntityId()};
    written->Targets() = {Add<Probe>()->GetEntityId()};
    auto* copy = ReadBack<qzCompareTrigger>(written, kNewestDataVersion);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->op, 1);
    EXPECT_EQ(copy->targetList.size(), 1u);
    EXPECT_EQ(copy->subjectList.size(), 2u);
    EXPECT_EQ(copy->alternateList.size(), 3u);
    EXPECT_EQ(copy->Targets().size(), 1u);
    // The probes were not dumped as roots, yet they are found in the second manager: the entities
    // a record refers to travel with it.
    EXPECT_EQ(ProbeNames(copies, copy->alternateList),
              (std::vector<std::string>{"probe", "probe", "probe"}));
}

TEST_F(ActionRecordTest, CompareOfDataVersionFiveHasNoAlternatesAndSavesAnEmptyList) {
    auto* written = Add<CompareWriter>();
    written->groupA = {Add<Probe>()->GetEntityId()};
    written->alternate = {Add<Probe>()->GetEntityId()};  // not written at version 5
    written->Targets() = {Add<Probe>()->GetEntityId()};
    // At version 5 the writer leaves the alternates out, although the list has a member.
    auto* copy = ReadBack<qzCompareTrigger>(written, 5);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->alternateList.empty());
    EXPECT_EQ(copy->targetList.size(), 1u);
    EXPECT_EQ(copy->Targets().size(), 1u);  // the base fields follow the lists directly

    // Saved again (at the newest version), the record has all three lists, the alternates
    // empty, and reads back whole.
    const Bytes again = DumpRoots(copies, {copy->GetEntityId()}, false);
    // A third manager, so that the saved copy is read into one that holds nothing from the earlier
    // steps.
    auto* third = new Manager;
    bool whole = false;
    const std::vector<int32_t> roots = ReadWithFactory(third, again, &game, &whole);
    EXPECT_TRUE(whole);
    auto* resaved =
        roots.size() == 1 ? dynamic_cast<qzCompareTrigger*>(third->GetEntity(roots[0])) : nullptr;
    ASSERT_NE(resaved, nullptr);
    EXPECT_TRUE(resaved->alternateList.empty());
    EXPECT_EQ(resaved->targetList.size(), 1u);
    EXPECT_EQ(resaved->Targets().size(), 1u);
    // Saving what was just loaded gives the same bytes, so one pass at the newest version settles
    // the record and further passes do not change it.
    EXPECT_EQ(DumpRoots(third, roots, false), again);
    third->Release();
}

TEST_F(ActionRecordTest, HurtReadsSubjectsAttackerKindAndAmountInOrder) {
    auto* written = Add<HurtWriter>();
    written->subjects = {Add<Probe>()->GetEntityId(), Add<Probe>()->GetEntityId()};
    written->attacker = Add<Probe>()->GetEntityId();
    // Differs from the default kind of 1, so a value that was never read would be noticed.
    written->kind = 3;
    written->amount = 42.5f;
    auto* copy = ReadBack<qzHurtEntity>(written, kNewestDataVersion);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->subjects.size(), 2u);
    // The attacker's id is looked up in the second manager, where it must lead to the copied probe
    // and not merely repeat the number that was written.
    EXPECT_NE(dynamic_cast<Probe*>(copies->GetEntity(copy->attacker)), nullptr);
    EXPECT_EQ(copy->kind, 3);
    EXPECT_FLOAT_EQ(copy->amount, 42.5f);
}

TEST_F(ActionRecordTest, KilledEventKeepsItsSettingsButNotWhatItWatched) {
    auto* written = Add<KilledWriter>();
    written->referToKiller = 1;
    written->checkAll = 1;
    auto* copy = ReadBack<qzEntityKilledEvent>(written, kNewestDataVersion);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->referToKiller, 1);
    EXPECT_EQ(copy->checkAll, 1);

    // This half uses the real class's own Save. The watched ids and the reported one belong to a
    // running event and come back empty and 0, while checkAll is a setting and survives.
    auto* armed = Add<qzEntityKilledEvent>();
    armed->watched = {7, 8};
    armed->reportedId = 7;
    armed->checkAll = 1;
    auto* loaded = RoundTrip(armed);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->watched.empty());
    EXPECT_EQ(loaded->reportedId, 0);
    EXPECT_EQ(loaded->checkAll, 1);
}

TEST_F(ActionRecordTest, DefaultsAndRoundTripsOfEveryClass) {
    // Built directly, without a manager or a record, so these are the constructor's own values.
    qzHurtEntity hurt;
    EXPECT_EQ(hurt.kind, 1);
    EXPECT_EQ(hurt.amount, 0.0f);
    EXPECT_EQ(hurt.attacker, 0);
    qzCompareTrigger compare;
    EXPECT_EQ(compare.op, qzCompareTrigger::kEqual);

    auto* destroy = Add<qzDestroyEntity>();
    destroy->Targets() = {Add<Probe>()->GetEntityId()};
    auto* destroyCopy = RoundTrip(destroy);
    ASSERT_NE(destroyCopy, nullptr);
    EXPECT_EQ(destroyCopy->Targets().size(), 1u);
    // Its record is the base record alone.
    auto* plain = Add<qzTrigger>();
    // Both entities get the same target, so any difference in size could come only from fields
    // that the destroy action adds to the base record.
    plain->Targets() = destroy->Targets();
    Bytes destroyBytes = DumpRoots(manager, {destroy->GetEntityId()}, false);
    Bytes plainBytes = DumpRoots(manager, {plain->GetEntityId()}, false);
    // Sizes are compared and not bytes, since the two records belong to different classes and
    // entities.
    ASSERT_EQ(destroyBytes.size(), plainBytes.size());

    auto* hurtObject = Add<qzHurtEntity>();
    hurtObject->subjects = {Add<Probe>()->GetEntityId()};
    hurtObject->kind = 2;
    hurtObject->amount = 5.0f;
    EXPECT_NE(RoundTrip(hurtObject), nullptr);
}

TEST_F(ActionRecordTest, NearEventIsReadByNoGameCreator) {
    auto* near = Add<qzNearEvent>();
    near->referToTarget = 1;
    const Bytes bytes = DumpRoots(manager, {near->GetEntityId()}, false);
    LogCapture console;
    // Starts as true, so that the false expected below must have been set by the reader.
    bool whole = true;
    const std::vector<int32_t> roots = ReadWithFactory(copies, bytes, &game, &whole);
    EXPECT_FALSE(whole);
    // The unknown class does not drop its root: the place stays in the list with the id 0, and the
    // console gets one message.
    EXPECT_EQ(roots, (std::vector<int32_t>{0}));
    EXPECT_EQ(console.Count(u"Unknown ClassID while reading Test.qzScript"), 1u);

    // Its own record: refer to target before the base fields.
    qzSerializeLoad reader;
    RegisterTestCreators(reader);
    // With a creator for the class registered by hand, the same bytes that failed above can be
    // read. This shows that the record is sound and that just the game's set of creators leaves
    // the class out.
    reader.RegisterCreator(std::make_unique<qzMissionCreatorOf<qzNearEvent>>());
    reader.SetEntityManager(copies);
    reader.SetOwner(&game);
    qzMemoryInputStream in(bytes, u"Near.qzScript");
    std::vector<int32_t> editorRoots;
    ASSERT_TRUE(reader.ReadDumpFrom(in, editorRoots, true));
    auto* copy = dynamic_cast<qzNearEvent*>(copies->GetEntity(editorRoots.at(0)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->referToTarget, 1);
}

TEST(CompareOperatorText, ShowsAndParsesTheTwoOperators) {
    EXPECT_EQ(std::u16string(CompareOperatorText(0)), u"==");
    EXPECT_EQ(std::u16string(CompareOperatorText(1)), u"!=");
    // Anything unknown falls back to equality in both directions: operator 7 is shown as "==", and
    // "<>" or an empty text parses to 0. Showing 7 and parsing the text again therefore gives 0,
    // not 7.
    EXPECT_EQ(std::u16string(CompareOperatorText(7)), u"==");
    EXPECT_EQ(ParseCompareOperator(u"=="), 0);
    EXPECT_EQ(ParseCompareOperator(u"!="), 1);
    EXPECT_EQ(ParseCompareOperator(u"<>"), 0);
    EXPECT_EQ(ParseCompareOperator(u""), 0);
}

}  // namespace
}  // namespace actions_test
