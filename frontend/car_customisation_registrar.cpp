#include "frontend/car_customisation_registrar.h"

#include "app/engine.h"
#include "net/online/menus/login_fields.h"
#include "frontend/options/config_func.h"
#include "frontend/score_web_client.h"
#include "frontend/single_race_menus.h"
#include "menu/menu_function.h"
#include "net/online/car_config.h"

#include <algorithm>
#include <cstdint>

namespace {

// The car configuration's changes mark the options changed, as every option write does.
class qzConfigFuncMarker final : public qzCarConfigChangeMarker {
public:
    void MarkChanged() override { qzConfigFunc::MarkChanged(); }
};

qzConfigFuncMarker g_marker;

struct Functions {
    qzTVLPlayerCar* car = nullptr;
    qzTVLCarSkins* skins = nullptr;
    qzTVLCarDecals* decals = nullptr;
    qzTVLLicensePlate* plate = nullptr;
    qzTVLTrackList* tracks = nullptr;
    bool attached = false;  // the watchers and the frame listener
    // Every object made: they live to the end of the program (a plain array, which no
    // destructor empties at exit).
    qzEntity* all[10] = {};
    int32_t count = 0;
};

Functions& Made() {
    static Functions functions;
    return functions;
}

// Makes one object, registers it and hands it back; it lives to the end of the program and the
// registry only points at it.
template <typename Function>
Function* Register() {
    auto* function = new Function;
    Made().all[Made().count++] = function;
    RegisterMenuFunction(function);
    return function;
}

}  // namespace

void RegisterCarCustomisationFunctions() {
    Functions& made = Made();
    if (made.car == nullptr) {
        made.car = Register<qzTVLPlayerCar>();
        made.skins = Register<qzTVLCarSkins>();
        made.decals = Register<qzTVLCarDecals>();
        made.plate = Register<qzTVLLicensePlate>();
        Register<qzTVLCarParts>();
        Register<qzTVLCarPartVariations>();
        Register<qzTVLRaceMode>();
        made.tracks = Register<qzTVLTrackList>();
        Register<qzTVLDifficulty>();
        Register<qzWBNScores>();
        RegisterLoginFields();
        SetSingleRaceTrackList(made.tracks);
    }
    if (made.attached) {
        return;
    }
    made.attached = true;
    SetCarConfigChangeMarker(&g_marker);
    g_Variables.AddListener(u"Car", made.car, qzSharedString());
    g_Variables.AddListener(u"Skin", made.skins, qzSharedString());
    g_Variables.AddListener(u"Decal", made.decals, qzSharedString());
    g_Variables.AddListener(u"LicensePlate", made.plate, qzSharedString());
    g_Engine.frameListeners.push_back(made.tracks);
}

void ReleaseCarCustomisationFunctions() {
    Functions& made = Made();
    if (!made.attached) {
        return;
    }
    made.attached = false;
    g_Variables.RemoveListenerEverywhere(made.car);
    g_Variables.RemoveListenerEverywhere(made.skins);
    g_Variables.RemoveListenerEverywhere(made.decals);
    g_Variables.RemoveListenerEverywhere(made.plate);
    std::erase(g_Engine.frameListeners, static_cast<qzFrameListener*>(made.tracks));
    SetCarConfigChangeMarker(nullptr);
    ReleaseSingleRaceImages();
}
