// The option classes: one `qzConfigFunc` per kind of setting, each with the test of which
// values this machine allows and, where a new value must take effect at once, a watcher on its
// variable.
//
// The item test answers `qzMenuEnabled` for one row of an option list, whose name is the value
// ("0", "1", ...): a row whose name the class does not list stays enabled. The base class then
// draws a disabled row at half brightness. Capabilities come from the video device: its pixel
// shader level (major x 10 + minor), whether it has 16-bit float render targets (with pixel
// shader 2.0 or later) and its widest texture. The watchers (`watcher`, attached by LOADOPTIONS
// with `qzPropertyList::AddListener`) apply a value set from anywhere (the menus, the console,
// a configuration file): the device's resource level, brightness (value x 0.2), contrast (value
// x 0.2) and gamma; the effect-sound and menu-sound volumes; the music volume; the music
// preference; the language; and the lighting guard, which turns a non-zero "LightingQuality" back
// to "0" on a device without float render targets so that no later watcher sees it.
//
//     static qzBrightness brightness;
//     g_Variables.AddListener(u"Brightness", &brightness.watcher, qzSharedString());
//     RegisterMenuFunction(&brightness);
//
// `qzLanguageFunc` lists the language files ("Misc\*.QZL") as rows built from the binding's
// "Template" menu, each placed "OffsetX" x n across and "OffsetY" (24) x n down from the
// template's position, and shows per-language pictures ("<language>_<Name>") from a cache that a
// click empties.
//
// Decisions:
// - Without a video device (a headless run) nothing can be measured: the capability tests allow
//   every value and the lighting guard accepts every value, so a saved choice survives a
//   headless run. Values that need no device ("LightingQuality" for shadows and car lights) are
//   still tested.
// - A click takes the pictures out of the language picture cache (the next ask loads them
//   again, in the new language) but keeps the handles alive until `ReleaseLanguageImages` at
//   shut-down: an image element may still point at the picture it was given last, and deleting
//   it under the element would leave it drawing freed memory.
// - A language row whose template has no child shows its name itself when it is a text element.
// Main thread only.
#pragma once

#include "frontend/options/config_func.h"

// Allows every value: rows of these lists are never dimmed.
class qzAlwaysEnabledConfigFunc : public qzConfigFunc {
    QZ_CLASS(qzAlwaysEnabledConfigFunc, qzConfigFunc, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled))
public:
    virtual void OnEnabled(qzMenuEnabledMsg*) {}
};

class qzShadowQuality : public qzConfigFunc {
    QZ_CLASS(qzShadowQuality, qzConfigFunc, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled))
public:
    virtual void OnEnabled(qzMenuEnabledMsg* payload);
};

class qzTextureQuality : public qzConfigFunc {
    QZ_CLASS(qzTextureQuality, qzConfigFunc)
public:
    qzTextureQuality();
    qzConfigWatcher watcher;
};

class qzReflectionQuality : public qzConfigFunc {
    QZ_CLASS(qzReflectionQuality, qzConfigFunc, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled))
public:
    virtual void OnEnabled(qzMenuEnabledMsg* payload);
};

class qzMotionBlur : public qzConfigFunc {
    QZ_CLASS(qzMotionBlur, qzConfigFunc, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled))
public:
    virtual void OnEnabled(qzMenuEnabledMsg* payload);
};

class qzLightingQuality : public qzConfigFunc {
    QZ_CLASS(qzLightingQuality, qzConfigFunc, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled))
public:
    qzLightingQuality();
    virtual void OnEnabled(qzMenuEnabledMsg* payload);
    qzConfigWatcher watcher;
};

class qzCarLighting : public qzConfigFunc {
    QZ_CLASS(qzCarLighting, qzConfigFunc, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled))
public:
    virtual void OnEnabled(qzMenuEnabledMsg* payload);
};

class qzFSAA : public qzAlwaysEnabledConfigFunc {
    QZ_CLASS(qzFSAA, qzAlwaysEnabledConfigFunc)
};
class qzRefFSAA : public qzAlwaysEnabledConfigFunc {
    QZ_CLASS(qzRefFSAA, qzAlwaysEnabledConfigFunc)
};
class qzSpecialFX : public qzAlwaysEnabledConfigFunc {
    QZ_CLASS(qzSpecialFX, qzAlwaysEnabledConfigFunc)
};
class qzCarDecals : public qzAlwaysEnabledConfigFunc {
    QZ_CLASS(qzCarDecals, qzAlwaysEnabledConfigFunc)
};

class qzPostFX : public qzConfigFunc {
    QZ_CLASS(qzPostFX, qzConfigFunc, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled))
public:
    virtual void OnEnabled(qzMenuEnabledMsg* payload);
};

class qzPixelDoubling : public qzConfigFunc {
    QZ_CLASS(qzPixelDoubling, qzConfigFunc)
};

class qzBrightness : public qzConfigFunc {
    QZ_CLASS(qzBrightness, qzConfigFunc)
public:
    qzBrightness();
    qzConfigWatcher watcher;
};

class qzContrast : public qzConfigFunc {
    QZ_CLASS(qzContrast, qzConfigFunc)
public:
    qzContrast();
    qzConfigWatcher watcher;
};

class qzGamma : public qzConfigFunc {
    QZ_CLASS(qzGamma, qzConfigFunc)
public:
    qzGamma();
    qzConfigWatcher watcher;
};

class qzSavePhoto : public qzConfigFunc {
    QZ_CLASS(qzSavePhoto, qzConfigFunc)
};

class qzFXVolume : public qzConfigFunc {
    QZ_CLASS(qzFXVolume, qzConfigFunc)
public:
    qzFXVolume();
    qzConfigWatcher watcher;
};

class qzMusicVolume : public qzConfigFunc {
    QZ_CLASS(qzMusicVolume, qzConfigFunc)
public:
    qzMusicVolume();
    qzConfigWatcher watcher;
};

class qzMusicPreference : public qzConfigFunc {
    QZ_CLASS(qzMusicPreference, qzConfigFunc)
public:
    qzMusicPreference();
    qzConfigWatcher watcher;
};

class qzLanguageFunc : public qzConfigFunc {
    QZ_CLASS(qzLanguageFunc, qzConfigFunc, QZ_ON(qzMessages::qzMenuClicked, OnClicked),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnUpdateItems),
             QZ_ON(qzMessages::qzMenuImage, OnImage))
public:
    qzLanguageFunc();
    virtual void OnClicked(qzMenuMessage* payload);
    virtual void OnUpdateItems(qzMenuItemUpdateItemsMsg* payload);
    virtual void OnImage(qzMenuImageMsg* payload);
    qzConfigWatcher watcher;
};

// Deletes every picture the language functions loaded (shut-down, before the video device).
void ReleaseLanguageImages();
// The number of pictures the language picture cache holds now.
size_t LanguageImageCount();
