// The career as the multiplayer race session sees it (net/session/session_career.h): the
// session reads the player's name, car and set-up into its player record, and a joined player's
// career follows the host's game record (race, list position, fixed car and tuning).
//
//     InstallSessionCareer();          // LOADRACINGFUNCTIONS, before it creates the session
//
// What the session reads maps onto the career so: the current race is `currentRace`, the race
// option is the race list's scroll position (`raceListScroll`), the multiplayer car value is
// the player car list's position (`playerCarScroll`), the selected car is player 0's selected
// car record and the current set-up is that record's set-up. A car's name is the first of its
// definition's vehicle type names. A track's name is its race definition's display name,
// translated. A race the host starts begins at once through the race starter's countdown, with
// the ghost lap count unset.
//
// Decisions:
// - Without a career every read gives an empty text, 0 or the shared default set-up, and every
//   write does nothing, so a session may run before a profile is loaded.
// Main thread only.
#pragma once

// Installs the career link (once; later calls change nothing).
void InstallSessionCareer();
