// "qzStartReplay": the results menus' button that plays the race just driven, with its frame
// listener; LOADOPTIONS registers both. The click only asks; the frame after it (never inside the
// menu's own delivery) the game's recording is closed and played back once, without looping; the
// level's restart empties the HUD of the race's menus. At its end the replay leaves the level as
// Escape does.
#include "app/engine.h"
#include "foundation/console.h"
#include "menu/menu_function.h"
#include "race/replay/replay.h"
#include "race/session/game_entry.h"

#include <algorithm>
#include <vector>

namespace {

class qzStartReplay : public qzEntity, public qzFrameListener {
    QZ_CLASS(qzStartReplay, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked),
             QZ_ON(qzMessages::qzMenuActivate, OnClicked))
public:
    void OnClicked(qzMenuMessage*) {
        qzGameRoot* root = CurrentGameRoot();
        if (root != nullptr && root->ReplayRecorder() != nullptr) {
            pending = 1;
        } else {
            ConsolePrintf(&g_Console, "This race was not recorded: there is no replay to watch");
        }
    }

    void OnFrame(float) override {
        if (pending == 0) {
            return;
        }
        pending = 0;
        qzGameRoot* root = CurrentGameRoot();
        if (root == nullptr || root->ReplayRecorder() == nullptr) {
            return;
        }
        if (qzReplay* player = StopAndReplay(root)) {
            player->loop = 0;
        }
    }

    uint8_t pending = 0;
};

qzStartReplay& StartReplayFunction() {
    static qzStartReplay function;
    return function;
}

}  // namespace

void RegisterStartReplay(qzEngine& engine) {
    RegisterMenuFunction(&StartReplayFunction());
    std::vector<qzFrameListener*>& listeners = engine.frameListeners;
    if (std::find(listeners.begin(), listeners.end(), &StartReplayFunction()) == listeners.end()) {
        listeners.push_back(&StartReplayFunction());
    }
}

void ReleaseStartReplay() {
    UnregisterMenuFunctionObject(&StartReplayFunction());
    std::erase(g_Engine.frameListeners, &StartReplayFunction());
}
