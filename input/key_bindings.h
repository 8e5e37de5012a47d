// Key bindings: BIND key mode command arguments makes a key run a console command line;
// UNBIND key (or ALL) removes bindings again.
//
//     BIND QZK_F1 DOWN ECHO hello     ; once per press of F1
//     BIND QZK_SPACE PRESSED FIRE     ; every frame while space is held
//     BIND qzk_escape up EXIT         ; key names and modes in any case
//
// Modes: DOWN (pressed this frame), UP (released this frame), PRESSED (held); any other word
// is stored and never fires. The first BIND adds the command's input callback to the engine,
// which calls it every frame after the current process's input step while the graphical
// console is closed; each binding whose key did what it asks appends "command arguments" to
// the engine's pending command lines, which run at the end of the frame.
#pragma once

#include "app/engine.h"
#include "foundation/console_command.h"
#include "foundation/containers.h"
#include "foundation/shared_string.h"

#include <cstdint>
#include <map>
#include <vector>

class qzInput;

struct qzKeyBinding {
    enum Mode : int32_t { kNever = -1, kDown = 0, kUp = 1, kPressed = 2 };
    qzSharedString keyName;  // as typed
    int32_t code = -1;
    int32_t mode = kNever;
    qzSharedString command;
    qzSharedString arguments;
};

// Every binding in the order made; the same key may be bound any number of times.
extern std::vector<qzKeyBinding> g_KeyBindings;

class qzBindCommand final : public qzConsoleCommand {
public:
    qzBindCommand();
    ~qzBindCommand() override;
    void Execute(const qzSharedString& arguments) override;

    // Every binding in list order, against the engine's input system.
    void OnInput();
    // Against `input`: queues the binding's line when its key did what the mode asks.
    static void EvaluateBinding(qzInput& input, const qzKeyBinding& binding);

private:
    class Callback final : public qzInputCallback {
    public:
        explicit Callback(qzBindCommand* owner) : owner_(owner) {}
        void OnInput(float) override { owner_->OnInput(); }

    private:
        qzBindCommand* owner_;
    };

    std::map<qzSharedString, int32_t, qzNameLess> keyCodes_;
    Callback callback_{this};
    bool registered_ = false;
};

class qzUnbindCommand final : public qzConsoleCommand {
public:
    qzUnbindCommand() : qzConsoleCommand(u"UNBIND") {}
    void Execute(const qzSharedString& arguments) override;
};
