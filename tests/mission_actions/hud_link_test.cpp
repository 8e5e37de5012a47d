// The HUD link: its record and the name's data-version gate, what it shows once triggered (the
// target list or the sender), the arrow's choice of the nearest live entity and its turn, the
// HUD map's list of links, counter texts per counter mode, the menu function of "Custom" and
// the reset.
#include "mission_actions/hud_link.h"
#include "effects/world/hud_map.h"
#include "menu/menu_function.h"
#include "mission/objects/id_lists.h"
#include "mission/objects/logic_triggers.h"
#include "tests/mission_actions/action_fixture.h"
#include "video/camera.h"

#include <cmath>

namespace actions_test {
namespace {

std::string Narrow(const qzSharedString& text) {
    return text.NewNarrow().get();
}

// Writes a link's record field by field under the class's id, the name only where the data
// version has it, so that the real class must read that order.
class LinkWriter : public qzTrigger {
    QZ_CLASS_NAMED(LinkWriter, qzTrigger, "qzHUDLink")
public:
    void Save(qzSerializeSave* writer) override {
        writer->WriteString(image);
        for (float channel : colour) {
            writer->WriteFloat(channel);
        }
        writer->WriteInt32(mode);
        writer->WriteInt32(counterMode);
        if (writer->GetDataVersion() > 56) {
            writer->WriteString(name);
        }
        SaveIdList(writer, targets);
        qzTrigger::Save(writer);
    }
    qzSharedString image{u"Blip.QZT"};
    float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    int32_t mode = qzHUDLink::kModeArrow;
    int32_t counterMode = qzHUDLink::kIncMax;
    qzSharedString name{u"qzLapsLeft"};
    std::vector<int32_t> targets;
};

// An entity somewhere with some health, standing for itself.
class Beacon : public qzEntity {
    QZ_CLASS_NAMED(Beacon, qzEntity, "qzTestHUDBeacon",
                   QZ_ON(qzMessages::qzTargetMessage, OnTarget),
                   QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget))
public:
    void OnTarget(qzTargetMessageInfo* record) {
        record->position = position;
        record->health = health;
    }
    void OnGetTriggerTarget(qzGetTriggerTarget* record) { record->ids.push_back(GetEntityId()); }

    qzVector3 position;
    float health = 100.0f;
};

class HUDLinkTest : public ActionTest {
protected:
    qzHUDLink* Link(int32_t mode, std::vector<int32_t> targets = {}) {
        auto* link = Add<qzHUDLink>();
        link->mode = mode;
        link->targetList = std::move(targets);
        return link;
    }
    Beacon* AddBeacon(const qzVector3& position, float health) {
        auto* beacon = new Beacon;
        beacon->position = position;
        beacon->health = health;
        manager->AddEntity(beacon);
        return beacon;
    }
    template <class Real>
    Real* ReadBack(qzEntity* written, int32_t dataVersion) {
        const Bytes bytes = DumpRoots(manager, {written->GetEntityId()}, false, dataVersion);
        bool whole = false;
        const std::vector<int32_t> roots = ReadWithFactory(copies, bytes, &game, &whole);
        EXPECT_TRUE(whole);
        return roots.size() == 1 ? dynamic_cast<Real*>(copies->GetEntity(roots[0])) : nullptr;
    }
};

TEST_F(HUDLinkTest, TheRecordKeepsItsFieldsInOrderAndTheNameOnlyAfterVersion56) {
    auto* first = Add<Probe>("first");
    auto* second = Add<Probe>("second");
    for (int32_t version : {57, 75, 56}) {
        SCOPED_TRACE(version);
        auto* written = Add<LinkWriter>();
        written->targets = {first->GetEntityId(), second->GetEntityId()};
        auto* copy = ReadBack<qzHUDLink>(written, version);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(Narrow(copy->image), "Blip.QZT");
        EXPECT_EQ(copy->colour[0], 0.25f);
        EXPECT_EQ(copy->colour[3], 1.0f);
        EXPECT_EQ(copy->mode, qzHUDLink::kModeArrow);
        EXPECT_EQ(copy->counterMode, qzHUDLink::kIncMax);
        EXPECT_EQ(Narrow(copy->name), version > 56 ? "qzLapsLeft" : "");
        ASSERT_EQ(copy->targetList.size(), 2u);
        EXPECT_NE(dynamic_cast<Probe*>(copies->GetEntity(copy->targetList[1])), nullptr);
        // What is not saved: the shown list starts as the target list, inactive.
        EXPECT_EQ(copy->shownList, copy->targetList);
        EXPECT_EQ(copy->active, 0);
        EXPECT_EQ(copy->texture, nullptr);
    }
    // The class writes every field whatever it was read from: its own dump reads back whole.
    auto* link = Link(qzHUDLink::kModeCustom, {first->GetEntityId()});
    link->name = u"qzCustom";
    link->image = u"Image.QZT";
    qzHUDLink* again = RoundTrip(link);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Narrow(again->name), "qzCustom");
    EXPECT_EQ(again->mode, qzHUDLink::kModeCustom);
    // A fresh link: "Map", "Increment", white.
    qzHUDLink fresh;
    EXPECT_EQ(fresh.mode, qzHUDLink::kModeMap);
    EXPECT_EQ(fresh.counterMode, qzHUDLink::kIncrement);
    EXPECT_EQ(fresh.colour[1], 1.0f);
}

