// The loading screen: `qzLoadScreen`, the main-loop process that is current while a level loads.
//
// The game root makes one for a full load when a video device exists (or TESTBUILD is set) and
// SHOWLOADING is on, and pushes it on the engine (race/session/game_root.h). It fades in for about
// a second, shows the loading menu the mission's start trigger names, and then does the loading
// in small steps, one a frame, so the menu keeps animating and the window stays alive:
//
//     progress 0.01 .. 0.10   first phase: the level's data source, its effects
//     progress 0.10 .. 0.90   the level runtime's own load steps (x 0.8 + 0.1)
//     progress 0.91 .. 1.00   last phase: the mission scripts read and started, a warm-up frame
//
// then fades out in half a second and makes the level current. It is also the menu function
// "qzLoadScreen": an element of the loading menu asks it for the progress (`qzMenuValue`; with
// "Total" in the element's parameters, the whole game's progress, which the server reports):
//
//     <qzSlider><Range Min="0" Max="1"/><Ref Func="qzLoadScreen"/>...</qzSlider>
//
// A text element asks it for the race's lap count: the game's lap override when one is set (a
// shorter test race, a replay's), else the element's "Laps", the mission's own count, which
// the level does not know until its scripts are read at the end of the load. One lap reads the
// element's "OneLap" text when it has one:
//
//     <Text Key="%d laps" Func="qzLoadScreen" Laps="3" OneLap="One lap"/>
//
// A network client reports its progress to the server every quarter second and waits at 1 until
// the server says every player has loaded; a server runs the last steps in one frame.
//
// Decisions:
// - The level's global effect ("Misc\<world>.xml" with the world path's extension cut off, else
//   "Misc\GlobalFX.xml") is made through the installed effect maker (scene/effect_maker.h) and
//   added to the level's manager; no description asks to preload every effect yet, and one that
//   did would be told that this is not available.
// - The vehicle type lists are loaded in the last phase (cars); the aircraft, ship and chopper
//   lists come with those vehicles.
// - The loading menu is built with the data of its pack mounted; a missing menu file leaves an
//   empty menu, and the progress still shows through the screen's own bar under it.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/mlp.h"
#include "foundation/shared_string.h"
#include "menu/menu_messages.h"
#include "menu/value_messages.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzFileSystem;
class qzGameRoot;
class qzMenu;

class qzLoadScreen : public qzMLP, public qzEntity {
    QZ_CLASS(qzLoadScreen, qzEntity, QZ_ON(qzMessages::qzMenuValue, OnMenuValue),
             QZ_ON(qzMessages::qzMenuText, OnMenuText))
public:
    qzLoadScreen(const qzSharedString& menuPattern, qzGameRoot* root, bool quick);
    ~qzLoadScreen() override;

    void Update(float frameTime) override;
    void Render() override;
    void Finish() override;

    void OnMenuValue(qzMenuValueMsg* payload);
    // An element with a "Laps" attribute shows the race's lap count (below).
    void OnMenuText(qzMenuTextMsg* payload);

    float Progress() const { return progress_; }
    float FadeOut() const { return fadeOut_; }
    const qzSharedString& MenuName() const { return menuName_; }
    // Whether the level has been made current.
    bool Done() const { return done_; }

private:
    void RunFirstSteps(int32_t step);
    void RunLastSteps(int32_t step);
    // First-phase step 1: the level's global effect.
    void StartLevelEffect();

    uint8_t quick_;
    std::unique_ptr<qzMenu> menu_;
    qzSharedString menuName_;
    float fadeOut_ = 0.0f;
    float progress_ = 0.0f;
    int32_t firstStep_ = 0;
    int32_t lastStep_ = 0;
    qzGameRoot* root_;
    float reportTimer_ = 0.0f;
    std::vector<int32_t> rootIds_;
    std::unique_ptr<qzFileSystem> levelData_;
    bool done_ = false;
};
