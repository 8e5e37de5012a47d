// The video settings screen's three option functions and the routines that turn a video-mode
// text into a device mode.
//
// The mode is held as text in "VideoMode": width "x" height "@" bit depth ("1024x768@32"). Every
// change goes through `ApplyVideoModeText`, which resets the video device to the new size (the
// depth is written and listed, never passed on) and restarts the frame timer, so the time spent
// switching does not count as a frame:
//
//     ApplyVideoModeText(u"1280x1024@32");     // the device only
//     SetWindowedVideoSize(1000, 700);         // the device, then "VideoMode" = "1000x700@32"
//
// `qzVideoMode` lists the device's display modes (once per list element, from the binding's
// "Template" menu, ascending, each mode once, none below 640 x 480 nor of a shape that mixes a
// small and a large side), remembers the row chosen and applies it only when an element bound to
// it is clicked; its rows are enabled only while the window is full screen. Its watcher on
// "VideoMode" applies a mode set from anywhere (console, configuration file). `qzVideoPreset`
// runs "Misc\VideoPreset<row>.cfg" before it writes the list's variable ("VideoPreset"), so the
// file's lines set the quality variables and their watchers apply them; the "-1" row (settings
// made by hand) cannot be chosen. `qzVideoDevice` shows the list of its menu file and lets
// nothing be chosen. Preset choices mark the options changed; mode and device choices do not.
//
// Decisions:
// - A mode text whose width or height is not above 0 (empty, or malformed) is refused with a
//   console line and never reaches the device: a size of 0 cannot be shown. "VideoMode" created
//   empty when LOADOPTIONS attaches the watcher so keeps the mode the start-up applied.
// - While "VideoMode" is empty the mode list shows the device's size in use (as "...@32").
// - A click with no mode chosen yet applies and stores nothing, so "VideoMode" never loses
//   its text to an empty pending mode.
// - A preset row whose file is missing is reported and not chosen: "VideoPreset" would claim a
//   set of settings that was never applied.
// - Rows of the template that a duplicate mode text does not use are deleted at once.
// Main thread only.
#pragma once

#include "frontend/options/config_func.h"

#include <cstdint>

// The three numbers of a video-mode text.
struct qzVideoModeNumbers {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
};

// Width is the number at the start, height the number after the first "x", depth the number
// after the first "@"; each as far as its digits go, 0 when there are none.
qzVideoModeNumbers ParseVideoMode(const qzSharedString& text);
void ApplyVideoModeText(const qzSharedString& text);
// "VideoMode", or "800x600@32" when it is undefined or empty; the variable is not set.
void ApplyConfiguredVideoMode();
// Applies "<width>x<height>@32", then stores it in "VideoMode".
void SetWindowedVideoSize(int32_t width, int32_t height);

class qzVideoDevice : public qzConfigFunc {
    QZ_CLASS(qzVideoDevice, qzConfigFunc, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnUpdateItems))
public:
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg*) override {}
    virtual void OnEnabled(qzMenuEnabledMsg* payload) { payload->enabled = 0; }
    virtual void OnUpdateItems(qzMenuItemUpdateItemsMsg*) {}
};

class qzVideoPreset : public qzConfigFunc {
    QZ_CLASS(qzVideoPreset, qzConfigFunc, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled))
public:
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) override;
    virtual void OnEnabled(qzMenuEnabledMsg* payload);
};

class qzVideoMode : public qzConfigFunc {
    QZ_CLASS(qzVideoMode, qzConfigFunc, QZ_ON(qzMessages::qzMenuItemUpdateItems, OnUpdateItems),
             QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    qzVideoMode();
    void OnInitSelection(qzMenuItemInitSelectionMsg* payload) override;
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) override;
    virtual void OnUpdateItems(qzMenuItemUpdateItemsMsg* payload);
    virtual void OnEnabled(qzMenuEnabledMsg* payload);
    virtual void OnClicked(qzMenuMessage* payload);

    qzConfigWatcher watcher;
    qzSharedString pendingMode;
};