TEST_F(HUDLinkTest, ATriggerShowsTheTargetListOrElseTheSenderAndFiresItsTargets) {
    auto* after = Add<Probe>("after");
    auto* shown = Add<Probe>("shown");
    auto* listed = Link(qzHUDLink::kModeSpace1, {shown->GetEntityId()});
    listed->Targets() = {after->GetEntityId()};
    listed->shownList.clear();
    Pulse(listed, 77);
    EXPECT_EQ(listed->active, 1);
    EXPECT_EQ(listed->shownList, std::vector<int32_t>{shown->GetEntityId()});
    EXPECT_EQ(Log(),
              std::vector<std::string>{"after pulse " + std::to_string(listed->GetEntityId())});

    auto* bare = Link(qzHUDLink::kModeSpace2);
    Pulse(bare, 77);
    EXPECT_EQ(bare->shownList, std::vector<int32_t>{77});

    auto* off = Link(qzHUDLink::kModeSpace1);
    off->Disable();
    Pulse(off, 5);
    EXPECT_EQ(off->active, 0);
    EXPECT_TRUE(off->shownList.empty());
}

TEST_F(HUDLinkTest, CounterTextsFollowTheCounterMode) {
    auto* laps = Add<qzCountTrigger>();
    laps->count = 2;
    laps->limit = 5;
    auto* silent = Add<Probe>("silent");  // answers no text
    struct Case {
        int32_t counterMode;
        const char* text;
    };
    for (const Case& c : {Case{qzHUDLink::kIncrement, "2"}, Case{qzHUDLink::kDecrement, "3"},
                          Case{qzHUDLink::kIncMax, "2/5"}}) {
        auto* link = Link(qzHUDLink::kModeSpace1, {laps->GetEntityId()});
        link->counterMode = c.counterMode;
        qzSharedString text;
        ASSERT_TRUE(link->CounterText(laps->GetEntityId(), text));
        EXPECT_EQ(std::string(text.NewNarrow().get()), c.text);
        EXPECT_FALSE(link->CounterText(silent->GetEntityId(), text));
        EXPECT_FALSE(link->CounterText(987654, text));
    }
}

