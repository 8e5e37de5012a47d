// Typed commands from the terminal: a reader thread hands every line of standard input to the
// engine as a pending command line, which runs at the end of the engine's next frame. The end
// of the input ends the reading, not the engine (EXIT does that).
#pragma once

// Starts the reader thread once; later calls do nothing.
void StartTerminalConsoleInput();
// Lines read after this are dropped: the engine is shutting down.
void StopTerminalConsoleInput();
