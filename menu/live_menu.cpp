/*
 * Holds a menu's loaded dialogs and drives them through a dialog stack. A menu loads its elements,
 * adopts those that links loaded ahead, and starts with its root on the stack; input, update and
 * drawing each go to the top entry, which may pass them on. Links push further dialogs onto a
 * stack, moving one that is already there to the top. The picture is drawn at a virtual size and
 * scaled to the screen when the two differ. Several menus can hold the same dialog, so a menu's
 * end deletes only roots that no other live menu holds.
 */
#include "menu/live_menu.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "input/input.h"
#include "menu/menu_element_kinds.h"
#include "menu/menu_loader.h"
#include "menu/menu_resources.h"
#include "video/shader_instance.h"
#include "video/shader_var.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"
#include "video/video.h"

#include <algorithm>
#include <chrono>

qzMenu* g_RootMenu = nullptr;

namespace {

constexpr int32_t kDialogTypeId = HashName("qzDialog");

std::vector<qzMenu*>& Menus() {
    static std::vector<qzMenu*> menus;
    return menus;
}

std::function<float()>& ClockOverride() {
    static std::function<float()> clock;
    return clock;
}

void SendDeactivate(qzEntity* entry, qzDialogStack* stack) {
    qzMenuMessage message(stack);
    // Entries need not be menu elements: a key control can stand on the stack too. Such an entry
    // is still told, with a null item.
    message.item = entry && entry->IsKindOf(qzGameMenuItem::kTypeId)
                       ? static_cast<qzGameMenuItem*>(entry)
                       : nullptr;
    SendMessageTo(entry, qzMessages::qzMenuDeactivate, &message);
}

bool IsDialogEntry(const qzEntity* entry) {
    return entry->GetTypeId() == kDialogTypeId || IsMenuRoot(entry);
}

int32_t IntVariable(const char16_t* name, int32_t fallback) {
    return g_Variables.Get(name).GetInt(fallback);
}

}  // namespace

// Elements that links loaded ahead and no menu has adopted yet. The next menu built with video
// takes them over and empties the list.
std::vector<qzEntity*>& MenuPreloadList() {
    static std::vector<qzEntity*> list;
    return list;
}

const std::vector<qzMenu*>& LiveMenus() {
    return Menus();
}

float MenuClock() {
    // A clock set through SetMenuClock replaces the real one; setting an empty function brings the
    // real one back. That one counts seconds from its first call, so the first call returns about
    // 0.
    if (ClockOverride()) {
        return ClockOverride()();
    }
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
}

void SetMenuClock(std::function<float()> clock) {
    ClockOverride() = std::move(clock);
}

qzMenu::qzMenu(const qzSharedString& menuName, bool caching, const qzPropertyList& parameters,
               bool cursorsShown)
    : name(menuName), showCursors(cursorsShown ? 1 : 0) {
    RegisterMenuElementKinds();
    Menus().push_back(this);
    if (!g_Engine.Video()) {
        active = 0;
        return;
    }
    std::vector<qzGameMenuItem*> loaded;
    LoadMenu(loaded, menuName, caching, parameters);
    root = loaded.empty() ? nullptr : loaded.front();
    for (qzGameMenuItem* element : loaded) {
        createdElements.push_back(element);
    }
    // Links may have put dialogs on the preload list. The menu adopts them so that they are
    // deleted with it; one it already holds is skipped and stays listed once.
    for (qzEntity* element : MenuPreloadList()) {
        if (std::find(createdElements.begin(), createdElements.end(), element) ==
            createdElements.end()) {
            createdElements.push_back(element);
        }
    }
    MenuPreloadList().clear();
    DeactivateAll();
    if (root) {
        dialogStack.push_back(root);
    }
    if (showCursors) {
        for (int32_t i = 0; i < 4; ++i) {
            qzSharedString file;
            file.Format(u"Mouse%d.QZT", i);
            cursors[i] = LoadMenuTexture(file);
            file.Format(u"Mouse%d_Disabled.QZT", i);
            disabledCursors[i] = LoadMenuTexture(file);
        }
    }
    copyShader = LoadMenuShader(u"qzSprite_AlphaCopy.QZS");
    if (copyShader) {
        copySizeId = copyShader->Declare(u"CopySize", kShaderVarVector4, false, false);
    }
    virtualWidth = IntVariable(u"VirtualRTx", 800);
    virtualHeight = IntVariable(u"VirtualRTy", 600);
    active = 1;
    opacity = 1.0f;
}

