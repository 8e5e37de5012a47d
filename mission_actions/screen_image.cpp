/*
 * Runs a timed overlay from a single clock. Pre-caching loads the menu or texture and the shader,
 * a trigger sets the clock to 0, updates advance it and fire the targets at the end of the hold,
 * and rendering turns it into an opacity. Whether the image is running follows from the clock
 * alone, so loading and reset work by moving it. The menu is owned here but lent to the HUD, and
 * `onHUD_` records that loan.
 */
#include "mission_actions/screen_image.h"

#include "app/engine.h"
#include "foundation/property_list.h"
#include "menu/hud_display.h"
#include "menu/live_menu.h"
#include "video/shader_instance.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"
#include "video/video.h"

qzScreenImage::~qzScreenImage() {
    delete texture;
    delete shader;
    // The menu leaves the HUD before it is deleted, so the HUD's list keeps no pointer to freed
    // memory.
    RemoveMenu();
    delete menu;
}

void qzScreenImage::Save(qzSerializeSave* writer) {
    writer->WriteFloat(fadeIn);
    writer->WriteFloat(wait);
    writer->WriteFloat(fadeOut);
    for (float channel : colour) {
        writer->WriteFloat(channel);
    }
    writer->WriteString(image);
    writer->WriteString(shaderName);
    writer->WriteFloat(unreadFloats[0]);
    writer->WriteFloat(unreadFloats[1]);
    writer->WriteInt32(unreadInts[0]);
    writer->WriteInt32(unreadInts[1]);
    writer->WriteByte(linkFXVolume);
    qzTrigger::Save(writer);
}

void qzScreenImage::Load(qzSerializeLoad* reader) {
    fadeIn = reader->ReadFloat();
    wait = reader->ReadFloat();
    fadeOut = reader->ReadFloat();
    for (float& channel : colour) {
        channel = reader->ReadFloat();
    }
    image = reader->ReadString();
    shaderName = reader->ReadString();
    const int32_t version = reader->GetDataVersion();
    // A version 1 record goes straight from the shader name to the trigger's part, so reading
    // these four numbers would misplace the rest.
    if (version != kOldestDataVersion) {
        unreadFloats[0] = reader->ReadFloat();
        unreadFloats[1] = reader->ReadFloat();
        unreadInts[0] = reader->ReadInt32();
        unreadInts[1] = reader->ReadInt32();
    }
    // The limit itself is excluded: version 13 has no such byte, version 14 has.
    if (version > kLinkFXVolumeDataVersion) {
        linkFXVolume = reader->ReadByte();
    }
    clock = Total();
    qzTrigger::Load(reader);
}

bool qzScreenImage::IsMenuFile() const {
    return image.EndsWithNoCase(u".qzMenu");
}

void qzScreenImage::OnPreCache(uint8_t*) {
    qzVideo* video = EngineVideo();
    if (IsMenuFile()) {
        // Pre-caching may run again, so the earlier menu is taken off the HUD and deleted before
        // its pointer is overwritten.
        RemoveMenu();
        delete menu;
        menu = new qzMenu(image, false, qzPropertyList(), false);
    } else if (!image.IsEmpty() && video != nullptr) {
        delete texture;
        texture = video->LoadTexture(image);
    }
    if (video != nullptr) {
        delete shader;
        shader = video->LoadShader(shaderName, qzPropertyList());
        if (shader != nullptr) {
            shader->SetParent(g_Engine.spriteRenderer);
        }
    }
}

void qzScreenImage::HideMenu() {
    if (menu != nullptr) {
        menu->Hide();
    }
}

void qzScreenImage::RemoveMenu() {
    if (menu != nullptr && onHUD_ && g_HUD != nullptr) {
        g_HUD->RemoveMenu(menu);
    }
    onHUD_ = false;
}

void qzScreenImage::OnTrigger(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    ReplicateToClients(GetEntityId(), *sender);
    clock = 0.0f;
    if (menu != nullptr) {
        // Starts unseen, so a menu left opaque by an earlier run does not flash before the next
        // render sets its opacity.
        menu->opacity = 0.0f;
        if (g_HUD != nullptr) {
            g_HUD->AddMenu(menu);
            onHUD_ = true;
        }
    }
}

void qzScreenImage::OnUpdate(float* frameTime) {
    if (!Running() || frameTime == nullptr) {
        return;
    }
    const float holdEnd = fadeIn + wait;
    // Testing the clock before and after the step catches the crossing once. With a hold end of
    // 0.3 and steps of 0.2, the clock goes 0.2, then 0.4 and fires; later steps take the other
    // branch.
    if (clock < holdEnd) {
        clock += *frameTime;
        if (clock >= holdEnd) {
            HideMenu();
            FireTargets(0);
        }
    } else {
        clock += *frameTime;
    }
}

void qzScreenImage::OnReset(uint8_t*) {
    if (!Running()) {
        return;
    }
    // Stops just short of the hold's end so that the crossing test in `OnUpdate` still sees it
    // passed: 0.5 + 2 gives 2.499.
    clock = fadeIn + wait - 0.001f;
    HideMenu();
}

// With times 0.5, 2 and 0.5, a clock of 0.25 gives 0.5, 1 gives 1, 2.75 gives 1 - 0.25 / 0.5 =
// 0.5, and 3 gives -1.
float qzScreenImage::Opacity() const {
    const float t = clock;
    if (t < fadeIn) {
        return t / fadeIn;
    }
    if (t - fadeIn < wait) {
        return 1.0f;
    }
    if (t - fadeIn - wait < fadeOut) {
        return 1.0f - (t - fadeIn - wait) / fadeOut;
    }
    return -1.0f;
}

void qzScreenImage::OnRender(::qzRender* request) {
    if (request == nullptr || request->pass != kRenderPass || request->techniqueOverride != 0) {
        return;
    }
    const float opacity = Opacity();
    if (opacity < 0.0f) {
        // The flag limits this clean-up to the first render after the end; `RemoveMenu` clears it.
        if (onHUD_) {
            HideMenu();
            RemoveMenu();
        }
        return;
    }
    // The fade scales the alpha channel only: an alpha of 0.8 at opacity 0.5 is drawn as 0.4.
    const qzColour drawn{colour[0], colour[1], colour[2], colour[3] * opacity};
    qzSpriteRenderer* sprites = g_Engine.spriteRenderer;
    qzVideo* video = EngineVideo();
    if (sprites == nullptr || video == nullptr) {
        // The menu is drawn by the HUD, so its opacity must follow the clock even when nothing can
        // be drawn here.
        if (menu != nullptr) {
            menu->opacity = opacity;
        }
        return;
    }
    const qzFloatRect screen{0.0f, 0.0f, static_cast<float>(video->screenWidth),
                             static_cast<float>(video->screenHeight)};
    sprites->SetViewport(0, screen, 0.0f, 1.0f);
    if (texture == nullptr) {
        if (menu != nullptr) {
            menu->opacity = opacity;
        } else {
            sprites->FillRect(screen, drawn, shader);
        }
        return;
    }
    const qzTextureSize used = texture->GetUsedSize();
    sprites->DrawSprite(texture, {0.0f, 0.0f, used.width, used.height}, screen, drawn, shader);
}
