// The demo track's props: what a player can knock over, collect or be flashed by.
//
//     AddDemoProps(builder, builder.Material("Props"));   // from DemoTrackWorld
//     WriteDemoPropFiles("data", failed);                 // the house's ruin, the posters
//
// Everything stands on the grass beyond the kerbs, clear of the road the computer cars follow:
// a row of breakable crates ("ENTITY qzDamageObject") on the inside of the main straight after
// the start, chevron boards ("ENTITY qzTrackArrow") on the outside of the first bend, boost and
// health pickups ("ENTITY qzBonus") on the inside of the back straight, a speed camera
// ("ENTITY qzFlitsPaal") facing the cars on the back straight, and at the end of the main
// straight a house ("HP" without a class: a building) with a tree ("ENTITY qzTree") beside it,
// and an advertising board ("ENTITY qzFenuObject") across the road.
//
// The files the props need: "Models\Damage\House.QZM", the house's damage model (a floor with
// the stumps of the walls, "RUIN_Floor", which stays; six wall pieces and two roof slopes that
// fall, pushed out from the middle; the front's door and window panes, "NOCOL_FrontPanes",
// which drop through everything), drawn by the demo's coloured-mesh effect; three posters
// "Textures\Ad1.png" to "Ad3.png" (kDemoAdWidth x kDemoAdHeight), of which the board shows
// one ("World\Ad.QZS" draws it); "Models\CoinBit.QZM", a small gold disc (8 units across)
// that a taken coin throws a handful of ("FX\Coin.xml", from the mesh container "CoinBits" of
// "Misc\GlobalFX.xml"); "Models\Scrap.QZM", a small scrap of a car's body (10 by 7 units)
// that a crash throws a few of as bouncing debris ("FX\Car_Crash.xml", from the mesh container
// "Scrap"); "Models\Bullet.QZM", the chain gun's round; "Models\Rocket.QZM", the rocket
// weapons' rocket; "Models\Bomb.QZM" and "Models\Mine.QZM", what the bomb and mine launchers
// drop; "Models\Marker.QZM", the marker over the leading computer car; "Checkpoint.QZM", the
// race checkpoints' gate; and
// "Models\SpecialUfo.QZM", the saucer of the cars' "Ufo" special (64 units across,
// 24 high, round its centre).
#pragma once

#include "model/model_file.h"
#include "tools/demo_world_builder.h"

#include <string>
#include <vector>

inline constexpr const char16_t* kDemoDamageModelEffect = u"Shaders\\Car\\Car.QZS";
inline constexpr uint32_t kDemoAdWidth = 256;
inline constexpr uint32_t kDemoAdHeight = 128;
// Where the house stands, along the track from the start line.
inline constexpr float kDemoHouseDistance = 1500.0f;

void AddDemoProps(demo_world::WorldBuilder& builder, uint32_t material);

// A model over the world builder's pieces, drawn with their vertex colours by the demo's
// coloured-mesh effect: each node one piece, moved so that `at` is the node's origin.
//
//     DamageModelBuilder model(u"Models\\Boulder.QZM");
//     model.Node(u"Boulder", rock);
//     qzModelFile file = model.Finish();
class DamageModelBuilder {
public:
    explicit DamageModelBuilder(const char16_t* path);
    void Node(const char16_t* name, const demo_world::Piece& piece, const qzVector3& at = {},
              const char16_t* properties = u"");
    // A node at `position` whose piece is already given relative to it.
    void PlacedNode(const char16_t* name, const demo_world::Piece& piece, const qzVector3& position,
                    const char16_t* properties = u"");
    qzModelFile Finish();

private:
    // The piece's vertices less `shift`, under a node at `position`.
    void AddNode(const char16_t* name, const demo_world::Piece& piece, const qzVector3& shift,
                 const qzVector3& position, const char16_t* properties);

    qzModelFile model_;
};

qzModelFile MakeDemoHouseDamageModel();
qzModelFile MakeDemoCoinBitModel();
// The chain gun's bullet: a bright tracer streak 40 units long along +z ("Models\\Bullet.QZM").
qzModelFile MakeDemoBulletModel();
// The rocket weapons' rocket: 20 units of body along -z, whose node "Rocket" gives its box
// ("Models\\Rocket.QZM").
qzModelFile MakeDemoRocketModel();
// The bomb a bomb launcher drops ("Models\\Bomb.QZM", its node "Bomb" along +z) and the mine a mine
// launcher lays ("Models\\Mine.QZM", a flat drum round the mine's centre).
qzModelFile MakeDemoBombModel();
qzModelFile MakeDemoMineModel();
// The marker a mission shows over what the player should watch: a yellow cone pointing down, its
// tip at the origin ("Models\\Marker.QZM").
qzModelFile MakeDemoMarkerModel();
// The race checkpoints' gate, shown at the next checkpoint a player must pass: two posts and a
// chequered banner across the road ("Checkpoint.QZM", the checkpoints' own model name, at the top
// of the data folder; its origin on the road's centre line, the banner in its x-y plane).
qzModelFile MakeDemoCheckpointModel();
qzModelFile MakeDemoSaucerModel();
// The coin cut into shards for the exploding mesh a taken coin throws ("Models\\CoinBurst.QZM").
qzModelFile MakeDemoCoinBurstModel();
// The scrap a crash throws ("Models\\Scrap.QZM").
qzModelFile MakeDemoScrapModel();
// Poster 0, 1 or 2 as ARGB pixels, the top row first.
std::vector<uint32_t> DemoAdImage(int which);

// Writes the files above into the data folder. False when one was not written; `failed` then
// names it.
bool WriteDemoPropFiles(const std::string& dataFolder, std::string& failed);
