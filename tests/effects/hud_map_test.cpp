// The level's minimap on the demo track: found by menus and checkpoints, its picture's
// transform and its markers in both the fixed and the turning map, the markers' items, and the
// player map's racer markers on the same picture.
#include "effects/world/hud_map.h"

#include "app/engine.h"
#include "foundation/math/box.h"
#include "foundation/math/quaternion.h"
#include "foundation/property_list.h"
#include "menu/button.h"
#include "menu/image_button.h"
#include "menu/menu_element_kinds.h"
#include "menu/menu_function.h"
#include "menu/menu_loader.h"
#include "race/camera/entity_camera.h"
#include "race/hud/functions/hud_function.h"
#include "race/hud/functions/player_map.h"
#include "race/hud/functions/race_players_function.h"
#include "race/rules/finish.h"
#include "race/session/game_entry.h"
#include "race/session/level_runtime.h"
#include "tests/race/race_fixture.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_messages.h"
#include "vehicles/types/car_catalogue.h"
#include "video/texture.h"
#include "world/roads/car_net.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

class SizedTexture : public qzTexture2DBase {
public:
    SizedTexture(float w, float h) : w_(w), h_(h) {}
    float GetUsedWidth() const override { return w_; }
    float GetUsedHeight() const override { return h_; }
    uint32_t GetFormat() const override { return 0; }

private:
    float w_;
    float h_;
};

// Answers the HUD-data question with a picture at its place, facing along `forward`.
class Beacon : public qzEntity {
    QZ_CLASS(Beacon, qzEntity, QZ_ON(qzMessages::qzGetHUDData, OnGetHUDData))
public:
    void OnGetHUDData(qzHUDDataInfo* record) {
        record->image = image;
        record->position = position;
        record->rotation = rotation;
    }
    qzTexture* image = nullptr;
    qzVector3 position;
    qzQuaternion rotation;
};

qzPropertyList Attributes(std::initializer_list<std::pair<const char16_t*, const char16_t*>> list) {
    qzPropertyList parameters;
    for (const auto& [name, value] : list) {
        parameters.Set(name, value);
    }
    return parameters;
}

// Where the transform puts a point of the picture.
qzPoint2 Apply(const qzMatrix& m, float x, float y) {
    return {m.m[0] * x + m.m[1] * y + m.m[3], m.m[4] * x + m.m[5] * y + m.m[7]};
}

// A map-mode HUD link as the map sees it: a colour and the objects it watches.
class MapLink : public qzEntity {
    QZ_CLASS_NAMED(MapLink, qzEntity, "qzTestMapLink",
                   QZ_ON(qzMessages::qzGetHUDLinkData, OnGetHUDLinkData))
public:
    void OnGetHUDLinkData(qzHUDLinkData* data) {
        data->colour[1] = 0.5f;
        data->watched = watched;
    }
    std::vector<int32_t> watched;
};

// A watched object standing for itself, alive at its place.
class Target : public qzEntity {
    QZ_CLASS_NAMED(Target, qzEntity, "qzTestMapTarget",
                   QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
                   QZ_ON(qzMessages::qzTargetMessage, OnTarget))
public:
    void OnGetTriggerTarget(qzGetTriggerTarget* record) { record->ids.push_back(GetEntityId()); }
    void OnTarget(qzTargetMessageInfo* record) {
        record->position = position;
        record->health = health;
    }
    qzVector3 position;
    float health = 1.0f;
};

class HUDMapTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        WriteDemoDataWithCars();
        RegisterRaceCommands(g_Engine);
        RegisterHUDMap();
        RegisterMenuElementKinds();
        LoadCarTypes();
        RunCommand(&g_Engine, u"CREATESPGAME", u"Demo");
        level = g_LevelRuntime;
        ASSERT_NE(level, nullptr);
        // The headless level's world is the server's, which makes no minimap: made here as the
        // client world's loader makes it.
        map = new qzHUDMap(level);
        level->entityManager->AddEntity(map);
        delete map->mapTexture;
        map->mapTexture = new SizedTexture(232.0f, 132.0f);  // a 200 x 100 mapped area
        bounds = level->roadNetworks[1]->nodeBounds;
        camera = level->GetPlayerCamera(0);
        ASSERT_NE(camera, nullptr);
    }

    // Turns the player's camera to look along `direction` on the ground, from `eye`.
    void Look(const qzVector3& eye, const qzVector3& direction) {
        camera->LookAt(eye, {eye.x + direction.x, eye.y, eye.z + direction.z});
    }

    // The picture pixel a world point is drawn from.
    qzPoint2 PicturePixel(const qzVector3& p) const {
        const float s =
            (p.x - (bounds.centre.x - bounds.halfExtents.x)) / (2 * bounds.halfExtents.x);
        const float t =
            (p.z - (bounds.centre.z - bounds.halfExtents.z)) / (2 * bounds.halfExtents.z);
        return {16.0f + s * 200.0f, 16.0f + (1.0f - t) * 100.0f};
    }

    qzLevelRuntime* level = nullptr;
    qzHUDMap* map = nullptr;
    qzEntityCamera* camera = nullptr;
    qzBox bounds;
};

