// The in-game console: a menu that slides down from the top of the screen over whatever runs,
// shows the latest console lines and has an input line with a history.
//
// `qzGUIConsole` is a main-loop process that is never on the process stack: the start-up makes
// one once the video device exists and hands it to the engine (`qzEngine::AttachConsole`),
// which opens and closes it with the key left of 1 (or ACTIVATECONSOLE), gives it the input
// step while it is open and updates and draws it after the processes every frame. Its look is
// data: "Console.qzMenu", whose elements bind the two menu functions the console registers:
//
//     <qzMultiList> <Items Func="qzConsoleLines" LineCount="20" Template="ConsoleLine.qzMenu"
//                          OffsetY="14"/> ... </qzMultiList>        <!-- the latest lines -->
//     <qzTextButton> <Text Func="qzConsoleInput"/> ... </qzTextButton>   <!-- the input line -->
//     <Activate Func="qzConsoleInput"/>              <!-- on the root: the line takes the keys -->
//
// `qzConsoleLines` is a console sink that keeps the latest 300 lines in a ring; every thread
// may print, so the ring is written and copied under its own lock (taken inside the hub's), and
// its strings are private copies. A list asking for more than 300 lines gets 300. The input
// line (`qzConsoleInput`) runs a submitted line at the end of the frame, echoes it, and keeps
// it in a history that Up and Down walk; unlike a plain text field it passes each input step on
// to the entry below it, so the console's dialog still takes clicks and the wheel while the
// line is typed into. Main thread only, except `qzConsoleLines::Write`.
#pragma once

#include "foundation/console.h"
#include "foundation/engine_class.h"
#include "foundation/lock.h"
#include "foundation/mlp.h"
#include "foundation/shared_string.h"
#include "menu/functions/text_field.h"
#include "menu/menu_messages.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzMenu;

class qzConsoleLines : public qzEntity, public qzConsoleOutput {
    QZ_CLASS(qzConsoleLines, qzEntity, QZ_ON(qzMessages::qzMenuItemUpdateItems, OnUpdateItems))
public:
    static constexpr int32_t kRingSize = 300;

    // Joins the console hub as a sink of its own.
    qzConsoleLines();
    ~qzConsoleLines() override;

    void Write(const qzSharedString& line) override;
    // Builds the list's rows from "Template" up to "LineCount" and gives the latest lines to
    // them, the newest in the last row.
    virtual void OnUpdateItems(qzMenuItemUpdateItemsMsg* payload);

    // The latest `count` lines (at most the ring's size), oldest first; empty where none was
    // written yet. Copies made under the ring's lock.
    std::vector<qzSharedString> Latest(int32_t count);

private:
    qzLock lock_;
    qzSharedString ring_[kRingSize];
    int32_t writeIndex_ = 0;
};

class qzConsoleInput : public qzTextField {
    QZ_CLASS(qzConsoleInput, qzTextField, QZ_ON(qzMessages::qzMenuText, FillText),
             QZ_ON(qzMessages::qzTextChanged, OnTextChanged),
             QZ_ON(qzMessages::qzGameMenuInput, HandleInput))
public:
    // Up and Down walk the history, then the field's own keys; then the entry below the line
    // on the dialog stack gets the same input step.
    void HandleInput(qzGameMenuInputMsg* payload) override;
    // The edited text only while the line is editing.
    void FillText(qzMenuTextMsg* payload) override;
    // Runs the submitted line at the end of the frame and keeps it in the history.
    virtual void OnTextChanged(qzTextChangedMsg* payload);

    std::vector<qzSharedString> history{qzSharedString()};
    int32_t historyIndex = 0;
};

class qzGUIConsole : public qzMLP {
public:
    // Makes and registers the lines and input functions.
    qzGUIConsole();
    ~qzGUIConsole() override;

    // The open console's menu input step.
    void UserInput(float frameTime) override;
    void Update(float frameTime) override;
    void Render() override;
    // Opens: the first time loads the menu only; later the input line takes the typed text.
    void Resume() override;
    // Closes: the input line gives the typed text back.
    void Suspend() override;

    qzMenu* Menu() const { return menu_.get(); }
    qzConsoleLines& Lines() { return *lines_; }
    qzConsoleInput& Input() { return *input_; }
    float Slide() const { return slide_; }
    bool IsOpen() const { return open_; }

private:
    void CreateMenu();

    std::unique_ptr<qzConsoleLines> lines_;
    std::unique_ptr<qzConsoleInput> input_;
    std::unique_ptr<qzMenu> menu_;
    float slide_ = 0.0f;
    bool open_ = false;
};
