// What the water does to what touches it: a car splashes ("Plons.WAV", once until it is back on
// the road) and is sent back to the road a tenth of a second later; traffic cars are left
// alone; any other damageable body drowns (damage enough to destroy anything).
#include "vehicles/car/car.h"

#include "audio/audio.h"
#include "foundation/time_scale.h"
#include "world/environment/water.h"
#include "world/objects/damage_messages.h"

namespace {

constexpr float kWaterRespawnDelay = 0.1f;

class qzCarWaterContact : public qzWaterContactHandler {
public:
    void OnCarInWater(qzEntity* entity, const qzVector3& position) override {
        auto* car = dynamic_cast<qzCar*>(entity);
        if (car == nullptr || car->IsTrafficCar()) {
            return;
        }
        if (!car->inWater) {
            if (qzAudio* audio = EngineAudio()) {
                audio->PlaySoundEx(u"Plons.WAV", position, 100.0f, 1000.0f,
                                   g_TimeScaleRoot.GetScale(), nullptr);
            }
        }
        car->ScheduleRespawn(kWaterRespawnDelay);
        car->inWater = true;
    }

    void OnBodyInWater(qzEntity* body) override {
        if (body == nullptr) {
            return;
        }
        qzDamageMessageInfo damage;
        damage.attacker = body->GetEntityId();
        damage.geometry = nullptr;
        damage.amount = 1e16f;
        damage.kind = 5;
        damage.forced = 1;
        SendMessageTo(body, qzMessages::qzDamageMessage, &damage);
    }
};

}  // namespace

void RegisterCarWaterContact() {
    static qzCarWaterContact handler;
    SetWaterContactHandler(&handler);
}