TEST_F(HUDMapTest, MenusFindItByNameAndCheckpointsFindItsList) {
    EXPECT_EQ(FindMenuFunctionByName(u"qzHUDMap"), map);
    EXPECT_EQ(qzHUDMap::MapTextureName(u"Maps\\Town.QZW").View(), u"Maps\\Town.QZT");
    qzMenuImageMsg image;
    SendMessageTo(map, qzMessages::qzMenuImage, &image);
    EXPECT_EQ(image.texture, map->mapTexture);
    std::vector<int32_t>* list = nullptr;
    SendMessageTo(map, qzMessages::qzGetHUDMapList, &list);
    EXPECT_EQ(list, &map->hudDataIds);
}

TEST_F(HUDMapTest, FixedMapKeepsNorthUpAndTheCentreOnThePoint) {
    Look({0, 0, 0}, {1, 0, 0});
    const qzPropertyList fixed =
        Attributes({{u"PosX", u"300"}, {u"PosY", u"200"}, {u"FixedPos", u"1"}});
    const qzMatrix m = map->PictureTransform(fixed);
    const qzPoint2 centre = Apply(m, 116.0f, 66.0f);  // the picture's middle
    EXPECT_FLOAT_EQ(centre.x, 300.0f);
    EXPECT_FLOAT_EQ(centre.y, 200.0f);
    EXPECT_FLOAT_EQ(m.m[0], 1.0f);
    EXPECT_FLOAT_EQ(m.m[5], 1.0f);

    const qzVector3 c = bounds.centre;
    const qzPoint2 east = map->WorldToMap({c.x + bounds.halfExtents.x, 0, c.z}, 0, false, true);
    EXPECT_EQ(east.x, 400.0f);
    EXPECT_EQ(east.y, 200.0f);
    const qzPoint2 north = map->WorldToMap({c.x, 0, c.z + bounds.halfExtents.z}, 0, false, true);
    EXPECT_EQ(north.x, 300.0f);
    EXPECT_EQ(north.y, 150.0f);
}

TEST_F(HUDMapTest, TurningMapPutsThePlayerOnThePointAndMarkersOnTheirRoad) {
    const qzVector3 eye{bounds.centre.x - 0.3f * bounds.halfExtents.x, 5.0f,
                        bounds.centre.z + 0.4f * bounds.halfExtents.z};
    const qzPropertyList turning = Attributes({{u"PosX", u"190"}, {u"PosY", u"400"}});
    for (const qzVector3& heading :
         {qzVector3{1, 0, 0}, qzVector3{0.6f, 0, -0.8f}, qzVector3{-0.28f, 0, 0.96f}}) {
        Look(eye, heading);
        const qzMatrix m = map->PictureTransform(turning);
        const qzPoint2 at = PicturePixel(camera->GetPosition());
        const qzPoint2 player = Apply(m, at.x, at.y);
        EXPECT_NEAR(player.x, 190.0f, 0.01f);
        EXPECT_NEAR(player.y, 400.0f, 0.01f);
        // What lies ahead on the ground is drawn above the player.
        const qzVector3 ahead{camera->GetPosition().x + 200 * heading.x, 0,
                              camera->GetPosition().z + 200 * heading.z};
        const qzPoint2 aheadPixel = PicturePixel(ahead);
        const qzPoint2 aheadDrawn = Apply(m, aheadPixel.x, aheadPixel.y);
        EXPECT_LT(aheadDrawn.y, 400.0f);
        // A marker lands on the picture's own point for it (to the truncation).
        const qzVector3 point{bounds.centre.x + 0.5f * bounds.halfExtents.x, 0,
                              bounds.centre.z - 0.6f * bounds.halfExtents.z};
        const qzPoint2 pixel = PicturePixel(point);
        const qzPoint2 drawn = Apply(m, pixel.x, pixel.y);
        const qzPoint2 marker = map->WorldToMap(point, 0, false, false);
        EXPECT_NEAR(marker.x, drawn.x, 1.01f);
        EXPECT_NEAR(marker.y, drawn.y, 1.01f);
    }
}

