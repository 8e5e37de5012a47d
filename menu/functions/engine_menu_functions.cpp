/*
 * Carries out what menu files bind to clicks: changing the dialog stack, queuing console commands,
 * loading scripts and opening web pages. A click arrives as a qzMenuMessage, whose parameters
 * steer the handler and whose stack it works on, unless ForceMenu picks the main menu's. The
 * handlers are instances made once and registered by type id, so what one stores, such as a
 * remembered URL, carries over to later clicks. The script loader and the link opener are plugged
 * in from outside through setters.
 */
#include "menu/functions/engine_menu_functions.h"

#include "app/engine.h"
#include "app/window.h"
#include "foundation/console.h"
#include "menu/functions/scaling_functions.h"
#include "menu/functions/sliding_function.h"
#include "menu/functions/text_functions.h"
#include "menu/live_menu.h"
#include "menu/menu_function.h"
#include "menu/menu_item.h"
#include "menu/menu_loader.h"
#include "platform/os/program_start.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Has to equal the id GetTypeId gives for a dialog, because DeactivateSelfPlacedEntries tells
// dialogs apart by it; renaming the class means changing this string too.
constexpr int32_t kDialogTypeId = HashName("qzDialog");

// A missing parameter reads as 0, so a flag is off unless the menu file gives it a nonzero number.
bool Flag(const qzPropertyList& parameters, const char16_t* name) {
    return parameters.Get(name).GetInt(0) != 0;
}

// The main menu's stack with "ForceMenu", else the payload's; null (and a console line) when
// the main menu is asked for and there is none.
qzDialogStack* ChosenStack(qzMenuMessage* payload, const char* function) {
    if (!Flag(payload->parameters, u"ForceMenu")) {
        return payload->stack;
    }
    if (!g_RootMenu) {
        ConsolePrintf(&g_Console, "%s needs the main menu; there is none", function);
        return nullptr;
    }
    // Points into the main menu object, so it is good only while that menu lives; the handlers use
    // it at once and keep no copy.
    return &g_RootMenu->dialogStack;
}

qzGameMenuItem* AsMenuItem(qzEntity* entry) {
    return entry && entry->IsKindOf(qzGameMenuItem::kTypeId) ? static_cast<qzGameMenuItem*>(entry)
                                                             : nullptr;
}

// The name and its arguments are later joined by a blank, so a blank inside the name would turn
// its tail into arguments.
bool ValidCommandName(const qzSharedString& command) {
    for (char16_t c : command.View()) {
        if (c <= u' ' || c == 0x7F) {
            return false;
        }
    }
    return true;
}

// Command "LOAD" with Args "a b" queues "LOAD a b"; without Args the name goes alone, with no
// trailing blank. A refused name queues nothing.
void QueueMenuCommand(const qzPropertyList& parameters) {
    const qzSharedString& command = parameters.Get(u"Command").Text();
    const qzSharedString& arguments = parameters.Get(u"Args").Text();
    if (!ValidCommandName(command)) {
        ConsolePrintf(&g_Console, "A menu command name may hold no blank or control character: %ls",
                      command.CStr());
        return;
    }
    qzSharedString line = command;
    if (!arguments.IsEmpty()) {
        line = line.Concat(u" ").Concat(arguments);
    }
    g_Engine.AddPendingCommandLine(line);
}

// Made on first use, so it can be set at any point of start-up. While it is empty, OpenWebLink
// starts xdg-open instead.
std::function<bool(const std::string&)>& WebLinkOpener() {
    static std::function<bool(const std::string&)> opener;
    return opener;
}

bool IsWebAddress(const qzSharedString& url) {
    const std::u16string_view text = url.View();
    for (char16_t c : text) {
        // Addresses travel percent-encoded: blanks, control characters and anything beyond
        // ASCII are never part of one the browser should get.
        if (c <= u' ' || c >= 0x7F) {
            return false;
        }
    }
    const auto startsWith = [&](std::u16string_view prefix) {
        return text.size() > prefix.size() &&
               qzSharedString::FromWide(text.data(), static_cast<int32_t>(prefix.size()))
                   .EqualsNoCase(qzSharedString::FromWide(prefix.data(),
                                                          static_cast<int32_t>(prefix.size())));
    };
    return startsWith(u"http://") || startsWith(u"https://");
}

