/*
 * Runs the replay screen in two stages. `ShowReplayMenu` builds the menu and only notes that a
 * start is wanted; the frame listener starts the playback on its next frame, keeps the menu listed
 * on the current display and drops it once the replay is gone. The menu functions look up the
 * replay at each call and share the speed index and the selected view. `RegisterReplayScreen` must
 * have run, or a requested start stays pending.
 */
#include "frontend/replay_functions.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/property_list.h"
#include "frontend/results_functions.h"
#include "menu/button.h"
#include "menu/menu_function.h"
#include "menu/menu_loader.h"
#include "menu/text_button.h"
#include "race/hud/functions/hud_function.h"
#include "race/hud/hud.h"
#include "race/replay/replay.h"
#include "race/rules/race_time.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "video/video.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Slowest to fastest; index 2 is normal speed. The limits 0 and 4 in the speed buttons and in
// `ReplaySpeedFactor` must follow the size of this table.
constexpr float kSpeedTable[5] = {0.25f, 0.5f, 1.0f, 2.0f, 3.0f};
constexpr int32_t kLanguageSpeedKey = 1100410;

// Going back loads the level again, which must not happen inside the handling of a menu drawn
// on that level: the replay's seek to 0 is made between frames (`RunPendingReplayLoop`).
void SeekToStartBetweenFrames(qzReplay& replay) {
    replay.loopPending = 1;
}

// Looked up afresh each time, since the player can vanish between two calls. The result is null
// without a game root, without a player, or when the player is not a qzReplay.
qzReplay* CurrentReplay() {
    qzGameRoot* root = CurrentGameRoot();
    return root != nullptr ? dynamic_cast<qzReplay*>(root->ReplayPlayer()) : nullptr;
}

// The screen over the replayed level: its menu, and the replay start it waits for.
class qzReplayScreen final : public qzFrameListener {
public:
    void OnFrame(float) override {
        // The flag is cleared first, so a request is served once even if it fails. Starting before
        // the lookup below lets the new replay be found in the same frame; if there was no
        // recording and no replay is running, that same pass hides the menu.
        if (startPending) {
            startPending = false;
            Start();
        }
        qzReplay* replay = CurrentReplay();
        if (menu == nullptr) {
            return;
        }
        if (replay == nullptr) {
            if (!waiting) {
                Hide();  // the replay is gone (exit, Escape, a new game)
            }
            return;
        }
        waiting = false;
        // Listed once on whichever display the replayed level has (adding again is a no-op).
        if (qzHUD* hud = qzHUD::Current()) {
            hud->AddMenu(menu.get());
        }
    }

    void Start() {
        qzGameRoot* root = CurrentGameRoot();
        if (root == nullptr || root->ReplayRecorder() == nullptr) {
            ConsolePrintf(&g_Console, "This race was not recorded: there is no replay to watch");
            waiting = false;
            return;
        }
        if (qzReplay* player = StopAndReplay(root)) {
            // With looping off and the hold on, the replay stays at its end, where
            // `qzReplayProgress` can notice it and send it back.
            player->loop = 0;
            player->holdAtEnd = 1;
        }
        waiting = false;
    }

    void Hide() {
        if (menu == nullptr) {
            return;
        }
        if (qzHUD* hud = qzHUD::Current()) {
            // The display holds a plain pointer to the menu, so it must be taken off the list
            // before the menu is deleted. A start that is still pending is not cancelled here;
            // `ReleaseReplayScreen` clears it itself.
            hud->RemoveMenu(menu.get());  // nothing when it is not listed
        }
        menu->DeactivateAll();
        menu.reset();
        waiting = false;
    }

    // Owned here; the display only lists it.
    std::unique_ptr<qzMenu> menu;
    bool startPending = false;
    bool waiting = false;  // the menu is made, the replay not started yet
};

qzReplayScreen& Screen() {
    static qzReplayScreen screen;
    return screen;
}

}  // namespace

int32_t& ReplaySpeedIndex() {
    static int32_t index = 2;
    return index;
}

