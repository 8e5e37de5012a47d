// The input system's console commands: BIND and UNBIND with the key bindings they keep. The
// program registers them before the configuration runs, so a configuration binds keys in every
// mode; the bindings act once an input system exists.
#pragma once

class qzEngine;

void RegisterInputCommands(qzEngine& engine);
