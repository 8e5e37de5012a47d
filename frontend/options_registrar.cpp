#include "frontend/options_registrar.h"

#include "app/engine.h"
#include "app/window.h"
#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/property_list.h"
#include "frontend/car_customisation_registrar.h"
#include "frontend/game_flow_functions.h"
#include "frontend/menu_console_commands.h"
#include "frontend/options/config_func.h"
#include "frontend/options/input_options.h"
#include "frontend/options/option_functions.h"
#include "frontend/options/video_options.h"
#include "frontend/system_functions.h"
#include "menu/menu_function.h"
#include "menu/menu_function_set.h"
#include "menu/player_controls.h"
#include "race/replay/replay.h"

#include <memory>
#include <vector>

namespace {

// What LOADOPTIONS made: the functions (one set for every run), the variables' watchers of
// those functions, the resize hooks and the names of the key controls it registered.
struct OptionSets {
    qzMenuFunctionSet functions;
    std::vector<qzVariableListener*> watchers;
    std::vector<std::unique_ptr<qzWindowResizeHook>> resizeHooks;
    // The key controls live with their table; only their registered names are LOADOPTIONS'.
    std::vector<qzSharedString> keyControlNames;
    size_t runs = 0;
};

OptionSets& Sets() {
    static OptionSets sets;
    return sets;
}

// Keeps the object and registers it by its class name, or by `name`.
template <typename Function>
Function* Keep(Function* function, const qzSharedString& name = qzSharedString()) {
    return Sets().functions.Add(function, name);
}

// Makes, keeps and registers one object by its class name; with a variable, attaches the
// object's watcher to it (every watcher is detached at release).
template <typename Function>
Function* Add(const char16_t* watchedVariable = nullptr) {
    Function* function = Keep(new Function());
    if constexpr (requires { function->watcher; }) {
        Sets().watchers.push_back(&function->watcher);
        if (watchedVariable) {
            g_Variables.AddListener(watchedVariable, &function->watcher, qzSharedString());
        }
    }
    return function;
}

// Captured keys are option changes to save.
class qzMarkChangedOnCapture final : public qzKeyCaptureObserver {
public:
    void OnKeyCaptured(qzKeyControl&) override { qzConfigFunc::MarkChanged(); }
};

qzMarkChangedOnCapture g_MarkChangedOnCapture;

class qzLoadOptionsCommand final : public qzConsoleCommand {
public:
    qzLoadOptionsCommand() : qzConsoleCommand(u"LOADOPTIONS") {}
    void Execute(const qzSharedString&) override { LoadOptions(); }
};

}  // namespace

void LoadOptions() {
    ++Sets().runs;
    Add<qzVideoDevice>();
    Add<qzVideoPreset>();
    Add<qzVideoMode>(u"VideoMode");
    Keep(new qzMultiListSelectFunc(), u"qzMultiListSelectFunc");
    Keep(new qzConfigFunc(), u"qzAspectRatio");
    Keep(new qzConfigFunc(), u"qzLocalShadowQuality");
    // The replay start is one object with its frame listener; a second run adds neither again.
    RegisterStartReplay(g_Engine);
    Add<qzShadowQuality>();
    Add<qzTextureQuality>(u"TextureQuality");
    Add<qzReflectionQuality>();
    Add<qzMotionBlur>();
    Add<qzLightingQuality>(u"LightingQuality");
    Add<qzCarLighting>();
    Add<qzFSAA>();
    Add<qzRefFSAA>();
    Add<qzPixelDoubling>();
    Add<qzBrightness>(u"Brightness");
    Add<qzContrast>(u"Contrast");
    Add<qzGamma>(u"Gamma");
    Add<qzPostFX>();
    Add<qzSpecialFX>();
    Add<qzCarDecals>();
    Add<qzSavePhoto>();
    SetConfigChangeTracker(Add<qzConfigChanged>());
    Add<qzFXVolume>(u"FXVolume");
    Add<qzMusicVolume>(u"MusicVolume");
    Add<qzMusicPreference>(u"MusicPreference");
    for (int32_t player = 0; player < kKeyControlPlayers; ++player) {
        // By class name: the menus reach player 0's, the first registered.
        SetPlayerInputOptions(player, Keep(new qzInputType(player)), Keep(new qzFFLevel(player)));
    }
    Add<qzDefaultInput>();
    Add<qzMovieFunc>();
    CreatePlayerControls();  // made at start-up; here for a registrar run without it
    for (const auto& [name, control] : NamedKeyControls()) {
        RegisterMenuFunctionByName(control, name);
        Sets().keyControlNames.push_back(name);
    }
    SetKeyCaptureObserver(&g_MarkChangedOnCapture);
    for (int32_t player = 0; player < kKeyControlPlayers; ++player) {
        Keep(new qzInputDeviceOption(player), FormatString(u"qzInputDevice%d", player));
    }
    // Each player's controls follow the bindings of the device in "InputDevice<p>" (nothing
    // attaches without a video device; the start-up has attached them already).
    AttachPlayerControls();
    Add<qzLanguageFunc>(u"Language");
    Sets().resizeHooks.push_back(std::make_unique<qzWindowResizeHook>());
    g_WindowHooks.push_back(Sets().resizeHooks.back().get());
    Add<qzSignalFunc>();
    Add<qzPulseEffect>();
    Add<qzNANDMakeSavegame>();
    Add<qzNANDDeleteSavegame>();
    Add<qzNANDDontUseSavegame>();
    Add<qzWiiLockSystem>();
    Add<qzWiiExitToDataManager>();
    Add<qzWiiCheckNunchuk>();
    Add<qzWiiRemoteColorFunc>();
    Add<qzSetWiiRemoteCountFunc>();
    Add<qzWiiRemoteCheckFunc>();
    Add<qzDelayCheckFunc>();
    RegisterCarCustomisationFunctions();
}

void ReleaseOptionFunctions() {
    OptionSets& sets = Sets();
    if (sets.functions.Holds(ConfigChangeTracker())) {
        SetConfigChangeTracker(nullptr);
    }
    for (qzVariableListener* watcher : sets.watchers) {
        g_Variables.RemoveListenerEverywhere(watcher);
    }
    sets.watchers.clear();
    for (const std::unique_ptr<qzWindowResizeHook>& hook : sets.resizeHooks) {
        std::erase(g_WindowHooks, hook.get());
    }
    sets.resizeHooks.clear();
    for (const qzSharedString& name : sets.keyControlNames) {
        UnregisterMenuFunctionByName(name);
    }
    sets.keyControlNames.clear();
    SetKeyCaptureObserver(nullptr);
    for (int32_t player = 0; player < kKeyControlPlayers; ++player) {
        SetPlayerInputOptions(player, nullptr, nullptr);
    }
    sets.functions.Release();
    sets.runs = 0;
    ReleaseLanguageImages();
}

size_t OptionFunctionSets() {
    return Sets().runs;
}

void RegisterOptionCommands(qzEngine& engine) {
    static qzLoadOptionsCommand loadOptions;
    engine.AddCommand(&loadOptions);
}