float ReplaySpeedFactor(int32_t index) {
    // The index is handed out by reference, so it is clamped before the table is read: 7 gives 3.0
    // and -1 gives 0.25.
    return kSpeedTable[std::clamp(index, 0, 4)];
}

void ApplyReplaySpeed() {
    // Without a running level the index is still kept, but its factor is not written until the
    // next call with a level.
    if (g_LevelRuntime != nullptr) {
        g_LevelRuntime->gameSpeed = ReplaySpeedFactor(ReplaySpeedIndex());
    }
}

qzSharedString& ReplaySelectedView() {
    static qzSharedString view;
    return view;
}

void ShowReplayMenu(const qzSharedString& menuName, qzGameContext* context) {
    qzReplayScreen& screen = Screen();
    // Removes a screen still shown from an earlier call, so there is at most one menu.
    screen.Hide();
    // The menu is drawn on the level's head-up display, which exists only with a video device.
    if (EngineVideo() != nullptr) {
        screen.menu = std::make_unique<qzMenu>(menuName, true, qzPropertyList(), true);
        // A menu without a root element is dropped, so a non-null `menu` means there is something
        // to draw.
        if (screen.menu->root == nullptr) {
            screen.menu.reset();
        }
    }
    if (context != nullptr) {
        context->noPause = 1;
    }
    if (g_RootMenu != nullptr) {
        g_RootMenu->active = 1;
    }
    // Set even when no menu could be made: the playback does not depend on it.
    screen.startPending = true;
    screen.waiting = screen.menu != nullptr;
}

void HideReplayMenu() {
    Screen().Hide();
}

qzMenu* ReplayScreenMenu() {
    // Borrowed: the pointer is invalid once the screen is hidden or shown again.
    return Screen().menu.get();
}

bool ReplayStartPending() {
    return Screen().startPending;
}

void RegisterReplayScreen(qzEngine& engine) {
    std::vector<qzFrameListener*>& listeners = engine.frameListeners;
    // Registering twice would run the frame work twice per frame, so the listener is added only if
    // absent.
    if (std::find(listeners.begin(), listeners.end(), &Screen()) == listeners.end()) {
        listeners.push_back(&Screen());
    }
}

void ReleaseReplayScreen() {
    Screen().Hide();
    // Otherwise a request from before the release would start a replay if the screen were
    // registered again.
    Screen().startPending = false;
    std::erase(g_Engine.frameListeners, &Screen());
}

void qzReplayView::OnInitSelection(qzMenuItemInitSelectionMsg* payload) {
    payload->selection = ReplaySelectedView();
}

// Keeps one row per player slot, so a row's index is also its slot's index, and reuses the rows
// that already exist.
void qzReplayView::OnUpdateItems(qzMenuItemUpdateItemsMsg* payload) {
    qzGameRoot* root = CurrentGameRoot();
    if (root == nullptr || payload->rows == nullptr) {
        return;
    }
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    const size_t count = root->players.size();
    while (rows.size() > count) {
        delete rows.back();
        rows.pop_back();
    }
    qzVariable& parameter = payload->parameters.Get(u"Template");
    const qzSharedString templateName = parameter.IsDefined()
                                            ? parameter.Text()
                                            : qzSharedString(u"EndGame_ListboxTemplate.qzMenu");
    while (rows.size() < count) {
        qzGameMenuItem* row = LoadMenuElement(templateName, false, qzPropertyList());
        if (row == nullptr) {
            break;
        }
        ReleaseMenuRoot(row);  // the list owns its rows
        if (row->IsKindOf(qzButton::kTypeId)) {
            // Rows are 20 units apart: the row's own index is the current size, so the third one
            // moves down by 40.
            static_cast<qzButton*>(row)->y += 20.0f * static_cast<float>(rows.size());
        }
        qzAddMenuFuncMsg add;
        add.eventName = u"Clicked";
        add.function = payload->item;
        SendAddMenuFunc(row, &add, 0);
        rows.push_back(row);
        // Adding a row puts the selection back on the first slot; an update that adds none keeps
        // the player's choice.
        ReplaySelectedView() = u"0";
    }
    for (size_t i = 0; i < rows.size() && i < count; ++i) {
        const qzPlayerSlot& slot = root->players[i];
        if (slot.carId == 0) {
            // The row is left as it is, not removed, so the rows after it still match their slots.
            continue;
        }
        if (rows[i]->IsKindOf(qzTextButton::kTypeId)) {
            static_cast<qzTextButton*>(rows[i])->SetText(slot.name);
        }
        rows[i]->internalName = FormatString(u"%d", static_cast<int>(i));
    }
}

