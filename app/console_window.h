// The console window of the headless server: the latest console lines, a command field and an
// Execute button, on a user-interface thread of its own so that the engine's main loop never
// waits for it. `RunEngine` opens it in headless mode and closes it at shut-down:
//
//     if (!g_InitEngine) OpenConsoleWindow();   // false: no display, the terminal stays alone
//     ... main loop ...
//     CloseConsoleWindow();
//
// Typed commands are echoed to the console and run at the end of the engine's next frame, like
// lines typed on the terminal. The window cannot be closed by the user (closing clears the
// command field, as Escape does); it goes with the engine. The toolkit stays inside the .cpp,
// which is a module of its own that is loaded only when the window opens.
//
// For tests, the environment variable QZ_TEST_CONSOLE_INPUT holds commands separated by "|"
// that the window types into its command field and executes as soon as it shows.
#pragma once

// Opens the window and waits until it shows; false when no display exists or the toolkit cannot
// start on it. Only one window per process; later calls return false.
bool OpenConsoleWindow();
// Takes the window's sink off the console hub, closes the window and waits for its thread to
// end; nothing when no window is open.
void CloseConsoleWindow();
