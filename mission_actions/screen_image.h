// `qzScreenImage`: a full-screen picture, menu (".qzMenu" file) or plain colour over the game,
// for title cards, fades to and from black and overlay menus. Triggered, it fades in, holds and
// fades out, and fires its targets when the hold ends, that is as the fade-out begins:
//
//     auto* fade = new qzScreenImage;             // no image: the colour fills the screen
//     fade->colour[0] = fade->colour[1] = fade->colour[2] = 0.0f;
//     fade->fadeIn = 0.0f; fade->wait = 0.3f; fade->fadeOut = 1.2f;
//     start->Targets().push_back(fade->GetEntityId());
//
// It draws in render pass 28, before the HUD's pass: a picture stretched over the whole screen,
// or the colour, with the shader effect named in its record ("qzSprite_Alpha.QZS" by default),
// the colour's alpha times the opacity of the fade. A menu is shown through the HUD's menu list
// and faded by its opacity; it is hidden when the hold ends and taken off the HUD at the end.
// The clock counts from the trigger; a new trigger starts again from 0, and a reset jumps to
// the end of the hold, so the fade-out starts (and the targets fire) on the next update.
//
// Record (own fields before the trigger's part): fade-in, wait, fade-out (floats), colour (four
// floats), image and shader name (strings); then, unless the data version is 1, two floats and
// two int32 that nothing reads; then, above data version 13, the "Link FX Volume" byte (stored
// only). After a load the clock stands at the total, so an untriggered image counts as finished.
//
// Decisions:
// - An image that names no loadable texture leaves the colour filling the screen.
// - A fade-in or fade-out of 0 skips its ramp without dividing by it.
// Main thread only.
#pragma once

#include "foundation/shared_string.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"

#include <cstdint>

class qzMenu;
class qzShaderInstance;
class qzTexture;

class qzScreenImage : public qzTrigger {
    QZ_CLASS(qzScreenImage, qzTrigger, QZ_ON(qzMessages::qzTriggerPreCache, OnPreCache),
             QZ_ON(qzMessages::qzTriggerReset, OnReset),
             QZ_ON(qzMessages::qzTriggerMessage, OnTrigger), QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzRender, OnRender), QZ_ON(qzMessages::qzSerializeLoad, Load),
             QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    static constexpr int32_t kRenderPass = 28;
    // The two late fields of the record: the unread numbers (all but data version 1) and the
    // "Link FX Volume" byte (above this version).
    static constexpr int32_t kOldestDataVersion = 1;
    static constexpr int32_t kLinkFXVolumeDataVersion = 13;

    qzScreenImage() = default;
    ~qzScreenImage() override;
    qzScreenImage(const qzScreenImage&) = delete;
    qzScreenImage& operator=(const qzScreenImage&) = delete;

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    virtual void OnPreCache(uint8_t* payload);
    virtual void OnReset(uint8_t* payload);
    virtual void OnTrigger(int32_t* sender);
    virtual void OnUpdate(float* frameTime);
    virtual void OnRender(::qzRender* request);

    float Total() const { return fadeIn + wait + fadeOut; }
    bool Running() const { return clock < Total(); }
    // The opacity at the clock's time; negative once the image has finished.
    float Opacity() const;
    // Whether the image is a menu file (".qzMenu", letter case ignored).
    bool IsMenuFile() const;

    float clock = 10001.0f;              // seconds since the last trigger
    qzTexture* texture = nullptr;        // owned
    qzShaderInstance* shader = nullptr;  // owned
    qzMenu* menu = nullptr;              // owned
    float fadeIn = 0.5f;
    float wait = 10000.0f;
    float fadeOut = 0.5f;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    qzSharedString image;
    qzSharedString shaderName{u"qzSprite_Alpha.QZS"};
    float unreadFloats[2] = {0.0f, 0.0f};
    int32_t unreadInts[2] = {18, 18};
    uint8_t linkFXVolume = 1;

private:
    void HideMenu();
    void RemoveMenu();

    bool onHUD_ = false;  // the menu was handed to the HUD and not taken back yet
};
