// The car's nitro system.
#include "vehicles/car/car_boost.h"

#include "app/engine.h"
#include "audio/audio.h"
#include "audio/sound.h"
#include "foundation/property_list.h"
#include "model/mesh/advanced_mesh.h"
#include "vehicles/car/car.h"

#include <algorithm>
#include <cwctype>

namespace {

// Runs the car's nitro as a small state machine whose states are at rest, running on fuel, and
// forced for a fixed time. Key presses, forcing and running dry change the two flags, and the
// update then moves power, fuel, flames and sound to match them. The sound may be missing, so each
// use checks for it, while the flame list points into the owner's models and is rebuilt on every
// bind.
qzAudio* BoostAudio() {
    return dynamic_cast<qzAudio*>(g_Engine.Audio());
}

bool IsBoostNode(const qzSharedString& name) {
    const std::u16string_view text = name.View();
    constexpr std::u16string_view kPrefix = u"BOOST";
    if (text.size() < kPrefix.size()) {
        return false;
    }
    for (size_t i = 0; i < kPrefix.size(); ++i) {
        if (std::towupper(text[i]) != kPrefix[i]) {
            return false;
        }
    }
    return true;
}

// The variable's value, or the fallback while it is undefined or set to nothing.
int32_t BoostVariable(const char16_t* name, int32_t fallback) {
    qzVariable& variable = g_Variables.Get(name);
    return variable.Text().View().empty() ? fallback : variable.GetInt(fallback);
}

}  // namespace

qzCarBoost::qzCarBoost(qzLevelMLP* level) : context(level) {
    if (qzAudio* audio = BoostAudio()) {
        // The sound is created once here and then only started and stopped; it joins the game time
        // scale's children, which the destructor undoes before releasing it.
        sound = audio->PlaySound(u"Boost.WAV", true, false, false);
        if (sound != nullptr) {
            g_GameTimeScale.AddChild(sound);
            sound->SetDistances(500.0f, 1000.0f);
        }
    }
    unlimited = BoostVariable(u"ForceBoost", 0) != 0;
    allowed = BoostVariable(u"AllowBoost", 1) != 0;
}

qzCarBoost::~qzCarBoost() {
    if (sound != nullptr) {
        if (sound->Parent() != nullptr) {
            sound->Parent()->EraseChild(sound);
        }
        if (qzAudio* audio = BoostAudio()) {
            audio->ReleaseSound(sound);
        }
        sound = nullptr;
    }
    boostNodes.clear();
}

// Stores pointers to submeshes, so it must be called again if the car's models or their submesh
// lists are replaced. A null owner leaves the flame list empty.
void qzCarBoost::Bind(qzCar* owner) {
    fuel = 1.0f;
    car = owner;
    running = forced = false;
    power = 3.0f;
    forcedTimeLeft = 0.0f;
    boostNodes.clear();
    if (owner != nullptr) {
        for (qzAdvancedMesh* model : owner->DamageStages()) {
            if (model->mesh == nullptr) {
                continue;
            }
            for (qzSubmesh& submesh : model->mesh->submeshes) {
                if (IsBoostNode(submesh.name)) {
                    boostNodes.push_back(&submesh);
                }
            }
        }
    }
    for (qzSubmesh* node : boostNodes) {
        node->hidden = true;
    }
}

void qzCarBoost::Start() {
    if (running || forced || fuel <= 0.0f) {
        return;
    }
    if (sound != nullptr) {
        sound->Play(false);
    }
    running = true;
}

void qzCarBoost::Stop() {
    if (!running && !forced) {
        return;
    }
    if (sound != nullptr) {
        sound->Stop();
    }
    running = forced = false;
}

void qzCarBoost::SetPressed(bool held) {
    if (!allowed || forced) {
        return;
    }
    if (held && !running) {
        Start();
    } else if (!held && running) {
        Stop();
    }
}

void qzCarBoost::Force(float duration) {
    if (sound != nullptr) {
        sound->Play(false);
    }
    // Clearing this sends Update down the forced branch, which burns no fuel. Forcing again
    // replaces the time left instead of adding to it.
    running = false;
    forced = true;
    power = 3.0f;
    forcedTimeLeft = duration;
}

void qzCarBoost::AddFuel(float amount) {
    const float maximum = car != nullptr ? car->setup.boostMaximum : 1.0f;
    fuel = std::min(fuel + amount, maximum);
}

void qzCarBoost::Update(float dt) {
    // The clamp keeps a long step from overshooting the target power. With dt 0.02 the weight is
    // 0.01, so power 3 sinks to 2.981.
    const float w = std::clamp(0.5f * dt, 0.0f, 1.0f);
    if (forced) {
        power += (1.1f - power) * w;
        forcedTimeLeft -= dt;
        if (forcedTimeLeft <= 0.0f) {
            if (sound != nullptr) {
                sound->Stop();
            }
            running = forced = false;
        }
    } else if (running) {
        power += (1.1f - power) * w;
        if (!unlimited) {
            // At power 2.981 and dt 0.02 this burns about 0.003. Clamping at zero makes the exact
            // comparison below reliable.
            fuel = std::max(0.0f, fuel - power * dt * 0.05f);
            if (fuel == 0.0f || (car != nullptr && car->health == 0.0f)) {
                Stop();
            }
        }
    } else {
        power += (3.0f - power) * w;
    }
    // Read after the state changes above, so the flames go out in the same update in which the
    // boost ends.
    const bool active = IsActive();
    for (qzSubmesh* node : boostNodes) {
        node->hidden = !active;
    }
    if (sound != nullptr && car != nullptr) {
        sound->Set3DPosition(car->GetPosition(), car->GetLinearVel());
    }
}