TEST_F(HUDLinkTest, TheArrowPicksTheNearestLiveEntityOfTheShownObjects) {
    const qzVector3 eye{0.0f, 0.0f, 0.0f};
    auto* far = AddBeacon({0.0f, 0.0f, -500.0f}, 50.0f);
    auto* dead = AddBeacon({0.0f, 0.0f, -10.0f}, 0.0f);  // nearer, but wrecked
    auto* near = AddBeacon({30.0f, 0.0f, 40.0f}, 1.0f);
    auto* group = AddStand({dead->GetEntityId(), 987654, near->GetEntityId()});
    auto* link = Link(qzHUDLink::kModeArrow, {far->GetEntityId(), group->GetEntityId()});
    Pulse(link, 0);
    qzVector3 target;
    ASSERT_TRUE(link->NearestLiveTarget(eye, target));
    EXPECT_EQ(target.x, 30.0f);
    EXPECT_EQ(target.z, 40.0f);

    near->health = 0.0f;
    ASSERT_TRUE(link->NearestLiveTarget(eye, target));
    EXPECT_EQ(target.z, -500.0f);
    // Only dead or missing entities: no arrow.
    far->health = 0.0f;
    EXPECT_FALSE(link->NearestLiveTarget(eye, target));
    auto* lonely = Link(qzHUDLink::kModeArrow, {dead->GetEntityId()});
    EXPECT_FALSE(lonely->NearestLiveTarget(eye, target));
}

TEST_F(HUDLinkTest, TheArrowPointsWhereTheViewSeesTheTarget) {
    // Whatever the view's turn about the vertical, the arrow's tip (the model's -Z), seen through
    // the arrow's own camera, points where the target lies on the ground as the view sees it.
    qzCamera arrowCamera;
    arrowCamera.Update();
    for (float yaw : {0.0f, 0.7f, 1.5707964f, -2.5f}) {
        qzCamera view;
        view.SetPosition({10.0f, 3.0f, -20.0f});
        view.orientation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, yaw);
        view.Update();
        for (const qzVector3& offset :
             {qzVector3{0.0f, 0.0f, -100.0f}, qzVector3{-80.0f, 0.0f, 5.0f},
              qzVector3{30.0f, 50.0f, 90.0f}, qzVector3{60.0f, -4.0f, -60.0f}}) {
            SCOPED_TRACE(testing::Message()
                         << "yaw " << yaw << " offset " << offset.x << ", " << offset.z);
            const qzVector3 target = view.GetPosition() + offset;
            const qzQuaternion turn =
                qzHUDLink::ArrowRotation(view.GetPosition(), view.view, arrowCamera.view, target);
            qzVector3 tip =
                arrowCamera.view.TransformVector(RotateByQuaternion(turn, {0.0f, 0.0f, -1.0f}));
            qzVector3 wanted = view.view.TransformVector({offset.x, 0.0f, offset.z});
            wanted.y = 0.0f;
            wanted = Vector3Normalized(wanted);
            EXPECT_NEAR(tip.x, wanted.x, 1e-3f);
            EXPECT_NEAR(tip.y, 0.0f, 1e-3f);
            EXPECT_NEAR(tip.z, wanted.z, 1e-3f);
        }
        // A target straight ahead of the view (its view space's +Z): the tip points straight
        // into the arrow's picture.
        const qzVector3 ahead = MatrixTranspose(view.view).TransformVector({0.0f, 0.0f, 1.0f});
        const qzQuaternion turn = qzHUDLink::ArrowRotation(
            view.GetPosition(), view.view, arrowCamera.view, view.GetPosition() + ahead * 50.0f);
        const qzVector3 tip =
            arrowCamera.view.TransformVector(RotateByQuaternion(turn, {0.0f, 0.0f, -1.0f}));
        EXPECT_GT(tip.z, 0.999f);
    }
}

TEST_F(HUDLinkTest, AMapLinkJoinsTheHUDMapOnceAndLeavesItOnReset) {
    auto* map = new qzHUDMap(nullptr);
    manager->AddEntity(map);
    auto* car = AddBeacon({1.0f, 0.0f, 2.0f}, 10.0f);
    auto* link = Link(qzHUDLink::kModeMap, {car->GetEntityId()});
    link->colour[0] = 0.5f;
    Pulse(link, 0);
    Pulse(link, 0);
    EXPECT_EQ(map->linkedActions, std::vector<int32_t>{link->GetEntityId()});
    // What the map draws the blips from.
    qzHUDLinkData data;
    ASSERT_EQ(SendMessageTo(link, qzMessages::qzGetHUDLinkData, &data), 1);
    EXPECT_EQ(data.watched, std::vector<int32_t>{car->GetEntityId()});
    EXPECT_EQ(data.colour[0], 0.5f);

    uint8_t unused = 0;
    SendMessageTo(link, qzMessages::qzTriggerReset, &unused);
    EXPECT_EQ(link->active, 0);
    EXPECT_TRUE(map->linkedActions.empty());
    // Triggered again, it is back; deleted, it leaves the list.
    Pulse(link, 0);
    EXPECT_EQ(map->linkedActions.size(), 1u);
    link->Destroy();
    EXPECT_TRUE(map->linkedActions.empty());
    // Without a map a map link registers nowhere.
    map->DestroyViaEntity();
    auto* alone = Link(qzHUDLink::kModeMap, {car->GetEntityId()});
    Pulse(alone, 0);
    EXPECT_EQ(alone->active, 1);
}

