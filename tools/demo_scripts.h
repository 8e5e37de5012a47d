// The demo data set's compiled scripts, built with the script image builders. The built-in node
// classes must be registered first (`RegisterBuiltinScriptNodes`).
//
// - "Counter.QZSI", a frame counter: a timer of "Frames" (100) frames started by the entry, and
//   "Count" = the timer's progress x Frames, so after 42 frames Count reads 42. When the timer
//   runs out (frame 100) it rings a once-gate, and Count rests at 0.
// - "TimerChain.QZSI", three timers of 30, 20 and 10 frames, each started by the one before:
//   they run out at frames 30, 50 and 60; the last passes a once-gate into a profile node, which
//   prints the chain's time on the console ("Time = ...ms").
// - "Branch.QZSI", a branch on the variable x (7): the built-in nodes compare nothing, so the
//   branch is made of arithmetic, Time = 10 + 10 x (x / 5): 20 frames when x is 5 to 9, 10 when
//   x is 0 to 4. A timer of that Time rings a once-gate at frame 20 (or 10).
//
// Every node of these images is named in the comments of demo_scripts.cpp by its index, which
// is what RUNSCRIPTIMAGE prints.
#pragma once

#include "mission/script/script_image_file.h"

#include <cstdint>

qzScriptImageFile DemoCounterScript();
qzScriptImageFile DemoTimerChainScript();
qzScriptImageFile DemoBranchScript(int32_t x = 7);

struct qzDemoScript {
    const char* fileName;
    qzScriptImageFile (*build)();
};
// The demo's scripts and their file names in data/Scripts.
const qzDemoScript* DemoScripts(int32_t& count);
