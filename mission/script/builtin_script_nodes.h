// The built-in vocabulary of compiled scripts: 31 node classes.
//
// Flow nodes pass calls on: `qzScriptDummy` (relay), `qzScriptOnce`, `qzScriptBlock`,
// `qzScriptAND2`, `qzScriptRandom` (one of its outputs, in the current frame), `qzScriptTimer`
// (its output a number of frames after "Start"), `qzScriptParticle` (reads its twelve inputs and
// passes on) and `qzScriptProfile` (prints the time between "Start" and "Stop"). Value nodes hold
// a number, a real or a vector read from the image; operator and random-value nodes compute
// their output from their data inputs each time it is read. The run argument of every call and
// read is the script module's `qzFrameScheduler`.
//
// A host calls `RegisterBuiltinScriptNodes` once before it loads images; the classes are entered
// in a fixed order under `HashName` of their names, and a second call changes nothing.
//
// Decisions taken here (the results are ours where a value has no meaning):
// - Number division and remainder by 0 give 0; the most negative number divided by -1 gives
//   itself and its remainder 0. A random number of range 0 gives its offset.
// - A timer started with a negative Time does not run: it is as if reset.
// - A real turned into a number truncates toward zero; one that is not a number or lies beyond
//   the int32 range gives the most negative number, as the processor's conversion does.
// - The profile node prints "Time = ...ms" on the console, as the rest of the program prints.
// - Random nodes take their seed from the process's run-time random sequence when they are
//   built, so two loads of one image draw different sequences.
#pragma once

#include <cstdint>

void RegisterBuiltinScriptNodes();

// A real truncated toward zero as the processor does it (see above).
int32_t ScriptRealToNumber(float value);
