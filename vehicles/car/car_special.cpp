// The car's specials: the police light bar with siren, and the horn.
#include "vehicles/car/car_special.h"

#include "app/engine.h"
#include "audio/audio.h"
#include "audio/sound.h"
#include "foundation/math/random.h"
#include "model/mesh/mesh.h"
#include "vehicles/car/car.h"
#include "vehicles/types/car_type.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

qzAudio* SpecialAudio() {
    return dynamic_cast<qzAudio*>(g_Engine.Audio());
}

// The sound becomes a child of the game's time scale, so it has to be taken out of its parent
// before it is released. Null comes back without an audio device, which is why the specials test
// their sound before each use.
qzSound* MakeSpecialSound(const qzSharedString& name, float minimum, float maximum) {
    qzAudio* audio = SpecialAudio();
    if (audio == nullptr) {
        return nullptr;
    }
    qzSound* sound = audio->PlaySound(name, true, false, false);
    if (sound != nullptr) {
        g_GameTimeScale.AddChild(sound);
        sound->SetDistances(minimum, maximum);
    }
    return sound;
}

}  // namespace

void qzCarSpecial::SwitchOn() {
    qzSpecialMessageInfo message{1};
    SendMessageTo(this, qzMessages::qzSpecialMessage, &message);
}

void qzCarSpecial::SwitchOff() {
    qzSpecialMessageInfo message{0};
    SendMessageTo(this, qzMessages::qzSpecialMessage, &message);
}

qzCarSpecialImpl::~qzCarSpecialImpl() {
    if (sound != nullptr) {
        // The parent must let go first, or it would keep a pointer to a released sound.
        if (sound->Parent() != nullptr) {
            sound->Parent()->EraseChild(sound);
        }
        if (qzAudio* audio = SpecialAudio()) {
            audio->ReleaseSound(sound);
        }
        sound = nullptr;
    }
}

void qzCarSpecialImpl::OnSpecialMessage(qzSpecialMessageInfo* payload) {
    if (payload->on == 1) {
        TurnOn();
    } else {
        TurnOff();
    }
}

void qzCarSpecialImpl::OnSceneDel(uint8_t*) {
    if (car != nullptr) {
        // Attach clears the member, so the car is kept in a local for the call that follows. A
        // special already detached by its car skips all of this.
        qzCar* owner = car;
        Attach(nullptr, false);
        owner->ForgetSpecial(this);
    }
}

// Police lights.

qzCarCop::qzCarCop(const qzSharedString& soundName) {
    sound = MakeSpecialSound(soundName, 1000.0f, 2500.0f);
    lights.resize(2);
    if (VehicleVideoDevice() != nullptr) {
        redModel = new qzStaticMesh(u"Models\\police_red.QZM");
        blueModel = new qzStaticMesh(u"Models\\police_blue.QZM");
        redFade = redModel->Declare(u"ColorFade", kShaderVarFloat, false, true);
        colorFade = blueModel->Declare(u"ColorFade", kShaderVarFloat, false, true);
    }
}

qzCarCop::~qzCarCop() {
    delete redModel;
    delete blueModel;
}

void qzCarCop::Attach(qzCar* newCar, bool) {
    if (newCar == nullptr) {
        TurnOff();
        car = nullptr;
        return;
    }
    car = newCar;
    const qzCarType* type = newCar->Type();
    const size_t count = type != nullptr ? type->policeLights.size() : 0;
    // The list takes the size of the type's list, so a type without police lights leaves nothing
    // to flash or draw.
    lights.resize(count);
    for (size_t i = 0; i < count; ++i) {
        lights[i].position = type->policeLights[i].position;
        lights[i].phase = 0.0f;
        lights[i].blue = type->policeLights[i].colour != 0 ? 1 : 0;
    }
}

void qzCarCop::OnActionKey(bool, bool actionPressed) {
    // Each call with the flag set toggles the lights, so the caller must pass the press itself and
    // not the held state.
    if (actionPressed) {
        if (on) {
            SwitchOff();
        } else {
            SwitchOn();
        }
    }
}

