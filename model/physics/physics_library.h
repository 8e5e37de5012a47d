// Start-up and shut-down of the physics library.
//
// The library keeps process-wide state (its collision tables and per-thread caches) that must
// exist before the first world, geometry or body is made. The program calls `RegisterPhysics`
// once, in its start-up order, before anything of the physics layer is used, and
// `ShutdownPhysics` after the last world is gone:
//
//     RegisterPhysics();
//     ... worlds, geometries, bodies ...
//     ShutdownPhysics();
//
// The calls count: each `RegisterPhysics` is paired with one `ShutdownPhysics`, and the library
// is closed when the last pair ends. Main thread only.
//
// The layer runs on the system's double-precision build of the library; model/physics/ is the
// only folder that includes its headers (bench/physics_bench.cpp also does, as its yardstick).
// The library ends the process on many inputs it cannot take, so every wrapper checks values
// before handing them on and refuses them with a console line instead.
#pragma once

void RegisterPhysics();
void ShutdownPhysics();
bool IsPhysicsRegistered();
// Starts the solver's own random sequence (it shuffles the order of constraints it solves) from
// its first value, so that a level started again steps exactly as it did the first time.
void ResetPhysicsRandom();
