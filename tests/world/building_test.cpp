// Buildings and flash poles: the damage model a break picks, its falling nodes, ruins and pieces
// that collide with nothing, what a view of the broken building draws, lifetimes that end in any
// order; the speed camera's photograph, arming, fading and knocked-down pole.
#include "world/objects/building.h"

#include "foundation/property_list.h"
#include "model/model_file.h"
#include "scene/game_context.h"
#include "tests/world/breakable_fixture.h"
#include "tools/demo_meshes.h"
#include "world/objects/car_services.h"
#include "world/objects/flash_pole.h"

#include <gtest/gtest.h>

namespace {

// A damage model of the demo prop's part under the given node names, a unit apart upwards.
std::unique_ptr<qzStaticMesh> MakeModel(const char16_t* path,
                                        const std::vector<const char16_t*>& names) {
    qzModelFile model = MakeDemoProp();
    model.path = path;
    const qzModelNode node = model.nodes.at(0);
    model.nodes.clear();
    for (size_t i = 0; i < names.size(); ++i) {
        qzModelNode copy = node;
        copy.name = names[i];
        copy.position = {0.0f, static_cast<float>(i), 0.0f};
        model.nodes.push_back(copy);
    }
    return std::unique_ptr<qzStaticMesh>(qzStaticMesh::CreateFromModel(model, u""));
}

void Hit(qzEntity* target, float amount, int32_t attacker = 0) {
    qzDamageMessageInfo damage;
    damage.attacker = attacker;
    damage.amount = amount;
    damage.kind = 2;
    SendMessageTo(target, qzMessages::qzDamageMessage, &damage);
}

class Building : public BreakableTest {
protected:
    void SetUp() override {
        BreakableTest::SetUp();
        g_Variables.Set(u"DebrisCollision", u"1");
    }
    void TearDown() override {
        g_Variables.Set(u"DebrisCollision", u"0");
        BreakableTest::TearDown();
    }

