// The start-up registration of the mission actions and events: the creators the game's mission
// reader uses for this folder's classes, and the names of the messages they send. Called once
// from the program's registration list (program/startup_registration.cpp), before the first
// level loads; later calls do nothing. It registers the presentation actions too
// (mission_actions/presentation_registration.h), and installs the road-following driver maker of
// the combat driver action (mission/objects/create_ai_driver.h). Tests that read the demo race's
// script call it, with `RegisterTraffic()`, beside `RegisterRaceRules()`: without a creator the
// reader stops at the first class it does not know. Classes that belong to the mission editor alone
// (`qzNearEvent`, `qzCreateChopperAI`, `qzCreateCharacterAI`, `qzModifyCharacter`) get no
// creator. Main thread only.
#pragma once

void RegisterMissionActions();