void qzCarCop::TurnOn() {
    // One random number shifts both the siren and the flashing, so cars switched on together need
    // not run in step. A length of 4 and a draw of 0.8 give a start position of 0.2.
    const float r = RandomFloat(0.0f, 1.0f);
    if (sound != nullptr) {
        const float length = sound->GetLength();
        sound->SetPosition(length > 0.0f ? r / length : 0.0f);
        sound->Play(true);
    }
    for (size_t i = 0; i < lights.size(); ++i) {
        // Neighbouring lights are one radian apart, which keeps them from flashing in unison.
        lights[i].phase = static_cast<float>(i) + r;
    }
    on = true;
}

void qzCarCop::TurnOff() {
    if (sound != nullptr) {
        sound->Stop();
    }
    // The fade is left alone here; OnUpdate brings it down, so the lights die away rather than cut
    // out.
    on = false;
}

void qzCarCop::OnUpdate(float* elapsed) {
    const float dt = *elapsed;
    for (Light& light : lights) {
        light.phase += 8.0f * dt;
    }
    if (car == nullptr) {
        return;
    }
    if (car->health == 0.0f) {
        TurnOff();
    }
    // Fading in from dark takes a sixth of a second, fading out from full a quarter.
    fade = on ? std::min(1.0f, fade + 6.0f * dt) : std::max(0.0f, fade - 4.0f * dt);
    if (sound != nullptr) {
        sound->Set3DPosition(car->GetPosition(), car->GetLinearVel());
    }
    // The siren has already been moved by now, so it follows a car that is out of view; only the
    // light values are skipped.
    if (!car->visible) {
        return;
    }
    for (Light& light : lights) {
        // The fade enters twice, so a half-faded light has a quarter of its full strength.
        light.intensity = fade * std::fabs(std::sin(light.phase)) *
                          std::fabs(std::sin(4.0f * light.phase)) * fade;
        char text[32];
        std::snprintf(text, sizeof text, "%f", static_cast<double>(light.intensity));
        // The effect variable travels as UTF-16 text: 0.25 is printed as 0.250000 and then widened
        // character by character.
        const std::u16string value(text, text + std::char_traits<char>::length(text));
        car->SendEffectVar(light.blue != 0 ? u"CopLight2" : u"CopLight1", value.c_str());
    }
}

void qzCarCop::OnRender(qzRender* request) {
    if (car == nullptr || redModel == nullptr || blueModel == nullptr) {
        return;
    }
    const qzMatrix body = car->GetBodyMatrix(true, true, false);
    for (const Light& light : lights) {
        qzMatrix placement = body;
        MatrixTranslateLocal(placement, light.position);
        qzStaticMesh* model = light.blue != 0 ? blueModel : redModel;
        // Each model declared the variable itself; the handle is the one of its own set.
        const int32_t handle = light.blue != 0 ? colorFade : redFade;
        if (handle >= 0) {
            // Lights of one colour share a model, so the value has to be set just before each
            // draw.
            model->SetValue(handle, light.intensity);
        }
        model->Render(placement, request->pass, 0, nullptr);
    }
}

// Horn.

qzCarHorn::qzCarHorn(const qzSharedString& soundName, float rangeMin, float rangeMax) {
    sound = MakeSpecialSound(soundName, rangeMin, rangeMax);
}

void qzCarHorn::Attach(qzCar* newCar, bool) {
    car = newCar;
    if (newCar == nullptr) {
        TurnOff();
    }
}

void qzCarHorn::OnActionKey(bool hornHeld, bool) {
    // A message goes out only when the held state changes, so holding the key does not start the
    // sound again on every input.
    if (hornHeld && !on) {
        SwitchOn();
    } else if (!hornHeld && on) {
        SwitchOff();
    }
}

void qzCarHorn::TurnOn() {
    if (sound != nullptr) {
        sound->Play(true);
    }
    on = true;
}

void qzCarHorn::TurnOff() {
    if (sound != nullptr) {
        sound->Stop();
    }
    on = false;
}

void qzCarHorn::OnUpdate(float*) {
    if (sound == nullptr || car == nullptr) {
        return;
    }
    if (car->burnoutSound != nullptr) {
        sound->Copy3DState(*car->burnoutSound);
    }
    // Setting the position last makes the car's own position and velocity stand, whatever was
    // copied from the burnout sound.
    sound->Set3DPosition(car->GetPosition(), car->GetLinearVel());
}