    qzBuilding* MakeBuilding(int32_t models) {
        auto* building = new qzBuilding(&level, u"NoSuchHouse*.QZM", u"");
        building->LoadProperties(qzPropertyList(u"HP 100\n", u""));
        for (int32_t i = 0; i < models; ++i) {
            building->damageModels.push_back(
                MakeModel(FormatString(u"Memory\\House%d", i).CStr(),
                          {u"Wall", u"ruin_floor", u"NOCOLGlass", u"Roof"}));
            // Model i is told apart by its first node's name.
            building->damageModels.back()->submeshes[0].userTag = i;
        }
        return Place(building, 0, {0, 1, 0});
    }
    void Reset() {
        int32_t reset = 0;
        level.groups[qzLevelMLP::kGameResetGroup].SendMessage(qzMessages::qzGameReset.Id(), &reset,
                                                              sizeof(reset), 0);
        manager->FlushDeletes();
    }
};

TEST_F(Building, ADmgPatternThatFindsNothingKeepsTheFormattedNameAsItsOneModel) {
    qzBuilding building(&level, u"Ruin*.QZM", u"");
    ASSERT_EQ(building.damageModelNames.size(), 1u);
    EXPECT_EQ(building.damageModelNames[0].View(), u"Models\\Damage\\Ruin*.QZM");
    EXPECT_TRUE(building.damageModels.empty());  // loaded only with a video device
}

TEST_F(Building, EveryBreakBeforeAndAfterResetsShowsModelThreeOfFour) {
    BuildMesh({{0, 1, 0}});
    qzBuilding* building = MakeBuilding(4);
    for (int32_t round = 0; round < 3; ++round) {
        Hit(building, 300.0f);
        ASSERT_TRUE(building->Broken()) << round;
        ASSERT_NE(building->DamageMesh(), nullptr) << round;
        EXPECT_EQ(building->DamageMesh()->GetEntityId(), building->damageModelEntity);
        EXPECT_EQ(building->DamageMesh()->mesh->data, building->damageModels[1013904223u % 4]->data)
            << round;
        Reset();
        EXPECT_EQ(building->DamageMesh(), nullptr);
        EXPECT_EQ(building->randomState, 0);
        EXPECT_FALSE(building->Broken());
    }
}

TEST_F(Building, ItsNodesFallAsPiecesExceptRuinsAndNocolPiecesCollideWithNothing) {
    BuildMesh({{0, 1, 0}});
    qzBuilding* building = MakeBuilding(1);
    Hit(building, 300.0f, 42);

    // Wall, NOCOLGlass and Roof fall; ruin_floor stays.
    ASSERT_EQ(building->debris.size(), 3u);
    ASSERT_EQ(building->ruinNodes.size(), 1u);
    EXPECT_EQ(building->ruinNodes[0]->name.View(), u"ruin_floor");
    auto* wall = static_cast<qzSubmeshDebris*>(building->debris[0].get());
    auto* glass = static_cast<qzSubmeshDebris*>(building->debris[1].get());
    EXPECT_EQ(wall->collides, 1);
    EXPECT_NE(wall->geometry->flags & qzGeometry::InWorld, 0u);
    EXPECT_EQ(glass->collides, 0);
    EXPECT_EQ(glass->geometry->flags & qzGeometry::InWorld, 0u);

    const float wallStart = wall->submesh->position.y;
    const qzVector3 ruinStart = building->ruinNodes[0]->position;
    Run(1.0f);
    EXPECT_LT(wall->submesh->position.y, wallStart - 1.0f);  // under gravity
    EXPECT_EQ(building->ruinNodes[0]->position.y, ruinStart.y);

    // Ten seconds of debris time later the model is gone and no piece points into it.
    const int32_t meshId = building->damageModelEntity;
    Run(9.5f);
    EXPECT_EQ(building->DamageMesh(), nullptr);
    EXPECT_EQ(manager->GetEntity(meshId), nullptr);
    for (const auto& piece : building->debris) {
        EXPECT_EQ(static_cast<qzSubmeshDebris*>(piece.get())->submesh, nullptr);
    }
    EXPECT_TRUE(building->ruinNodes.empty());
}

TEST_F(Building, WithoutDamageModelsItBreaksWithoutDebris) {
    BuildMesh({{0, 1, 0}});
    qzBuilding* building = MakeBuilding(0);
    Hit(building, 300.0f);
    EXPECT_TRUE(building->Broken());
    EXPECT_TRUE(building->debris.empty());
    EXPECT_EQ(building->DamageMesh(), nullptr);
    EXPECT_NE(building->Companion(), nullptr);
}

TEST_F(Building, AViewListsThePiecesItSeesAndThePlaceLastAndNothingWhenItSeesNone) {
    BuildMesh({{0, 1, 0}});
    qzBuilding* building = MakeBuilding(1);
    Hit(building, 300.0f);
    Run(0.1f);

    qzCamera camera;
    camera.SetAspectRatio(1.0f);
    camera.SetFov(1.0f);
    camera.SetNearPlane(0.1f);
    camera.SetFarPlane(1000.0f);
    struct Case {
        qzVector3 eye;
        std::vector<uint8_t> parts;  // Wall, NOCOLGlass, Roof, the place
    };
    const Case cases[] = {
        {{0, 2, 30}, {1, 0, 1, 1}},  // looking at it (-Z): the glass never draws
        {{0, 2, -30}, {}},           // looking away: nothing
    };
    for (const Case& c : cases) {
        camera.SetPosition(c.eye);
        camera.Update();
        qzVisTest test;
        test.camera = &camera;
        SendMessageTo(building->Companion(), qzMessages::qzVisTest, &test);
        EXPECT_EQ(test.partList, c.parts);
        EXPECT_EQ(test.visible, c.parts.empty() ? 0 : 1);
    }
}

TEST_F(Building, NothingDanglesWhicheverOfBuildingAndModelGoesFirst) {
    BuildMesh({{0, 1, 0}, {0, 1, 10}});
    qzBuilding* first = MakeBuilding(1);
    qzBuilding* second = Place(new qzBuilding(&level, u"", u""), 1, {0, 1, 10});
    second->LoadProperties(qzPropertyList(u"HP 1\n", u""));
    second->damageModels.push_back(MakeModel(u"Memory\\Shed", {u"Wall", u"Roof"}));
    Hit(first, 300.0f);
    Hit(second, 300.0f);
    const int32_t firstMesh = first->damageModelEntity;

    // The building goes while its model shows and its pieces fall.
    manager->DestroyEntity(first, 1);
    Run(0.5f);
    ASSERT_NE(manager->GetEntity(firstMesh), nullptr);
    // The model goes first: the pieces forget their nodes and keep falling.
    manager->DestroyEntity(second->DamageMesh(), 1);
    EXPECT_EQ(second->DamageMesh(), nullptr);
    Run(0.5f);
    Reset();
    Hit(second, 300.0f);
    EXPECT_NE(second->DamageMesh(), nullptr);
    Run(0.1f);
    // Teardown releases the manager with the orphaned model and the live pieces.
}

// A car for the flash poles: a position and a velocity, and what the camera wrote.
class SpeedingCar : public qzEntity, public qzSpeedCameraCar {
    QZ_CLASS(SpeedingCar, qzEntity)
public:
    qzVector3 SpeedCameraPosition() override { return at; }
    qzVector3 SpeedCameraVelocity() override { return velocity; }
    void Photographed(const qzSpeedCameraRecord& taken) override {
        record = taken;
        ++flashes;
    }
    void KnockedDownPole(float displayTime) override {
        ++knocked;
        shown = displayTime;
    }

