// The HUD: the one object of a running level that shows menus over the rendered scene.
//
// The level runtime makes it once the client world has set up its scene objects and adds it to
// the level's entity manager, which puts it into the frame groups of the four messages it
// answers; it names itself in `g_HUD` (menu/hud_display.h) from construction to destruction.
// The race rules (their racing HUD, finish, won and lost menus), the mission objects that show
// screen menus and anything else hand it live menus and take them away again:
//
//     if (g_HUD != nullptr) g_HUD->AddMenu(menu);    // listed once, activated and shown
//     g_HUD->RemoveMenu(menu);                       // neither hidden nor deleted
//
// Each frame: `qzUserInput` gives every listed menu its input, `qzFinalUpdate` updates them,
// and the HUD pass of `qzRender` (pass 30) draws them in list order, so a menu added later is
// drawn over those added before it. `HUDEnabled` 0 hides the HUD: no input, update or drawing;
// a missing variable counts as 1, and in debug mode (DEBUG) Scroll Lock toggles it. A game reset
// empties the list (its menus stay with their owners, who add them again) and drops the
// pause request. The HUD owns no menu.
//
// Commands (registered at start-up, `RegisterHUDCommands`):
// - PRINTHUDSTACK prints "HUD %d = %ls" for each listed menu, then the name of every dialog of
//   that menu's stack, bottom first ("Unknown element %ls" with the type name for any other entry);
// - HUDREFRESH empties the menu caches and lists, in place of every listed menu, a fresh one read
//   from its file, so an edited HUD file shows at once; the replaced menu stays with its owner;
// - CREATEHUD is kept for old configurations: the level makes its HUD itself, so with a HUD
//   running it says that it is no longer supported, and without one it does nothing.
//
// Decisions:
// - The Scroll Lock toggle reads the key's press of this frame from the input system.
// - The fresh menus of HUDREFRESH belong to the HUD, which stands them in for the menus they
//   replace: adding or removing the replaced menu adds or removes its fresh one, and the HUD
//   deletes a fresh menu once it leaves the list (a removal, a reset, the HUD's end). Owners
//   thus keep deleting only what they made, and nothing leaks.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "menu/hud_display.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzEngine;

class qzHUD : public qzEntity, public qzHUDDisplay {
    QZ_CLASS(qzHUD, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzUserInput, OnUserInput),
             QZ_ON(qzMessages::qzFinalUpdate, OnFinalUpdate), QZ_ON(qzMessages::qzRender, OnRender))
public:
    // The HUD pass of the level's render passes.
    static constexpr int32_t kHUDPass = kMenuRenderPass;
    // Scroll Lock, the debug toggle.
    static constexpr int32_t kToggleKey = 70;

    qzHUD();
    ~qzHUD() override;

    // The current HUD, or null.
    static qzHUD* Current();

    int32_t AddMenu(qzMenu* menu) override;
    void RemoveMenu(qzMenu* menu) override;
    int32_t MenuCount() const override { return static_cast<int32_t>(menus_.size()); }
    bool Shows(const qzMenu* menu) const;
    const std::vector<qzMenu*>& Menus() const { return menus_; }

    void OnGameReset(int32_t* unused);
    void OnUserInput(float* frameTime);
    void OnFinalUpdate(float* frameTime);
    void OnRender(qzRender* message);

    // "HUD %d = %ls" and the dialogs of each listed menu, on the console.
    void PrintStack() const;
    // Reads every listed menu again from its file (the caches emptied first).
    void Refresh();
    // The menu listed for `menu`: its HUDREFRESH copy when it has one, else itself.
    qzMenu* Listed(qzMenu* menu) const;

private:
    struct Replacement {
        const qzMenu* original = nullptr;
        std::unique_ptr<qzMenu> fresh;
    };
    std::vector<qzMenu*> menus_;
    std::vector<Replacement> replacements_;
};

// Whether `HUDEnabled` lets the HUD work: a missing variable counts as on.
bool HUDEnabled();

// CREATEHUD, HUDREFRESH and PRINTHUDSTACK.
void RegisterHUDCommands(qzEngine& engine);
