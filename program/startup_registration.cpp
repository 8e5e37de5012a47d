#include "program/startup_registration.h"

#include "app/core_commands.h"
#include "app/engine.h"
#include "video/animated_texture.h"
#include "video/formats/texture_decoders.h"

void RegisterBeforeConfiguration(qzEngine& engine) {
    RegisterCoreCommands();                // app/: queue control, VAR, APPNAME, INITENGINE...
    RegisterTextureDecoders();             // video/formats/: .QZT and image files
    RegisterAnimatedTextureTicks(engine);  // video/: flip-book textures move on every frame
}

void RegisterWithDevices(qzEngine& engine) {
    (void)engine;  // no folder of the game has commands yet
}

void RegisterProcessFactories(qzEngine& engine) {
    (void)engine;  // no main-loop process factory exists yet
}