TEST_F(HUDMapTest, OutsideTheBoundsThePictureClampsAndMarkersDoNot) {
    Look({bounds.centre.x + 3 * bounds.halfExtents.x, 0, bounds.centre.z}, {0, 0, -1});
    const qzMatrix m = map->PictureTransform(Attributes({{u"PosX", u"100"}, {u"PosY", u"100"}}));
    const qzPoint2 edge = Apply(m, 216.0f, 66.0f);  // the mapped area's east edge
    EXPECT_NEAR(edge.x, 100.0f, 0.01f);
    EXPECT_NEAR(edge.y, 100.0f, 0.01f);
    const qzPoint2 centre = map->WorldToMap(bounds.centre, 0, false, false);
    EXPECT_NEAR(std::fabs(centre.x - 100.0f) + std::fabs(centre.y - 100.0f), 300.0f, 1.01f);
}

TEST_F(HUDMapTest, MarkersComeFromHUDDataAndBecomeItems) {
    map->PictureTransform(Attributes({{u"PosX", u"300"}, {u"PosY", u"200"}, {u"FixedPos", u"1"}}));
    SizedTexture picture(8, 8);
    auto* flat = new Beacon;
    flat->image = &picture;
    flat->position = bounds.centre;
    flat->rotation = QuaternionFromAxisAngle({0, 1, 0}, 0.5f);
    auto* upright = new Beacon;
    upright->image = &picture;
    upright->rotation = QuaternionFromAxisAngle({1, 0, 0}, -1.5707964f);
    auto* blank = new Beacon;  // no picture: no marker
    const int32_t ids[] = {level->entityManager->AddEntity(flat),
                           level->entityManager->AddEntity(upright),
                           level->entityManager->AddEntity(blank), 987654};
    map->hudDataIds.assign(std::begin(ids), std::end(ids));

    std::filesystem::create_directories("Menu");
    std::ofstream("Menu/Marker.qzMenu")
        << "<qzImageButton><Image Name=\"None.QZT\"/></qzImageButton>";
    std::vector<qzGameMenuItem*> rows;
    qzMenuItemUpdateItemsMsg update;
    update.parameters = Attributes({{u"FixedPos", u"1"}, {u"Template", u"Marker.qzMenu"}});
    update.rows = &rows;
    SendMessageTo(map, qzMessages::qzMenuItemUpdateItems, &update);
    ASSERT_EQ(map->markers.size(), 2u);
    EXPECT_EQ(map->markers[0].mapX, 300);
    EXPECT_EQ(map->markers[0].mapY, 200);
    EXPECT_NEAR(map->markers[0].rotation, 0.5f, 1e-4f);
    EXPECT_NEAR(std::fabs(map->markers[1].rotation), 3.14159265f, 1e-4f);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(IsMenuRoot(rows[0]));  // the list's own row, deleted with the list alone
    auto* first = dynamic_cast<qzButton*>(rows[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->x, 300.0f);
    EXPECT_EQ(first->y, 200.0f);

    map->hudDataIds.clear();
    SendMessageTo(map, qzMessages::qzMenuItemUpdateItems, &update);
    EXPECT_TRUE(map->markers.empty());
    EXPECT_TRUE(rows.empty());
}

TEST_F(HUDMapTest, PlayerMapPlacesRacersOnThePictureAndHidesTheOwnCar) {
    LoadRacingHUDFunctions();
    auto* car = dynamic_cast<qzCar*>(level->GetPlayerEntity(0));
    ASSERT_NE(car, nullptr);
    auto* finish = new qzFinish;
    finish->SetOwner(level);
    level->entityManager->AddEntity(finish);
    finish->racers.resize(1);
    finish->racers[0].carId = car->GetEntityId();
    finish->racers[0].place = 0;

    std::filesystem::create_directories("Menu");
    std::ofstream("Menu/Dot.qzMenu")
        << "<qzImageButton><Pos Func=\"qzPlayerMap\"/></qzImageButton>";
    std::vector<qzGameMenuItem*> rows;
    qzMenuItemUpdateItemsMsg update;
    update.parameters = Attributes({{u"PlayerPos", u"1"}, {u"Template", u"Dot.qzMenu"}});
    update.rows = &rows;
    qzRacePlayers players;
    players.OnUpdateItems(&update);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->entityReference, car->GetEntityId());
    // The list owns the row: left among the loaded menu roots, it would be deleted once with
    // the list and again when the menus are released.
    EXPECT_FALSE(IsMenuRoot(rows[0]));

    // The own car is transparent, others red.
    qzPlayerMap playerMap;
    qzMenuColorMsg colour;
    colour.item = rows[0];
    SendMessageTo(&playerMap, qzMessages::qzMenuColor, &colour);
    EXPECT_EQ(colour.colour.a, 0.0f);
    qzMenuColorMsg other;
    SendMessageTo(&playerMap, qzMessages::qzMenuColor, &other);
    EXPECT_EQ(other.colour.r, 1.0f);
    EXPECT_EQ(other.colour.g, 0.0f);

    // The car's marker lands where the turned picture shows the car's point: the picture drawn
    // by the player map's own transform, asked as an element would.
    Look(camera->GetPosition(), {0.6f, 0, 0.8f});
    qzMenuItemMsg begin;
    begin.parameters = Attributes({{u"PosX", u"190"}, {u"PosY", u"400"}});
    SizedTexture mapPicture(232.0f, 132.0f);
    qzImageButton picture;
    picture.currentTextures[0] = &mapPicture;
    begin.item = &picture;
    playerMap.OnBeginRender(&begin);
    ASSERT_FLOAT_EQ(playerMap.mapWidth, 200.0f);
    const qzPoint2 carPixel = PicturePixel(car->GetPosition());
    const qzPoint2 eyePixel = PicturePixel(camera->GetPosition());
    const float dx = carPixel.x - eyePixel.x;
    const float dy = carPixel.y - eyePixel.y;
    qzMenuPosMsg position;
    position.item = rows[0];
    position.parameters = begin.parameters;
    SendMessageTo(&playerMap, qzMessages::qzMenuPos, &position);
    EXPECT_NEAR(position.x, 190.0f + playerMap.turn[0] * dx + playerMap.turn[1] * dy, 0.01f);
    EXPECT_NEAR(position.y, 400.0f + playerMap.turn[2] * dx + playerMap.turn[3] * dy, 0.01f);
    playerMap.OnEndRender(&begin);
    finish->racers.clear();
    players.OnUpdateItems(&update);
    EXPECT_TRUE(rows.empty());
}

