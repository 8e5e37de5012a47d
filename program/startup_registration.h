// Every folder's registrations on the engine, in start-up order: console commands, decoders,
// frame ticks and main-loop process factories.
//
// `RunEngine` (program/run_engine.cpp) calls each group at its point of the start-up. A folder
// that brings commands or factories adds one line to the group its start-up step belongs to;
// nothing registers itself from a static constructor.
#pragma once

class qzEngine;

// Before the configuration file runs: the commands it uses and what loading resources needs.
void RegisterBeforeConfiguration(qzEngine& engine);

// With devices, once the video mode is applied: the game's console commands.
void RegisterWithDevices(qzEngine& engine);

// Headless, right after the engine is attached without devices: the game's console commands.
void RegisterWithoutDevices(qzEngine& engine);

// In every mode, just before the engine starts: the main-loop process factories of PUSHMLP.
void RegisterProcessFactories(qzEngine& engine);

// After the game has gone and before the engine deletes its devices: what the registrations
// above hold on to, in reverse order of need.
void ReleaseAtShutdown();
