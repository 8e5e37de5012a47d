/*
 * Disables option rows the machine cannot run and passes changed settings on to the video device,
 * the volume scales, the music players and the engine's language. Control comes in two ways: a
 * menu message whose payload the handlers alter or fill in, and a variable's new text given to a
 * watcher, whose return value decides whether the watchers after it still hear that text. The
 * language handlers share one picture cache, which a click retires and ReleaseLanguageImages
 * frees.
 */
#include "frontend/options/option_functions.h"

#include "app/engine.h"
#include "foundation/file_system.h"
#include "foundation/time_scale.h"
#include "menu/button.h"
#include "menu/menu_function.h"
#include "menu/menu_loader.h"
#include "menu/menu_messages.h"
#include "mission_actions/play_music.h"
#include "video/texture.h"
#include "video/video.h"

#include <climits>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Capabilities; without a device every test passes.
int32_t PixelShaderLevel() {
    const qzVideo* video = EngineVideo();
    return video ? video->pixelShaderVersion : INT_MAX;
}

bool HasFloatTargets() {
    const qzVideo* video = EngineVideo();
    return !video || ((video->caps & kCapsFloat16Targets) != 0 && video->pixelShaderVersion >= 20);
}

int32_t MaxTextureWidth() {
    const qzVideo* video = EngineVideo();
    return video ? video->maxTextureWidth : INT_MAX;
}

// "LightingQuality" exists and its integer is not 0.
bool LightingOn() {
    qzVariable& lighting = g_Variables.Get(u"LightingQuality");
    return lighting.IsDefined() && lighting.GetInt(0) != 0;
}

// The row's name is one of the values: the test decides; any other row stays as it came.
void Test(qzMenuEnabledMsg* payload, std::initializer_list<const char16_t*> values, bool allowed) {
    if (!payload->item) {
        return;
    }
    for (const char16_t* value : values) {
        if (payload->item->internalName.EqualsNoCase(value)) {
            // A passing test leaves the flag alone instead of setting it, so calls for different
            // values can follow one another without undoing each other's result.
            if (!allowed) {
                payload->enabled = 0;
            }
            return;
        }
    }
}

template <typename Apply>
qzConfigWatcher DeviceWatcher(Apply apply) {
    return qzConfigWatcher([apply](const qzSharedString& text) {
        // The device is fetched when a value arrives, not when the watcher is built, so a watcher
        // may be made before the device exists. Without one the value is not applied but still
        // accepted.
        if (qzVideo* video = EngineVideo()) {
            apply(*video, text);
        }
        return true;
    });
}

// The language picture cache: names compared without regard to case; handles owned.
struct LanguageImages {
    std::vector<std::pair<qzSharedString, std::unique_ptr<qzTexture>>> cached;
    // Taken out of the cache by a click, kept for elements that may still draw them.
    std::vector<std::unique_ptr<qzTexture>> retired;
};

LanguageImages& Images() {
    static LanguageImages images;
    return images;
}

// The engine's language: the loaded file's name without its folder and extension.
qzSharedString CurrentLanguage() {
    const qzSharedString& file = g_Engine.Language().FileName();
    // For "Misc\English.QZL" the last backslash is at index 4, the tail is "English.QZL", and
    // dropping its last four characters leaves "English".
    const int32_t slash = file.FindLastChar(u'\\', 1, file.Length() - 1);
    qzSharedString name = file.Tail(slash + 1);
    if (name.EndsWithNoCase(u".QZL")) {
        name = name.Mid(0, name.Length() - 4);
    }
    return name;
}

}  // namespace

void qzShadowQuality::OnEnabled(qzMenuEnabledMsg* payload) {
    // With "LightingQuality" at "1" and textures up to 2048 wide, row "1" stays enabled and row
    // "2" is disabled; with lighting at "0" both are disabled.
    Test(payload, {u"1"}, LightingOn());
    Test(payload, {u"2"},
         g_Variables.Get(u"LightingQuality").GetInt(0) != 0 && MaxTextureWidth() >= 4096);
}

qzTextureQuality::qzTextureQuality()
    : watcher(DeviceWatcher([](qzVideo& video, const qzSharedString& text) {
          video.SetResourceLevel(text.ToInt());
      })) {}

void qzReflectionQuality::OnEnabled(qzMenuEnabledMsg* payload) {
    Test(payload, {u"1", u"2", u"3"}, PixelShaderLevel() >= 11);
}

void qzMotionBlur::OnEnabled(qzMenuEnabledMsg* payload) {
    Test(payload, {u"1"}, PixelShaderLevel() >= 14);
}

qzLightingQuality::qzLightingQuality()
    : watcher([](const qzSharedString& text) {
          // Zero is accepted on any device, which also ends the nested set below: it comes back
          // here with "0" and returns true.
          if (HasFloatTargets() || text.ToInt() == 0) {
              return true;
          }
          // The nested set tells the watchers after this one "0" instead.
          g_Variables.Set(u"LightingQuality", u"0");
          // Going on would hand the refused text to the later watchers after they had already
          // heard "0".
          return false;
      }) {}