// Counts loaded elements and stack entries alike, because a dialog pushed by a link can be on the
// stack without being among the created elements.
bool qzMenu::Holds(const qzEntity* element) const {
    return std::find(createdElements.begin(), createdElements.end(), element) !=
               createdElements.end() ||
           std::find(dialogStack.begin(), dialogStack.end(), element) != dialogStack.end();
}

qzMenu::~qzMenu() {
    // The menu leaves the list first, so the search for other holders below does not find this
    // menu itself.
    std::erase(Menus(), this);
    if (g_RootMenu == this) {
        g_RootMenu = nullptr;
    }
    qzSharedString path;
    if (MenuPathForName(name, path)) {
        // The caches must forget this menu before its elements go, or a later load by the same
        // name could be given deleted ones.
        RemoveMenuFromCaches(path);
    }
    // Created elements and stack entries overlap, so each pointer is taken once; otherwise the
    // same root would be deleted twice.
    std::vector<qzEntity*> owned = createdElements;
    for (qzEntity* entry : dialogStack) {
        if (std::find(owned.begin(), owned.end(), entry) == owned.end()) {
            owned.push_back(entry);
        }
    }
    createdElements.clear();
    dialogStack.clear();
    // Only dialogs belong on the list: a panel root, or an element still on the stack (a text
    // field that was left editing) is an owner's mistake, and said so. Every entry is looked at
    // before any is deleted: deleting a root deletes the elements beneath it, and an open list
    // box's drop-down can stand on the stack beside its own dialog.
    for (qzEntity* element : owned) {
        if (element->GetTypeId() != kDialogTypeId) {
            ConsolePrintf(&g_Console, "ERROR: Non-dialog item found on createlist");
        }
    }
    for (qzEntity* element : owned) {
        // What the loader made is deleted whatever its kind, so nothing leaks; anything else
        // belongs to someone else and is left alone.
        if (!IsMenuRoot(element)) {
            continue;
        }
        // A cached dialog can belong to several menus; the last one that holds it deletes it.
        bool heldElsewhere = std::any_of(Menus().begin(), Menus().end(), [&](const qzMenu* other) {
            return other->Holds(element);
        });
        if (heldElsewhere) {
            continue;
        }
        // A pointer left on the preload list would be adopted by the next menu after its element
        // is gone.
        std::erase(MenuPreloadList(), element);
        DeleteMenuRoot(static_cast<qzGameMenuItem*>(element));
    }
    for (int32_t i = 0; i < 4; ++i) {
        delete cursors[i];
        delete disabledCursors[i];
    }
    delete copyShader;
}

void qzMenu::Show() {
    if (root) {
        root->Activate(&dialogStack);
        active = 1;
    }
}

void qzMenu::Hide() {
    if (root) {
        root->Deactivate(&dialogStack);
        // This stops HandleInput only; Update and Render go on, and Update then reports modal as
        // 1.
        active = 0;
    }
}

void qzMenu::DeactivateAll() {
    // A deactivation may change the stack; walk a copy.
    qzDialogStack entries = dialogStack;
    for (qzEntity* entry : entries) {
        SendDeactivate(entry, &dialogStack);
    }
    // The clearing also drops what a deactivation pushed, such as the dialog of a link bound to
    // that event.
    dialogStack.clear();
    visible = 0;
}

void qzMenu::Reset() {
    DeactivateAll();
    if (root) {
        dialogStack.push_back(root);
    }
}

void qzMenu::HandleInput() {
    if (!active) {
        return;
    }
    int32_t pointer = IntVariable(u"ActiveMouseIndex", 0);
    qzInput* input = EngineInput();
    bool outside = input ? input->IsPointerOutside(pointer) : true;
    if (!root) {
        return;
    }
    qzGameMenuInputMsg message(&dialogStack);
    message.time = MenuClock();
    // With the pointer outside, the message keeps its default position but is still sent, because
    // elements also read keys in this pass.
    if (input && !outside) {
        qzIntPoint position = input->GetMousePosition(pointer);
        // Pointer and device position start equal. Further down, the pointer position can be moved
        // into a dialog's coordinates, and qzListBox takes the difference as its offset.
        message.pointerX = message.deviceX = static_cast<float>(position.x);
        message.pointerY = message.deviceY = static_cast<float>(position.y);
    }
    if (!dialogStack.empty()) {
        SendMessageTo(dialogStack.back(), qzMessages::qzGameMenuInput, &message);
    }
}

