/*
 * Hands the engine its input hooks; typed characters are dropped while no input system exists.
 */
#include "input/install_input.h"

#include "app/engine.h"
#include "app/window_hooks.h"
#include "input/create_input_system.h"
#include "input/input.h"
#include "input/key_bindings.h"

void InstallInputSystem() {
    g_CreateInputDevice = [](int32_t handler) -> qzInputDevice* {
        return CreateInputSystem(handler);
    };
    g_CharReceiver = [](uint32_t character) {
        if (qzInput* input = EngineInput()) {
            input->OnChar(static_cast<char16_t>(character));
        }
    };
    // Static because the engine receives their addresses, which must stay valid after this
    // function returns.
    static qzBindCommand bind;
    static qzUnbindCommand unbind;
    g_Engine.AddCommand(&bind);
    g_Engine.AddCommand(&unbind);
}