// The instances, in registration order; made once.
struct EngineFunctions {
    qzPushLinkFunc pushLink;
    qzPopLinkFunc popLink;
    qzDialogFunc dialog;
    qzLoadScriptFunc loadScript;
    qzCursorPos cursorPos;
    qzTextKey textKey;
    qzWebLink webLink;
    qzActivateFunc activate;
    qzDeactivateFunc deactivate;
    qzListUpdater listUpdater;
    qzSlidingFunc sliding;
    qzSelectPopLinkFunc selectPopLink;
    qzClearStackFunc clearStack;
    qzStackSwapFunc stackSwap;
    qzRunCommandFunc runCommand;
    qzRandomText randomText;
    qzScalingFunc scaling;
    qzAutoClick autoClick;

    // Registering and unregistering both walk this list: a new member that is not added here never
    // reaches the registry.
    std::vector<qzEntity*> InOrder() {
        return {&pushLink,   &popLink,   &dialog,     &loadScript,  &cursorPos, &textKey,
                &webLink,    &activate,  &deactivate, &listUpdater, &sliding,   &selectPopLink,
                &clearStack, &stackSwap, &runCommand, &randomText,  &scaling,   &autoClick};
    }
};

EngineFunctions& Functions() {
    // Registered instances live until the process ends: the registry never deletes them.
    static EngineFunctions* functions = new EngineFunctions;
    return *functions;
}

}  // namespace

void qzPopLinkFunc::OnClicked(qzMenuMessage* payload) {
    if (qzDialogStack* stack = ChosenStack(payload, "qzPopLinkFunc")) {
        PopMenuLink(stack);
    }
}

void qzDialogFunc::OnActivate(qzMenuMessage*) {
    ConsolePrintf(&g_Console, "Activate");
}

void qzDialogFunc::OnDeactivate(qzMenuMessage*) {
    ConsolePrintf(&g_Console, "Deactivate");
}

namespace {
// Borrowed, not owned: whoever sets the loader must set null again before deleting it.
qzScriptLoader* g_scriptLoader = nullptr;
}

void SetScriptLoader(qzScriptLoader* loader) {
    g_scriptLoader = loader;
}

void qzLoadScriptFunc::OnClicked(qzMenuMessage* payload) {
    const qzSharedString script = payload->parameters.Get(u"FileName").Text();
    if (g_scriptLoader == nullptr) {
        ConsolePrintf(&g_Console,
                      "qzLoadScriptFunc is not available yet: this version has no career (script "
                      "%ls not loaded)",
                      script.CStr());
        return;
    }
    // The map is refreshed unless RefreshMap is given as 0; leaving the parameter out counts as
    // yes.
    qzVariable& refresh = payload->parameters.Get(u"RefreshMap");
    g_scriptLoader->LoadScript(script, !refresh.IsDefined() || refresh.GetInt(1) != 0);
}

// Works in one click or two. With Cache set, the URL is only stored; a later click without a URL
// parameter then opens the stored one. A URL given on the click itself wins over the stored one,
// even when it is empty.
void qzWebLink::OnClicked(qzMenuMessage* payload) {
    const qzVariable& urlParameter = payload->parameters.Get(u"URL");
    const qzSharedString url = urlParameter.IsDefined() ? urlParameter.Text() : rememberedUrl;
    if (Flag(payload->parameters, u"Cache")) {
        rememberedUrl = url;
        return;
    }
    if (url.IsEmpty()) {
        ConsolePrintf(&g_Console, "qzWebLink: no web address to open");
        return;
    }
    OpenWebLink(url);
}

void qzActivateFunc::OnClicked(qzMenuMessage* payload) {
    if (payload->item) {
        payload->item->Activate(payload->stack);
    }
}

void qzDeactivateFunc::OnClicked(qzMenuMessage* payload) {
    if (payload->item) {
        payload->item->Deactivate(payload->stack);
    }
}

void qzSelectPopLinkFunc::OnClicked(qzMenuMessage* payload) {
    RemoveDialogsByName(payload->stack, payload->parameters.Get(u"Name").Text());
}

