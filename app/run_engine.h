// The program body: start-up, the main loop and shut-down.
#pragma once

// Runs the program body on the calling thread; returns the exit code.
int RunEngine();

// Ends the main loop after its current frame; safe from any thread and from signal handling.
void StopEngine();
