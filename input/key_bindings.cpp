/*
 * Turns BIND lines into stored key bindings and, at each input callback, queues the command line
 * of the bindings whose key did what they ask. Execute splits its argument text with NextPart,
 * finds the key code in a map filled by the constructor and appends to the shared g_KeyBindings,
 * which OnInput walks and UNBIND erases from. The engine reaches OnInput through a raw pointer to
 * a member of the command object, so that object must stay at one address once registered.
 */
#include "input/key_bindings.h"

#include "foundation/console.h"
#include "input/input.h"
#include "input/key_names.h"

#include <algorithm>

// After the engine and the command queue: bindings hold strings, made from the first BIND on.
__attribute__((init_priority(112))) std::vector<qzKeyBinding> g_KeyBindings;

namespace {

// The text between `start` and the next blank (or the end); `start` moves past that blank.
qzSharedString NextPart(const qzSharedString& line, int32_t& start) {
    // After a part that ran to the end of the line, start is one past the length. For "A" the
    // first call returns "A" and leaves start at 2, so the next call ends here with an empty part.
    if (start > line.Length()) {
        return qzSharedString(u"");
    }
    int32_t blank = line.FindChar(u' ', 1, start);
    if (blank < 0) {
        blank = line.Length();
    }
    qzSharedString part = blank > start ? line.Mid(start, blank - start) : qzSharedString(u"");
    start = blank + 1;
    return part;
}

}  // namespace

qzBindCommand::qzBindCommand() : qzConsoleCommand(u"BIND") {
    size_t count = 0;
    const qzKeyNameEntry* table = KeyNameTable(count);
    for (size_t i = 0; i < count; ++i) {
        keyCodes_.emplace(qzSharedString::FromNarrow(table[i].name), table[i].code);
    }
}

qzBindCommand::~qzBindCommand() {
    if (registered_) {
        // The engine's list holds a pointer into this object, so it has to go before the member is
        // destroyed.
        auto& callbacks = g_Engine.inputCallbacks;
        callbacks.erase(std::remove(callbacks.begin(), callbacks.end(), &callback_),
                        callbacks.end());
    }
}

void qzBindCommand::Execute(const qzSharedString& arguments) {
    // Registration comes before parsing, so a BIND that fails on its key name registers too. The
    // flag prevents a second entry, which would evaluate the bindings twice per frame.
    if (!registered_) {
        registered_ = true;
        g_Engine.inputCallbacks.push_back(&callback_);
    }
    // Blanks are not merged: two in a row make an empty part.
    int32_t start = 0;
    qzKeyBinding binding;
    binding.keyName = NextPart(arguments, start);
    const qzSharedString mode = NextPart(arguments, start);
    binding.command = NextPart(arguments, start);
    // The rest of the line is kept whole, blanks included: "QZK_F1 DOWN ECHO a b" gives the
    // arguments "a b".
    binding.arguments = start <= arguments.Length() ? arguments.Tail(start) : qzSharedString(u"");
    if (mode.EqualsNoCase(u"DOWN")) {
        binding.mode = qzKeyBinding::kDown;
    } else if (mode.EqualsNoCase(u"UP")) {
        binding.mode = qzKeyBinding::kUp;
    } else if (mode.EqualsNoCase(u"PRESSED")) {
        binding.mode = qzKeyBinding::kPressed;
    }
    auto found = keyCodes_.find(binding.keyName);
    // An unknown key ends here, before the list is touched, so a stored binding has a code from
    // the table.
    if (found == keyCodes_.end()) {
        ConsolePrintf(&g_Console, "BIND ^1%ls^7 failed ", arguments.CStr());
        return;
    }
    binding.code = found->second;
    g_KeyBindings.push_back(std::move(binding));
}

void qzBindCommand::OnInput() {
    qzInput* input = EngineInput();
    if (!input) {
        return;
    }
    // By index: a queued line runs only at the end of the frame, but stay safe anyway.
    for (size_t i = 0; i < g_KeyBindings.size(); ++i) {
        EvaluateBinding(*input, g_KeyBindings[i]);
    }
}

void qzBindCommand::EvaluateBinding(qzInput& input, const qzKeyBinding& binding) {
    bool fires = false;
    switch (binding.mode) {
        case qzKeyBinding::kDown:
            fires = input.WasPressed(binding.code);
            break;
        case qzKeyBinding::kUp:
            fires = input.WasReleased(binding.code);
            break;
        case qzKeyBinding::kPressed:
            fires = input.IsDown(binding.code);
            break;
        default:
            break;
    }
    if (fires) {
        g_Engine.AddPendingCommandLine(
            FormatString(u"%ls %ls", binding.command.CStr(), binding.arguments.CStr()));
    }
}

void qzUnbindCommand::Execute(const qzSharedString& arguments) {
    const qzSharedString key = arguments.Trim();
    if (key.EqualsNoCase(u"ALL")) {
        g_KeyBindings.clear();
        return;
    }
    // Removes the key's bindings in whatever mode they were made; a name that was not bound
    // removes nothing.
    g_KeyBindings.erase(std::remove_if(g_KeyBindings.begin(), g_KeyBindings.end(),
                                       [&key](const qzKeyBinding& binding) {
                                           return binding.keyName.EqualsNoCase(key);
                                       }),
                        g_KeyBindings.end());
}