void qzClearStackFunc::OnClicked(qzMenuMessage* payload) {
    // ChosenStack may give null here; ClearDialogStack accepts that, so no test is needed.
    ClearDialogStack(ChosenStack(payload, "qzClearStackFunc"));
}

void qzStackSwapFunc::OnClicked(qzMenuMessage* payload) {
    if (qzDialogStack* stack = ChosenStack(payload, "qzStackSwapFunc")) {
        SwapStackEntries(payload->parameters, stack);
    }
}

void qzRunCommandFunc::OnClicked(qzMenuMessage* payload) {
    QueueMenuCommand(payload->parameters);
}

void RegisterEngineMenuFunctions() {
    for (qzEntity* function : Functions().InOrder()) {
        RegisterMenuFunction(function);
    }
}

void UnregisterEngineMenuFunctions() {
    for (qzEntity* function : Functions().InOrder()) {
        // An id that now belongs to another instance is left alone; only our own registrations are
        // taken out.
        if (FindMenuFunction(function->GetTypeId()) == function) {
            UnregisterMenuFunction(function->GetTypeId());
        }
    }
}

void SwapStackEntries(const qzPropertyList& parameters, qzDialogStack* stack) {
    if (!stack) {
        return;
    }
    // Signed on purpose of the defaults: with one entry, count - 2 is -1, which is raised to 0,
    // where an unsigned count would wrap to a huge index.
    const int32_t count = static_cast<int32_t>(stack->size());
    // Without parameters the last two entries change places: of 4 entries, 3 and 2. Negative
    // indexes become 0, a single entry swaps with itself, and an empty stack or an index past the
    // end changes nothing.
    const int32_t current = std::max(parameters.Get(u"CurIndex").GetInt(count - 1), 0);
    const int32_t to = std::max(parameters.Get(u"ToIndex").GetInt(count - 2), 0);
    if (current >= count || to >= count) {
        return;
    }
    std::swap((*stack)[current], (*stack)[to]);
}

void ClearDialogStack(qzDialogStack* stack) {
    if (!stack) {
        return;
    }
    // Must run before the clear: the entries are told while they are still on the stack, which the
    // message hands to them.
    DeactivateSelfPlacedEntries(stack);
    stack->clear();
}

// Sends qzMenuDeactivate to the entries that are neither menu roots nor exactly of type qzDialog;
// a class derived from qzDialog has another id and gets the message too.
void DeactivateSelfPlacedEntries(qzDialogStack* stack) {
    size_t index = 0;
    while (index < stack->size()) {
        qzEntity* entry = (*stack)[index];
        if (entry->GetTypeId() == kDialogTypeId || IsMenuRoot(entry)) {
            ++index;
            continue;
        }
        qzMenuMessage message(stack);
        message.item = AsMenuItem(entry);
        SendMessageTo(entry, qzMessages::qzMenuDeactivate, &message);
        // A handler may take its own entry off the stack. In [dialog, A, B], if A removes itself,
        // B slides into slot 1 and the index stays there to reach it; if A remains, the index
        // moves on to 2. The entry is only compared here, not followed, as it may be gone.
        if (index < stack->size() && (*stack)[index] == entry) {
            ++index;
        }
    }
}

// Returns false both for a refused address and for a browser that did not start; the console line
// tells which.
bool OpenWebLink(const qzSharedString& url) {
    if (!IsWebAddress(url)) {
        ConsolePrintf(&g_Console, "Only http and https addresses are opened: %ls", url.CStr());
        return false;
    }
    const std::string address(url.View().begin(), url.View().end());  // ASCII, checked above
    const bool opened = WebLinkOpener() ? WebLinkOpener()(address)
                                        : qz::platform::StartProgram({"xdg-open", address});
    if (!opened) {
        ConsolePrintf(&g_Console, "Could not start the web browser for %ls", url.CStr());
    }
    if (qzWindow* window = g_Engine.Window()) {
        window->Minimize();
    }
    return opened;
}

// Passing an empty function brings back the xdg-open start.
void SetWebLinkOpener(std::function<bool(const std::string& url)> opener) {
    WebLinkOpener() = std::move(opener);
}
