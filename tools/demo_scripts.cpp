/*
 * Builds small sample scripts as graphs of nodes and lists them by file name. Data links let a
 * node's input read another node's value, call links pass control on from a node's "PinOut", and
 * the entry names the call that starts the script. Nodes are referred to by the index AddNode
 * returns, so the order of the AddNode calls fixes the numbering.
 */
#include "tools/demo_scripts.h"

#include <iterator>

qzScriptImageFile DemoCounterScript() {
    qzScriptImageFile image;
    const int32_t frames = image.AddNode("qzScriptNumber");  // #0 Frames
    const int32_t timer = image.AddNode("qzScriptTimer");    // #1
    const int32_t count = image.AddNode("qzScriptRealMul");  // #2 Count
    const int32_t ring = image.AddNode("qzScriptOnce");      // #3
    image.SetNumber(frames, 100);
    image.LinkData(timer, "Time", frames, "GetNumber");
    // The count is the timer's percentage times the frame number read as a real: 0.25 x 100 gives
    // 25.
    image.LinkData(count, "Data0", timer, "GetPercentage");
    image.LinkData(count, "Data1", frames, "GetReal");
    image.LinkCall(timer, "PinOut", ring, "Call");
    image.SetEntry(timer, "Start");
    return image;
}

qzScriptImageFile DemoTimerChainScript() {
    qzScriptImageFile image;
    // Array initialisers run from left to right, so the timers get #0, #1 and #2 before the loop
    // adds their lengths.
    const int32_t timers[3] = {image.AddNode("qzScriptTimer"), image.AddNode("qzScriptTimer"),
                               image.AddNode("qzScriptTimer")};  // #0 to #2
    const int32_t lengths[3] = {30, 20, 10};
    for (int i = 0; i < 3; ++i) {
        const int32_t time = image.AddNode("qzScriptNumber");  // #3 to #5
        image.SetNumber(time, lengths[i]);
        image.LinkData(timers[i], "Time", time, "GetNumber");
    }
    const int32_t done = image.AddNode("qzScriptOnce");        // #6
    const int32_t profile = image.AddNode("qzScriptProfile");  // #7
    image.LinkCall(timers[0], "PinOut", timers[1], "Start");
    image.LinkCall(timers[1], "PinOut", timers[2], "Start");
    image.LinkCall(timers[2], "PinOut", done, "Call");
    image.LinkCall(done, "PinOut", profile, "Stop");
    image.SetEntry(timers[0], "Start");
    return image;
}

// Chooses the timer's length by arithmetic instead of a branching node. With x = 3, 3 / 5 is 0 and
// the time is 10 + 10 x 0 = 10; with x = 7 the quotient is 1 and the time is 20. The two-way
// choice holds for x from 0 to 9: 10 would give a quotient of 2 and a time of 30.
qzScriptImageFile DemoBranchScript(int32_t x) {
    qzScriptImageFile image;
    const int32_t variable = image.AddNode("qzScriptNumber");  // #0 x
    const int32_t five = image.AddNode("qzScriptNumber");      // #1
    const int32_t ten = image.AddNode("qzScriptNumber");       // #2
    const int32_t above = image.AddNode("qzScriptNumberDiv");  // #3 x / 5: 0 or 1
    const int32_t extra = image.AddNode("qzScriptNumberMul");  // #4 10 x (x / 5)
    const int32_t time = image.AddNode("qzScriptNumberAdd");   // #5 10 + 10 x (x / 5)
    const int32_t timer = image.AddNode("qzScriptTimer");      // #6
    const int32_t ring = image.AddNode("qzScriptOnce");        // #7
    image.SetNumber(variable, x);
    image.SetNumber(five, 5);
    image.SetNumber(ten, 10);
    image.LinkData(above, "Data0", variable, "GetNumber");
    image.LinkData(above, "Data1", five, "GetNumber");
    image.LinkData(extra, "Data0", ten, "GetNumber");
    image.LinkData(extra, "Data1", above, "GetNumber");
    image.LinkData(time, "Data0", ten, "GetNumber");
    image.LinkData(time, "Data1", extra, "GetNumber");
    image.LinkData(timer, "Time", time, "GetNumber");
    image.LinkCall(timer, "PinOut", ring, "Call");
    image.SetEntry(timer, "Start");
    return image;
}

namespace {

// The table holds pointers to functions without parameters, and a default argument is not applied
// through a pointer, so this wrapper makes the call with the default x.
qzScriptImageFile DemoBranch() {
    return DemoBranchScript();
}

const qzDemoScript kDemoScripts[] = {{"Counter.QZSI", &DemoCounterScript},
                                     {"TimerChain.QZSI", &DemoTimerChainScript},
                                     {"Branch.QZSI", &DemoBranch}};

}  // namespace

// The returned table is static, so it stays valid for the whole run and the caller must not free
// it; the count follows the table when a script is added.
const qzDemoScript* DemoScripts(int32_t& count) {
    count = static_cast<int32_t>(std::size(kDemoScripts));
    return kDemoScripts;
}