void qzMenu::Update(float frameTime, int32_t overlapped) {
    if (!root) {
        return;
    }
    qzGameMenuUpdateMsg message(&dialogStack);
    message.frameTime = frameTime;
    message.frameNumber = frameNumber++;
    message.overlapping = overlapped;
    message.modal = active ? 0 : 1;
    if (!dialogStack.empty()) {
        SendMessageTo(dialogStack.back(), qzMessages::qzGameMenuUpdate, &message);
    }
}

bool qzMenu::DrawsStraight(const qzVideo& video) const {
    // Both the screen and the current render target must have the virtual size: an 800 by 600 menu
    // on a 1024 by 768 screen goes through a temporary target instead. Without a target texture on
    // the stack only the screen's size counts.
    if (video.screenWidth != virtualWidth || video.screenHeight != virtualHeight) {
        return false;
    }
    const qzTexture* current =
        video.renderTargetStack.empty() ? nullptr : video.renderTargetStack.back().texture;
    return !current || (static_cast<int32_t>(current->GetUsedWidth()) == virtualWidth &&
                        static_cast<int32_t>(current->GetUsedHeight()) == virtualHeight);
}

void qzMenu::DrawStack(qzSpriteRenderer* renderer, float x, float y) {
    const qzFloatRect virtualRect{0.0f, 0.0f, static_cast<float>(virtualWidth),
                                  static_cast<float>(virtualHeight)};
    renderer->SetViewport(0, virtualRect, 0.0f, 1.0f);
    if (visible) {
        qzGameMenuRenderMsg message(&dialogStack);
        message.opacity = opacity;
        message.x = x;
        message.y = y;
        SendMessageTo(dialogStack.back(), qzMessages::qzGameMenuRender, &message);
    }
    // Elements can leave another viewport behind, and the cursors need the full virtual area.
    renderer->SetViewport(0, virtualRect, 0.0f, 1.0f);
    qzInput* input = EngineInput();
    if (visible && showCursors && input) {
        const int32_t activePointer = IntVariable(u"ActiveMouseIndex", 0);
        const int32_t pointers = std::min(input->GetPointerCount(), 4);
        for (int32_t i = 0; i < pointers; ++i) {
            if (input->IsPointerOutside(i)) {
                continue;
            }
            qzTexture* cursor = i == activePointer ? cursors[i] : disabledCursors[i];
            if (!cursor) {
                continue;
            }
            const qzIntPoint position = input->GetMousePosition(i);
            renderer->DrawSpriteAt(cursor, {0.0f, 0.0f, cursor->GetWidth(), cursor->GetHeight()},
                                   {static_cast<float>(position.x), static_cast<float>(position.y)},
                                   {1.0f, 1.0f, 1.0f, 1.0f}, SpriteShaderAlpha);
        }
    }
}

