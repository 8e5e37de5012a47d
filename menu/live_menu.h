// Live menus, the dialog stack and menu links.
//
// A `qzMenu` is one menu on screen: the root elements loaded from one menu file and a stack of
// shown dialogs whose top entry receives the pointer, the updates and the drawing. Its owner
// (CREATEMENU's main menu, the HUD, the console) drives it once per frame:
//
//     qzMenu* menu = new qzMenu(u"Main.qzMenu", true, qzPropertyList(), true);
//     menu->Show();                 // activates the root
//     menu->visible = 1;
//     ... every frame: menu->HandleInput(); menu->Update(frameTime, 0); menu->Render(0, 0);
//
// Menus reach other menus through links: `PushMenuLink` loads the menu named by a link's
// "Link" parameter and pushes its roots on a dialog stack, `PopMenuLink` takes the top dialog
// off. `qzPushLinkFunc` is the menu function through which a menu file opens a link when an
// element is clicked, activated or deactivated, and preloads linked menus when a cached menu is
// read (they wait in the preload list for the next live menu that is built).
//
// Ownership: a live menu deletes, when it goes, the loaded roots it created or has on its stack
// that no other live menu still holds (menu/menu_loader.h, `DeleteMenuRoot`), so two menus built
// from one cached file share its elements safely. Entries that are no loaded roots (elements
// that put themselves on the stack, such as an editing text field) belong to their containers
// and are not deleted. Every entry that is not a dialog, a loaded panel root among them, is
// reported ("ERROR: Non-dialog item found on createlist"): an owner ends editing (`DeactivateAll`)
// before it deletes its menu. The pointer time that double clicks measure is the menu clock
// (`SetMenuClock`; seconds since the process started by default). Main thread only.
//
// Drawing: `Render` draws the stack into a temporary target of the menu's virtual size (800 x
// 600 unless "VirtualRTx" and "VirtualRTy" say otherwise), cleared to transparent black, with
// the cursors on top, then stretches that target over the whole screen with the copy effect
// "qzSprite_AlphaCopy.QZS" (blended by the target's alpha, sampled without filtering: a screen
// twice the virtual size shows each menu pixel as 2 x 2). Menu coordinates are therefore always
// virtual pixels. The sprite effects build the target's alpha as coverage (a + beneath x
// (1 - a), added light leaves it), so the copy, which adds the target's colour and lets through
// what its alpha leaves, gives the picture of the same sprites drawn straight onto the screen.
// When the current target already is the menu's virtual size (an 800 x 600 screen), the menu is
// therefore drawn straight onto it: the same picture (to one 8-bit step where half-covering
// pictures overlap, each blend rounding once where the copy rounds twice) without the target
// switch and the copy back, which cost most of the menu's time. A menu drawn straight shares the
// screen's depth-stencil; menu elements draw with the depth and stencil tests off (the mirror
// draws into its own buffers). The cursor images and the copy effect are owned by the menu.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/property_list.h"
#include "foundation/shared_string.h"
#include "menu/menu_item.h"

#include <cstdint>
#include <functional>
#include <vector>

class qzShaderInstance;
class qzSpriteRenderer;
class qzTexture;
class qzVideo;

class qzMenu {
public:
    qzMenu(const qzSharedString& name, bool caching, const qzPropertyList& parameters,
           bool showCursors);
    ~qzMenu();
    qzMenu(const qzMenu&) = delete;
    qzMenu& operator=(const qzMenu&) = delete;

    void Show();
    void Hide();
    void DeactivateAll();
    void Reset();
    void HandleInput();
    void Update(float frameTime, int32_t overlapped);
    void Render(float x, float y);
    void RenderOverlay(qzGameMenuItem* marked);

    qzTexture* cursors[4] = {};
    qzTexture* disabledCursors[4] = {};
    int32_t frameNumber = 0;
    qzShaderInstance* copyShader = nullptr;
    float copySize[4] = {};  // the copy effect's "CopySize": the target's size in texels
    int32_t copySizeId = 0;  // its variable, declared once with the effect
    uint8_t active = 1;
    std::vector<qzEntity*> createdElements;
    int32_t virtualWidth = 800;
    int32_t virtualHeight = 600;
    qzSharedString name;
    qzGameMenuItem* root = nullptr;
    qzDialogStack dialogStack;
    uint8_t visible = 0;
    uint8_t showCursors = 0;
    float opacity = 1.0f;

    // Whether the element is among this menu's created elements or on its stack.
    bool Holds(const qzEntity* element) const;

private:
    // Whether the copy would put each virtual pixel on one pixel of the current target.
    bool DrawsStraight(const qzVideo& video) const;
    // The dialogs, then the cursors, at the virtual size on the current target.
    void DrawStack(qzSpriteRenderer* renderer, float x, float y);
};

// The main menu (CREATEMENU); null while there is none.
extern qzMenu* g_RootMenu;
// Elements that linked menus loaded ahead of time; the next live menu takes them over.
std::vector<qzEntity*>& MenuPreloadList();
// Every live menu, in construction order.
const std::vector<qzMenu*>& LiveMenus();

// The running time pointer input is stamped with, in seconds.
float MenuClock();
// Replaces the clock (tests step it by hand); an empty function restores the default.
void SetMenuClock(std::function<float()> clock);

void PushMenuByName(const qzSharedString& name, qzDialogStack* stack);
void PushMenuLink(const qzPropertyList& link, qzDialogStack* stack);
void PopMenuLink(qzDialogStack* stack);
// Removes every stacked root whose menu path ends with the name, letter case ignored.
void RemoveDialogsByName(qzDialogStack* stack, const qzSharedString& name);

class qzPushLinkFunc : public qzEntity {
    QZ_CLASS(qzPushLinkFunc, qzEntity, QZ_ON(qzMessages::qzMenuItemInit, OnItemInit),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked),
             QZ_ON(qzMessages::qzMenuActivate, OnActivate),
             QZ_ON(qzMessages::qzMenuDeactivate, OnDeactivate))
public:
    virtual void OnItemInit(qzMenuItemMsg* payload);
    virtual void OnDeactivate(qzMenuMessage* payload);
    virtual void OnActivate(qzMenuMessage* payload);
    virtual void OnClicked(qzMenuMessage* payload);
};