    qzVector3 at;
    qzVector3 velocity;
    qzSpeedCameraRecord record{0.0f, {0, 0, 0, 0}, 0.0f, 0.0f};
    int32_t flashes = 0;
    int32_t knocked = 0;
    float shown = 0.0f;
};

class GhostRace : public qzGameContext {
public:
    bool HasGhostFile() override { return true; }
};

class FlashPole : public BreakableTest {
protected:
    // A pole at the origin facing -Z, armed, and a player car per entry.
    qzFlitsPaal* MakePole(const std::vector<std::pair<qzVector3, qzVector3>>& cars) {
        BuildMesh({{0, 1, 0}});
        auto* pole = Place(new qzFlitsPaal(&level, u""), 0, {0, 0, 0});
        pole->LoadProperties(qzPropertyList(u"HP 10\n", u""));
        pole->armingTimer = 0.0f;
        for (const auto& [at, velocity] : cars) {
            auto* car = new SpeedingCar;
            car->at = at;
            car->velocity = velocity;
            level.players.push_back({nullptr, manager->AddEntity(car)});
            this->cars.push_back(car);
        }
        return pole;
    }
    void Update(qzFlitsPaal* pole, float dt) { SendMessageTo(pole, qzMessages::qzUpdate, &dt); }

    std::vector<SpeedingCar*> cars;
};

TEST_F(FlashPole, OnlyAPlayerFasterThan250InFrontAndWithinRangeIsPhotographed) {
    struct Case {
        qzVector3 at;
        qzVector3 velocity;
        int32_t flashes;
    };
    const Case cases[] = {
        {{0, 0, -50}, {260, 0, 0}, 1},      // in front, speeding
        {{0, 0, -50}, {249.99f, 0, 0}, 0},  // not over the limit
        {{0, 0, -50}, {0, 0, 0}, 0},        // standing
        {{0, 0, 50}, {260, 0, 0}, 0},       // behind the pole
        {{50, 0, -50}, {260, 0, 0}, 1},     // 45 degrees off: cosine 0.7071
        {{51, 0, -50}, {260, 0, 0}, 0},     // cosine 0.7001
        {{0, 0, -101}, {400, 0, 0}, 0},     // out of range
    };
    for (const Case& c : cases) {
        level.players.clear();
        cars.clear();
        qzFlitsPaal* pole = MakePole({{c.at, c.velocity}});
        Update(pole, 0.01f);
        EXPECT_EQ(cars[0]->flashes, c.flashes) << (&c - cases);
        EXPECT_EQ(pole->flash, c.flashes != 0 ? 1.0f : 0.0f) << (&c - cases);
        if (c.flashes != 0) {
            EXPECT_EQ(cars[0]->record.value, -50.0f);
            EXPECT_EQ(cars[0]->record.colour[0], 1.0f);
            EXPECT_EQ(cars[0]->record.displayTime, 5.0f);
        }
        manager->DestroyEntity(pole, 1);
        manager->DestroyEntity(cars[0], 1);
    }
}

TEST_F(FlashPole, TwoSpeedersAreBothTakenThenTheFlashFadesAndAKnockedPoleStops) {
    qzFlitsPaal* pole = MakePole({{{0, 0, -40}, {300, 0, 0}}, {{10, 0, -60}, {0, 0, 300}}});
    Update(pole, 0.01f);
    EXPECT_EQ(cars[0]->flashes, 1);
    EXPECT_EQ(cars[1]->flashes, 1);
    EXPECT_EQ(pole->flash, 1.0f);
    // Flashing: it cannot fire again, and the flash fades over four seconds.
    Update(pole, 2.0f);
    EXPECT_EQ(cars[0]->flashes, 1);
    EXPECT_FLOAT_EQ(pole->flash, 0.5f);
    // Knocked down in a ghost race by the first car: the flash goes out at once.
    GhostRace ghost;
    level.gameContext = &ghost;
    Hit(pole, 50.0f, cars[0]->GetEntityId());
    EXPECT_EQ(cars[0]->knocked, 1);
    EXPECT_EQ(cars[0]->shown, 5.0f);
    Update(pole, 0.01f);
    EXPECT_EQ(pole->flash, 0.0f);
    level.gameContext = nullptr;
}

TEST_F(FlashPole, AfterAResetItWaitsFiveSecondsBeforeItFires) {
    qzFlitsPaal* pole = MakePole({{{0, 0, -40}, {300, 0, 0}}});
    int32_t reset = 0;
    SendMessageTo(pole, qzMessages::qzGameReset, &reset);
    EXPECT_EQ(pole->armingTimer, -5.0f);
    Update(pole, 4.9f);
    EXPECT_EQ(cars[0]->flashes, 0);
    Update(pole, 0.2f);
    EXPECT_EQ(cars[0]->flashes, 1);
}

}  // namespace