void qzReplayView::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    if (payload->row != nullptr) {
        ReplaySelectedView() = payload->row->internalName;
    }
}

void qzReplayProgress::OnMenuUpdate(qzGameMenuUpdateMsg*) {
    qzReplay* replay = CurrentReplay();
    // The end must be above 0, or a recording of no length, with clock and end both 0, would be
    // sent back to the start at every update.
    if (replay != nullptr && replay->Clock() == replay->EndTime() && replay->EndTime() > 0.0f) {
        SeekToStartBetweenFrames(*replay);
    }
}

void qzReplayProgress::OnText(qzMenuTextMsg* payload) {
    qzReplay* replay = CurrentReplay();
    if (replay == nullptr) {
        return;
    }
    // Minutes and two-digit whole seconds: the seconds arrive as a double, floored first.
    const qzSharedString time = FormatRaceTime(replay->Clock(), u"%d:%02.0f", true);
    // The names of the five speeds have consecutive keys, so index 2 reads key 1100412.
    const qzSharedString speed = LanguageNumberText(kLanguageSpeedKey + ReplaySpeedIndex());
    payload->text = FormatElementText(ElementFormat(*payload), {time.CStr(), speed.CStr()});
}

void qzReplayProgress::OnValue(qzMenuValueMsg* payload) {
    qzReplay* replay = CurrentReplay();
    // The test avoids a division by zero and leaves the value untouched. At 30 of 120 seconds the
    // bar gets 0.25.
    if (replay != nullptr && replay->EndTime() > 0.0f) {
        payload->value = replay->Clock() / replay->EndTime();
    }
}

void qzReplayPause::OnImage(qzMenuImageMsg* payload) {
    payload->slot = g_Variables.Get(u"INTPause").GetInt(0) != 0 ? 1 : 0;
}

void qzReplayPause::OnClicked(qzMenuMessage* payload) {
    const int32_t paused = g_Variables.Get(u"INTPause").GetInt(0);
    qzVariable& value = payload->parameters.Get(u"Value");
    // A "Value" on the button sets the state outright; without one the click toggles it. Any
    // non-zero value is stored as "1".
    const int32_t wanted = value.IsDefined() ? value.GetInt(0) : (paused == 0 ? 1 : 0);
    g_Variables.Set(u"INTPause", wanted != 0 ? u"1" : u"0");
}

void qzReplayIncSpeed::OnClicked(qzMenuMessage*) {
    int32_t& index = ReplaySpeedIndex();
    // Stops at the fastest speed instead of wrapping round. The factor is written again even then,
    // which brings the level back in line with the index.
    if (index != 4) {
        ++index;
    }
    ApplyReplaySpeed();
}

void qzReplayDecSpeed::OnClicked(qzMenuMessage*) {
    int32_t& index = ReplaySpeedIndex();
    // Stops at 0, the slowest speed; from index 1 a click goes from 0.5 to 0.25.
    if (index != 0) {
        --index;
    }
    ApplyReplaySpeed();
}

void qzReplayRestart::OnClicked(qzMenuMessage*) {
    if (qzReplay* replay = CurrentReplay()) {
        // Only marks the replay, because this click is handled inside a menu drawn on the level
        // that will be reloaded.
        SeekToStartBetweenFrames(*replay);
    }
}

void qzExitReplay::OnClicked(qzMenuMessage*) {
    ExitReplayToOutcome();
}