TEST_F(HUDMapTest, LinkedTargetsBecomeMarkersOnTheListsOwnPlace) {
    // The picture was last placed elsewhere: a list with its own place uses that place and the
    // picture's mapped area (200 x 100 here).
    map->PictureTransform(Attributes({{u"PosX", u"600"}, {u"PosY", u"500"}, {u"FixedPos", u"1"}}));
    auto* centre = new Target;
    centre->position = bounds.centre;
    auto* east = new Target;
    east->position = bounds.centre + qzVector3{bounds.halfExtents.x, 0.0f, 0.0f};
    auto* wreck = new Target;  // no health: no marker
    wreck->health = 0.0f;
    auto* link = new MapLink;
    link->watched = {level->entityManager->AddEntity(centre), level->entityManager->AddEntity(east),
                     level->entityManager->AddEntity(wreck), 987654};
    map->linkedActions = {level->entityManager->AddEntity(link), 987655};
    qzMenuItemUpdateItemsMsg update;
    update.parameters = Attributes({{u"PosX", u"190"}, {u"PosY", u"400"}, {u"FixedPos", u"1"}});
    SendMessageTo(map, qzMessages::qzMenuItemUpdateItems, &update);
    ASSERT_EQ(map->markers.size(), 2u);
    EXPECT_EQ(map->markers[0].mapX, 190);
    EXPECT_EQ(map->markers[0].mapY, 400);
    EXPECT_EQ(map->markers[0].colour[1], 0.5f);
    EXPECT_EQ(map->markers[1].mapX, 290);
    EXPECT_EQ(map->markers[1].mapY, 400);
}

}  // namespace