void qzLightingQuality::OnEnabled(qzMenuEnabledMsg* payload) {
    Test(payload, {u"1"}, HasFloatTargets());
}

void qzCarLighting::OnEnabled(qzMenuEnabledMsg* payload) {
    // Unlike Test, this covers any row not named "0", so a value added to the list later is
    // disabled with lighting off as well.
    if (payload->item && payload->item->internalName.DiffersNoCase(u"0") && !LightingOn()) {
        payload->enabled = 0;
    }
}

void qzPostFX::OnEnabled(qzMenuEnabledMsg* payload) {
    if (PixelShaderLevel() < 14) {
        payload->enabled = 0;
    }
}

qzBrightness::qzBrightness()
    : watcher(DeviceWatcher([](qzVideo& video, const qzSharedString& text) {
          video.SetBrightness(text.ToFloat() * 0.2f);
      })) {}

qzContrast::qzContrast()
    : watcher(DeviceWatcher([](qzVideo& video, const qzSharedString& text) {
          video.SetContrast(text.ToFloat() * 0.2f);
      })) {}

qzGamma::qzGamma()
    : watcher(DeviceWatcher(
          [](qzVideo& video, const qzSharedString& text) { video.SetGamma(text.ToFloat()); })) {}

qzFXVolume::qzFXVolume()
    : watcher([](const qzSharedString& text) {
          const float volume = text.ToFloat();
          g_EffectSoundTimeScale.SetScale(volume);
          EffectsVolume().SetScale(volume);
          return true;
      }) {}

qzMusicVolume::qzMusicVolume()
    : watcher([](const qzSharedString& text) {
          g_MusicTimeScale.SetScale(text.ToFloat());
          return true;
      }) {}

qzMusicPreference::qzMusicPreference()
    : watcher([](const qzSharedString&) {
          qzPlayMusic::RefreshAllPlayers();
          return true;
      }) {}

// --- qzLanguageFunc --------------------------------------------------------------------------

qzLanguageFunc::qzLanguageFunc()
    : watcher([](const qzSharedString& text) {
          if (text.DiffersNoCase(CurrentLanguage())) {
              g_Engine.SetLanguage(text);
          }
          return true;
      }) {}

void qzLanguageFunc::OnClicked(qzMenuMessage*) {
    LanguageImages& images = Images();
    for (auto& [name, texture] : images.cached) {
        // Moving leaves null handles behind in the cache, so the clear below must follow;
        // otherwise OnImage would find the old names and hand out null.
        images.retired.push_back(std::move(texture));
    }
    images.cached.clear();
}

void qzLanguageFunc::OnUpdateItems(qzMenuItemUpdateItemsMsg* payload) {
    if (!payload->rows) {
        return;
    }
    std::vector<qzSharedString> names;
    FindFiles(names, u"Misc\\*.QZL", false, true);
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    // Existing rows are reused: with five rows and three files the last two go, and the first
    // three are just renamed below.
    while (rows.size() > names.size()) {
        qzGameMenuItem* last = rows.back();
        rows.pop_back();
        if (IsMenuRoot(last)) {
            DeleteMenuRoot(last);
        } else {
            delete last;
        }
    }
    const qzPropertyList& parameters = payload->parameters;
    const qzSharedString templateName = parameters.Get(u"Template").Text();
    const float offsetX = parameters.Get(u"OffsetX").GetFloat(0.0f);
    const float offsetY =
        parameters.Contains(u"OffsetY") ? parameters.Get(u"OffsetY").GetFloat(0.0f) : 24.0f;
    while (rows.size() < names.size()) {
        // Null means no row was added, so the loop must stop or it would never end. The list is
        // then shorter than the names, which the last loop allows for by counting rows.
        if (AppendTemplateRow(payload, templateName, offsetX, offsetY) == nullptr) {
            break;
        }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const qzSharedString name = names[i].Mid(0, names[i].Length() - 4);
        rows[i]->internalName = name;
        ShowRowText(rows[i], name);
    }
}

void qzLanguageFunc::OnImage(qzMenuImageMsg* payload) {
    const qzSharedString name =
        FormatString(u"%ls%ls_%ls", g_Variables.Get(u"Language").Text().CStr(), u"",
                     payload->parameters.Get(u"Name").Text().CStr());
    LanguageImages& images = Images();
    for (auto& [cachedName, texture] : images.cached) {
        if (cachedName.EqualsNoCase(name)) {
            payload->texture = texture.get();
            return;
        }
    }
    qzVideo* video = EngineVideo();
    qzTexture* texture = video ? video->LoadTexture(name) : nullptr;
    // A failed load is not cached: the element gets null, and the next ask tries the load again.
    if (texture) {
        images.cached.emplace_back(name, std::unique_ptr<qzTexture>(texture));
    }
    payload->texture = texture;
}

void ReleaseLanguageImages() {
    Images().cached.clear();
    Images().retired.clear();
}

size_t LanguageImageCount() {
    // Retired pictures are not counted, so this is 0 right after a click although their handles
    // still live.
    return Images().cached.size();
}