void qzMenu::Render(float x, float y) {
    if (!root || dialogStack.empty()) {
        return;
    }
    qzSpriteRenderer* renderer = MenuSpriteRenderer();
    if (!renderer || virtualWidth < 1 || virtualHeight < 1) {
        return;
    }
    qzVideo* video = renderer->GetVideo();
    if (DrawsStraight(*video)) {
        DrawStack(renderer, x, y);
        return;
    }
    qzTextureDesc desc;
    desc.format = kTextureA8R8G8B8;
    desc.usedWidth = desc.width = static_cast<uint32_t>(virtualWidth);
    desc.usedHeight = desc.height = static_cast<uint32_t>(virtualHeight);
    desc.mipLevels = 1;
    desc.renderTarget = 1;
    qzTexture* target = video->AcquireTempTexture(desc);
    qzTexture* depth =
        video->AcquireTempDepthStencil({virtualWidth, virtualHeight}, kTextureD24S8, false, 0, 0);
    if (!target || !depth) {
        // Drawn straight onto the screen's target would put virtual pixels on screen pixels:
        // leave the frame without the menu instead, and give back what was taken.
        if (target) {
            video->ReleaseTempBuffer(target);
        }
        if (depth) {
            video->ReleaseTempBuffer(depth);
        }
        return;
    }
    video->PushRenderTarget(target, 0);
    video->PushDepthStencil(depth, 0);
    // Cleared to alpha 0, so that only what the menu draws covers the picture beneath when the
    // target is blended onto the screen.
    video->Clear(kClearColour | kClearDepth | kClearStencil, {0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0);
    DrawStack(renderer, x, y);
    // The temporary target must be off the stack before it is drawn from; the sprite below goes to
    // the target that was current before.
    video->PopRenderTarget();
    video->PopDepthStencil();
    const qzFloatRect screen{0.0f, 0.0f, static_cast<float>(video->screenWidth),
                             static_cast<float>(video->screenHeight)};
    renderer->SetViewport(0, screen, 0.0f, 1.0f);
    if (copyShader) {
        // The effect reads the value when it draws: it lives in the menu, not on this stack.
        copySize[0] = target->GetWidth();
        copySize[1] = target->GetHeight();
        copyShader->SetBytes(copySizeId, copySize, sizeof(copySize));
    }
    // Stretches the virtual picture over the whole screen: 800 by 600 on 1600 by 1200 doubles each
    // side. Without the copy effect the plain alpha shader does the blending.
    renderer->DrawSprite(target, {0.0f, 0.0f, target->GetWidth(), target->GetHeight()}, screen,
                         {1.0f, 1.0f, 1.0f, 1.0f}, copyShader ? copyShader : SpriteShaderAlpha);
    video->ReleaseTempBuffer(target);
    video->ReleaseTempBuffer(depth);
}

void qzMenu::RenderOverlay(qzGameMenuItem* marked) {
    qzSpriteRenderer* renderer = MenuSpriteRenderer();
    if (!root || !renderer || dialogStack.empty() || virtualWidth < 1 || virtualHeight < 1) {
        return;
    }
    renderer->SetViewport(
        0, {0.0f, 0.0f, static_cast<float>(virtualWidth), static_cast<float>(virtualHeight)}, 0.0f,
        1.0f);
    // The overlay needs no temporary target, because the renderer maps the virtual resolution
    // itself. The reset at the end must follow, or later sprites would be mapped the same way.
    renderer->SetVirtualResolution(static_cast<float>(virtualWidth),
                                   static_cast<float>(virtualHeight));
    qzGameMenuRenderMsg message(&dialogStack);
    message.marked = marked;
    message.marker = {1.0f, 0.0f, 0.0f, 0.5f};
    SendMessageTo(dialogStack.back(), qzMessages::qzGameMenuRender, &message);
    renderer->ResetVirtualResolution();
}

namespace {

void PushLoaded(const std::vector<qzGameMenuItem*>& loaded, qzDialogStack* stack, float fadeStart,
                float fadeEnd, float fadeSpeed) {
    // A dialog already on the stack is taken out first, so pushing it again moves it to the top:
    // with A and B on the stack, pushing A leaves B, A.
    for (qzGameMenuItem* element : loaded) {
        auto it = std::find(stack->begin(), stack->end(), element);
        if (it != stack->end()) {
            stack->erase(it);
        }
    }
    qzMenuSwitchMsg switchMessage(stack);
    switchMessage.fadeStart = fadeStart;
    switchMessage.fadeEnd = fadeEnd;
    switchMessage.fadeSpeed = fadeSpeed;
    // The new elements hear of the switch before they are on the stack, and the value of
    // overlapping after that decides whether the entries already there are deactivated.
    for (qzGameMenuItem* element : loaded) {
        SendMessageTo(element, qzMessages::qzMenuSwitchMessage, &switchMessage);
    }
    if (switchMessage.overlapping != 0) {
        qzDialogStack entries = *stack;
        for (qzEntity* entry : entries) {
            SendDeactivate(entry, stack);
        }
    }
    for (qzGameMenuItem* element : loaded) {
        stack->push_back(element);
    }
}

}  // namespace

void PushMenuByName(const qzSharedString& menuName, qzDialogStack* stack) {
    if (!stack) {
        return;
    }
    std::vector<qzGameMenuItem*> loaded;
    LoadMenu(loaded, menuName, true, qzPropertyList());
    PushLoaded(loaded, stack, 1.0f, 1.0f, 1.0f);
}

void PushMenuLink(const qzPropertyList& link, qzDialogStack* stack) {
    if (!stack) {
        return;
    }
    bool caching = link.Get(u"NoCache").GetInt(0) == 0;
    std::vector<qzGameMenuItem*> loaded;
    LoadMenu(loaded, link.Get(u"Link").Text(), caching, link);
    PushLoaded(loaded, stack, link.Get(u"FadeStart").GetFloat(1.0f),
               link.Get(u"FadeEnd").GetFloat(1.0f), link.Get(u"FadeSpeed").GetFloat(1.0f));
}

void PopMenuLink(qzDialogStack* stack) {
    if (!stack) {
        return;
    }
    // An entry that does not leave the stack when deactivated is passed over, so the walk
    // ends after at most one deactivation per entry.
    size_t index = 0;
    // Entries that are not dialogs, such as a control waiting for a key, are deactivated first so
    // that they can leave before the pop. With A, B and one such entry that leaves, the pop
    // removes B.
    while (index < stack->size()) {
        qzEntity* entry = (*stack)[index];
        if (IsDialogEntry(entry)) {
            ++index;
            continue;
        }
        SendDeactivate(entry, stack);
        // If the entry is gone, the next one has moved to this index, which therefore stays.
        if (index < stack->size() && (*stack)[index] == entry) {
            ++index;
        }
    }
    if (!stack->empty()) {
        stack->pop_back();
    }
}

void RemoveDialogsByName(qzDialogStack* stack, const qzSharedString& menuName) {
    if (!stack) {
        return;
    }
    // The end of the path is compared without regard to case, so a short name also matches longer
    // names that end in it. Matching dialogs only leave the stack; they are neither deactivated
    // nor deleted here.
    std::erase_if(*stack, [&](qzEntity* entry) {
        const qzSharedString* path = MenuRootPath(entry);
        return path && path->EndsWithNoCase(menuName);
    });
}

void qzPushLinkFunc::OnItemInit(qzMenuItemMsg* payload) {
    qzVariable& preCache = payload->parameters.Get(u"PreCache");
    if (preCache.IsDefined() && preCache.GetInt(0) == 0) {
        return;
    }
    qzVariable& noCache = payload->parameters.Get(u"NoCache");
    // Without caching, the later push loads the menu anew, so loading it now would gain nothing.
    if (noCache.IsDefined() && noCache.GetInt(0) != 0) {
        return;
    }
    // The scratch stack keeps the loaded dialogs off the real one. They go on the preload list
    // instead, each once, until a menu adopts them.
    qzDialogStack scratch;
    PushMenuLink(payload->parameters, &scratch);
    for (qzEntity* element : scratch) {
        if (std::find(MenuPreloadList().begin(), MenuPreloadList().end(), element) ==
            MenuPreloadList().end()) {
            MenuPreloadList().push_back(element);
        }
    }
}

void qzPushLinkFunc::OnActivate(qzMenuMessage* payload) {
    PushMenuLink(payload->parameters, payload->stack);
}

void qzPushLinkFunc::OnDeactivate(qzMenuMessage* payload) {
    PushMenuLink(payload->parameters, payload->stack);
}

void qzPushLinkFunc::OnClicked(qzMenuMessage* payload) {
    qzVariable& force = payload->parameters.Get(u"ForceMenu");
    if (force.IsDefined() && force.GetInt(0) != 0) {
        if (!g_RootMenu) {
            ConsolePrintf(&g_Console, "Menu link %ls needs the main menu; there is none",
                          payload->parameters.Get(u"Link").Text().CStr());
            return;
        }
        // ForceMenu opens the dialog on the main menu's stack, even when the clicked element
        // stands in another menu.
        PushMenuLink(payload->parameters, &g_RootMenu->dialogStack);
        return;
    }
    PushMenuLink(payload->parameters, payload->stack);
}
