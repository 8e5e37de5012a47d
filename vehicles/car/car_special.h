// The car's special: a police light bar with siren (`qzCarCop`) when its vehicle type lists
// police light points, else a horn (`qzCarHorn`).
//
// The car makes its special at scene add, adds it to its entity manager (where it receives
// `qzUpdate` and, for the lights, `qzRender`) and hands it its keys on every applied input:
//
//     special->Attach(car, false);
//     special->OnActionKey(input.HornHeld() || hornTimer > 0, input.HornPressed());
//
// Switching always goes through the special's own message `qzSpecialMessage` (1 on, 0 off), so
// that whatever records or replays messages sees it. The lights toggle on a press and fade in
// and out; each light point flashes with |sin(phase)| |sin(4 phase)| and feeds the car's
// effect variable "CopLight1" (red) or "CopLight2" (blue). The siren and the horn are 3D
// sounds that loop while on and follow the car.
//
// A special refers to its car by pointer while attached. The car detaches it (Attach with no
// car) and destroys it at scene removal, and again in its own destructor when it still holds
// one, so no special outlives the car it points to; a special that leaves the manager before
// its car tells the car to let go of it.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/math/vector3.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "vehicles/car/car_messages.h"

#include <cstdint>
#include <vector>

class qzCar;
class qzSound;
class qzStaticMesh;

class qzCarSpecial : public qzEntity {
    QZ_CLASS(qzCarSpecial, qzEntity)
public:
    virtual void Attach(qzCar* car, bool sameType) = 0;
    virtual void OnActionKey(bool hornHeld, bool actionPressed) = 0;
    virtual void TurnOn() = 0;
    virtual void TurnOff() = 0;

    // Dispatch qzSpecialMessage with 1 or 0 to the special itself.
    void SwitchOn();
    void SwitchOff();
};

class qzCarSpecialImpl : public qzCarSpecial {
    QZ_CLASS(qzCarSpecialImpl, qzCarSpecial, QZ_ON(qzMessages::qzSpecialMessage, OnSpecialMessage),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel))
public:
    qzCarSpecialImpl() = default;
    ~qzCarSpecialImpl() override;

    void Attach(qzCar* newCar, bool) override { car = newCar; }
    void OnActionKey(bool, bool) override {}
    void TurnOn() override {}
    void TurnOff() override {}
    void OnSpecialMessage(qzSpecialMessageInfo* payload);
    // Leaving the manager first (its teardown, a re-keyed id): the car forgets it, so that it
    // never reaches for a special its manager deletes.
    void OnSceneDel(uint8_t* flag);

    qzCar* car = nullptr;
    bool on = false;
    qzSound* sound = nullptr;  // owned; released through the audio device
};

class qzCarCop : public qzCarSpecialImpl {
    QZ_CLASS(qzCarCop, qzCarSpecialImpl, QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzRender, OnRender))
public:
    struct Light {
        float phase = 0.0f;
        qzVector3 position;
        float unused[3] = {1.0f, 1.0f, 1.0f};
        float intensity = 1.0f;
        int32_t blue = 0;
    };

    explicit qzCarCop(const qzSharedString& soundName);
    ~qzCarCop() override;

    void Attach(qzCar* newCar, bool sameType) override;
    void OnActionKey(bool hornHeld, bool actionPressed) override;
    void TurnOn() override;
    void TurnOff() override;
    void OnUpdate(float* dt);
    void OnRender(qzRender* request);

    std::vector<Light> lights;
    qzStaticMesh* redModel = nullptr;  // owned; null without a video device
    qzStaticMesh* blueModel = nullptr;
    int32_t colorFade = -1;  // the blue model's handle of "ColorFade"
    int32_t redFade = -1;    // the red model's
    float fade = 0.0f;
};

class qzCarHorn : public qzCarSpecialImpl {
    QZ_CLASS(qzCarHorn, qzCarSpecialImpl, QZ_ON(qzMessages::qzUpdate, OnUpdate))
public:
    qzCarHorn(const qzSharedString& soundName, float rangeMin, float rangeMax);

    void Attach(qzCar* newCar, bool sameType) override;
    void OnActionKey(bool hornHeld, bool actionPressed) override;
    void TurnOn() override;
    void TurnOff() override;
    void OnUpdate(float* dt);
};
