// The nitro system of one car: fuel, thrust factor, sound and the flame parts of its model.
//
// Every car owns one `qzCarBoost`, made at the car's scene add and bound to it:
//
//     boost_ = std::make_unique<qzCarBoost>(level);
//     boost_->Bind(this);                 // fuel 1, flames hidden
//     boost_->SetPressed(input.BoostKey());
//     boost_->Update(dt);                 // once per car update
//     if (boost_->IsActive()) force += boost_->GetPower() * 75000.0f;
//
// The boost runs while its key is held and fuel lasts (`running`), or for a fixed time when a
// pickup or weapon forces it (`forced`, no fuel used, key ignored). Its power starts at 3, sinks
// towards 1.1 while it burns and recovers towards 3 at rest; fuel burns at power x 0.05 a
// second. "ForceBoost" (read at construction) makes a running boost burn nothing and ignore the
// car's health; "AllowBoost" 0 makes the key do nothing. The flame parts are the submeshes of
// the car's damage-stage models whose names begin with "BOOST" (letter case ignored), shown
// only while the boost is active.
//
// The boost is not an engine object and receives no messages. It holds its sound (released
// with it) and pointers into the car's models; the car destroys it before the models, and a
// car's destructor always destroys its boost, so neither outlives the other.
#pragma once

#include "foundation/math/vector3.h"

#include <vector>

class qzCar;
class qzLevelMLP;
class qzSound;
struct qzSubmesh;

class qzCarBoost {
public:
    explicit qzCarBoost(qzLevelMLP* level);
    ~qzCarBoost();
    qzCarBoost(const qzCarBoost&) = delete;
    qzCarBoost& operator=(const qzCarBoost&) = delete;

    void Bind(qzCar* car);
    void Start();
    void Stop();
    void SetPressed(bool held);
    void Force(float duration);
    bool IsActive() const { return running || forced; }
    float GetPower() const { return power; }
    void AddFuel(float amount);
    void Update(float dt);

    qzLevelMLP* context = nullptr;
    qzSound* sound = nullptr;
    bool running = false;
    bool forced = false;
    bool unlimited = false;
    bool allowed = true;
    float power = 3.0f;
    float forcedTimeLeft = 0.0f;
    qzCar* car = nullptr;
    std::vector<qzSubmesh*> boostNodes;
    float fuel = 1.0f;
};
