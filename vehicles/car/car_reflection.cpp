// The cars' answer to the real-time cube reflection (world/environment/cube_reflection.h): a
// player's car centres the cube at its position raised by its type's body-box centre height.
#include "vehicles/car/car.h"
#include "vehicles/types/car_type.h"
#include "world/environment/cube_reflection.h"

namespace {

class qzCarReflectionSubjects : public qzReflectionSubjects {
public:
    bool CarCentre(qzEntity* entity, qzVector3& centre) override {
        if (entity == nullptr || entity->GetTypeId() != qzCar::kTypeId) {
            return false;
        }
        auto* car = static_cast<qzCar*>(entity);
        const float height = car->Type() != nullptr ? car->Type()->bodyBoxCentre.y : 0.0f;
        centre = car->GetPosition() + qzVector3{0.0f, height, 0.0f};
        return true;
    }
};

}  // namespace

void RegisterCarReflectionSubjects() {
    static qzCarReflectionSubjects subjects;
    SetReflectionSubjects(&subjects);
}
