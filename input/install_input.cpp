#include "input/install_input.h"

#include "app/engine.h"
#include "input/key_bindings.h"

void RegisterInputCommands(qzEngine& engine) {
    static qzBindCommand bind;
    static qzUnbindCommand unbind;
    engine.AddCommand(&bind);
    engine.AddCommand(&unbind);
}
