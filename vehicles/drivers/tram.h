// Trams: scenery trains of five cars that run for ever along the tram tracks of a level.
//
// The world chains the level's "TRAM" markers into tracks (world/load/client_world.h) and starts
// one tram on every track that no other track leads to, through the tram maker that start-up
// installs (`InstallTramMaker`): five `qzTram`s, "Models\Tram_Rear.QZM", three
// "Models\Tram_Center.QZM" and "Models\Tram_Front.QZM", each placed its predecessors' lengths
// further along, the middle one with the engine sound "TramEngine.WAV".
//
//     auto* car = new qzTram(level, u"Models\\Tram_Center.QZM", &track, 0.0f, true);
//     level->entityManager->AddEntity(car);
//     float next = car->GetLength();               // where the next car of the train starts
//
// A car rides on two bogies that move 222.2 units a second (800 ÷ 3.6) along the tracks
// (the trailing one at its start distance, the leading one a car's length ahead); at the end of
// a track a bogie takes one of its successors, chosen by a private sequence that every car of
// the train shares, so the cars take the same branches; after a track without successors it
// starts again at the train's first track. The car stands between its bogies, looking from the
// leading to the trailing one's side as cars do (forward is -z). Its collision box, the size of
// its model's bounds, is world geometry (category 2) that cars hit. A game reset puts every car
// back where it started.
//
// The cars of one tram form a train (`qzTramTrain`; the maker joins each car to the one made
// before it on the same track). A train holds, every car at once, while a car's body stands in
// its way: the stretch of track just ahead of its leading car, half a second's run long and as
// wide and tall as that car, is tested once an update (the first of the train's cars to update
// tests it for all). An obstacle box moved into a standing car would throw it about or push it
// through the world; cars crossing the line only make the tram wait. Other trams and the
// world's objects do not stop it, so two trams on crossing lines cannot wait for each other.
//
// Without a video device the model is still read for its bounds; without an audio device the
// middle car is silent. The visibility test is the view's frustum against the box, as for cars:
// the racing scene's node test is not asked yet. Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "foundation/math/vector3.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzLevelMLP;
class qzSound;
class qzStaticMesh;
class qzTram;
class qzTramMaker;
struct qzTramTrack;

// The cars of one tram, which move or hold together.
struct qzTramTrain {
    std::vector<qzTram*> cars;  // the car furthest along its track leads
    int64_t decidedAt = 0;      // the update count of the cars when `held` was decided
    bool held = false;

    qzTram* Leader() const;
};

class qzTram : public qzEntity {
    QZ_CLASS(qzTram, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzVisTest, OnVisTest),
             QZ_ON(qzMessages::qzRender, OnRender), QZ_ON(qzMessages::qzContact, OnContact))
public:
    static constexpr float kSpeed = 222.22221f;         // 800 / 3.6 units a second
    static constexpr float kLookAhead = 0.5f * kSpeed;  // the stretch of track kept clear

    struct Bogie {
        const qzTramTrack* node = nullptr;
        qzVector3 position;
        int32_t seed = 0;  // the branch sequence
        int32_t laps = 0;  // times it went back to the route start
    };

    qzTram(qzLevelMLP* level, const char16_t* modelName, const qzTramTrack* routeStart,
           float startDistance, bool hasSound);
    ~qzTram() override;

    // Twice the model's half length (its bounds along z); 1 for a model without submeshes.
    float GetLength() const;
    // The car's placement between its bogies.
    qzMatrix GetPose() const;
    // Moves a bogie `distance` along the tracks, taking the branches it reaches.
    void AdvanceBogie(Bogie& bogie, float distance);
    // Makes this car one of the cars of `other`'s train.
    void JoinTrainOf(qzTram& other);
    const qzTramTrain& Train() const { return *train_; }
    // Whether a car's body stands in the stretch of track ahead of this car now.
    bool WayBlocked();

    void OnGameReset(int32_t* payload);
    void OnUpdate(float* dt);
    void OnVisTest(qzVisTest* test);
    void OnRender(qzRender* request);
    void OnContact(qzContactInfo* contact);

    qzLevelMLP* level = nullptr;
    std::unique_ptr<qzStaticMesh> model;
    const qzTramTrack* routeStart = nullptr;
    float startDistance = 0.0f;
    Bogie bogies[2];  // 0 trails, 1 leads
    qzBoxGeometry box{{1.0f, 1.0f, 1.0f}};
    qzSound* engineSound = nullptr;

private:
    qzVector3 boxOffset_;  // the bounds' centre in the model's frame
    std::shared_ptr<qzTramTrain> train_;
    int64_t updates_ = 0;
    // The stretch ahead, tested alone against the world when this car leads.
    qzBoxGeometry wayBox_{{1.0f, 1.0f, 1.0f}};
    bool wayHit_ = false;
};

// The maker of the trams' cars, which joins each car to the train of the one made before it.
qzTramMaker& TramCarMaker();
// Installs the tram maker of the world's load step (at start-up).
void InstallTramMaker();
