// The font console command: "InitFonts" reads the font list (video/font.h) onto the engine's
// video device. Without a video device (the dedicated server) it says so and loads nothing.
#pragma once

class qzEngine;

void RegisterFontCommands(qzEngine& engine);