TEST_F(HUDLinkTest, ACustomLinkServesItsMenuElementUntilReset) {
    auto* laps = Add<qzCountTrigger>();
    laps->count = 3;
    laps->limit = 4;
    auto* link = Link(qzHUDLink::kModeCustom, {laps->GetEntityId()});
    link->name = u"qzTestLapsLeft";
    link->colour[2] = 0.25f;
    Pulse(link, 0);
    qzEntity* function = FindMenuFunctionByName(u"qzTestLapsLeft");
    ASSERT_EQ(function, link);

    qzMenuColorMsg colour;
    SendMessageTo(function, qzMessages::qzMenuColor, &colour);
    EXPECT_EQ(colour.colour.b, 0.25f);
    // The language text of the key with the count in place of "%ls" (a missing key answers
    // with itself); any other "%" sequence stays as it is.
    qzMenuTextMsg text;
    text.textKey = u"Laps %ls done, %d%s";
    SendMessageTo(function, qzMessages::qzMenuText, &text);
    EXPECT_EQ(std::string(text.text.NewNarrow().get()), "Laps 3 done, %d%s");
    // No answering object: the text stays.
    link->shownList = {987654};
    text.text = u"kept";
    SendMessageTo(function, qzMessages::qzMenuText, &text);
    EXPECT_EQ(Narrow(text.text), "kept");

    uint8_t unused = 0;
    SendMessageTo(link, qzMessages::qzTriggerReset, &unused);
    EXPECT_EQ(FindMenuFunctionByName(u"qzTestLapsLeft"), nullptr);
    // A name another object holds stays with it when the link triggers, resets or goes.
    auto* other = Add<Probe>("other");
    RegisterMenuFunctionByName(other, u"qzTestLapsLeft");
    Pulse(link, 0);
    EXPECT_EQ(FindMenuFunctionByName(u"qzTestLapsLeft"), other);
    SendMessageTo(link, qzMessages::qzTriggerReset, &unused);
    int32_t zero = 0;
    SendMessageTo(link, qzMessages::qzGameReset, &zero);
    link->Destroy();
    EXPECT_EQ(FindMenuFunctionByName(u"qzTestLapsLeft"), other);
    UnregisterMenuFunctionByName(u"qzTestLapsLeft");
    // A link that goes while it serves its name takes the name with it.
    auto* served = Link(qzHUDLink::kModeCustom);
    served->name = u"qzTestServed";
    Pulse(served, 0);
    ASSERT_EQ(FindMenuFunctionByName(u"qzTestServed"), served);
    served->Destroy();
    EXPECT_EQ(FindMenuFunctionByName(u"qzTestServed"), nullptr);
}

TEST_F(HUDLinkTest, FillingACounterTextReplacesOnlyTheFirstStringArgument) {
    struct Case {
        const char16_t* format;
        const char* filled;
    };
    for (const Case& c :
         {Case{u"%ls", "7"}, Case{u"Left: %ls", "Left: 7"}, Case{u"%ls and %ls", "7 and %ls"},
          Case{u"no slot", "no slot"}, Case{u"100%% %n %ls", "100%% %n 7"}}) {
        EXPECT_EQ(std::string(FillCounterText(c.format, u"7").NewNarrow().get()), c.filled);
    }
}

}  // namespace
}  // namespace actions_test
