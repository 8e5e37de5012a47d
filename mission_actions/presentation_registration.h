// Start-up registration of the presentation actions of missions: sounds, music, texts, the
// cut-scene bars, the game's end and time scaling. `RegisterPresentationActions` adds their
// creators to the mission factory (so that scripts holding them can be read) and enters the names
// of the messages they send; `ReleasePresentationActions` deletes the end-game menu at shut-down,
// before the video device goes.
//
//     RegisterPresentationActions();   // program/startup_registration.cpp, before any level
//
// Main thread only.
#pragma once

void RegisterPresentationActions();
void ReleasePresentationActions();
