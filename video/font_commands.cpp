/*
 * Provides the InitFonts console command, which looks the video device up each time it runs rather
 * than when it is registered.
 */
#include "video/font_commands.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/console_command.h"
#include "video/font.h"
#include "video/video.h"

namespace {

QZ_CONSOLE_COMMAND(qzInitFontsCommand, u"InitFonts");

void qzInitFontsCommand::Execute(const qzSharedString&) {
    qzVideo* video = EngineVideo();
    if (!video) {
        ConsolePrintfLevel1(&g_Console, "InitFonts: no video device, no fonts are loaded");
        return;
    }
    LoadFonts(video);
}

}  // namespace

void RegisterFontCommands(qzEngine& engine) {
    // Static because the engine is given its address, which must outlast this call.
    static qzInitFontsCommand initFonts;
    engine.AddCommand(&initFonts);
}
