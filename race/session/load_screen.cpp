/*
 * Runs a level load as a resumable sequence. Update moves through first steps, the level's own
 * loading, last steps and the fade-out, returning early wherever it must wait. firstStep_,
 * lastStep_ and the level's IsLoaded hold the position between frames. The menu callbacks and
 * Render only read the state Update leaves behind. The data source mounted in the first steps
 * lives in levelData_ until the last steps or the destructor release it.
 */
#include "race/session/load_screen.h"

#include "app/command_queue.h"
#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/fast_fs.h"
#include "foundation/fast_table_fs.h"
#include "foundation/file_system.h"
#include "foundation/memory_fs.h"
#include "menu/live_menu.h"
#include "menu/menu_function.h"
#include "platform/text/random.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "scene/effect_maker.h"
#include "vehicles/types/car_catalogue.h"
#include "video/sprite_renderer.h"
#include "video/video.h"

#include <algorithm>
#include <string>

namespace {

constexpr char16_t kDefaultMenu[] = u"Menu\\Loading.qzMenu";

// Without a video device, or with one that is not a qzVideo, the cast gives null and callers get a
// default rectangle.
qzFloatRect ScreenRect() {
    auto* video = dynamic_cast<qzVideo*>(g_Engine.Video());
    if (video == nullptr) {
        return {};
    }
    return {0.0f, 0.0f, static_cast<float>(video->screenWidth),
            static_cast<float>(video->screenHeight)};
}

}  // namespace

// A quick screen builds no menu, so menu_ stays null and every later use has to check it. The root
// may be null too.
qzLoadScreen::qzLoadScreen(const qzSharedString& menuPattern, qzGameRoot* root, bool quick)
    : quick_(quick ? 1 : 0), root_(root) {
    name = u"qzLoadScreen";
    MenuPreloadList().clear();
    if (!quick) {
        std::vector<qzSharedString> names;
        FindFiles(names, menuPattern, true, false);
        // The empty check must come first, because a remainder by zero is undefined; otherwise the
        // remainder keeps the index inside the list.
        menuName_ = names.empty() ? qzSharedString(kDefaultMenu)
                                  : names[static_cast<size_t>(qz::platform::Rand()) % names.size()];
        // The seven characters cut off are ".qzMenu", so "Menu\Loading.qzMenu" becomes
        // "Menu\Loading_MP.qzMenu". The length test keeps the remaining stem from being empty.
        if (root_ != nullptr && !root_->IsLocal() && menuName_.Length() > 7) {
            menuName_ =
                FormatString(u"%ls_MP.qzMenu", menuName_.Mid(0, menuName_.Length() - 7).CStr());
        }
        menu_ = std::make_unique<qzMenu>(menuName_, false, qzPropertyList(), false);
        menu_->Show();
        menu_->visible = 1;
        menu_->Update(10.0f, 0);
    }
    fade = 1.5f;
    RegisterMenuFunction(this);
}

qzLoadScreen::~qzLoadScreen() {
    // Unregistering comes before the teardown, so the menu function no longer names this object
    // while its members go away.
    UnregisterMenuFunctionObject(this);
    if (menu_) {
        menu_->DeactivateAll();
        menu_.reset();
    }
    // Already null once last step 0 has run; a load that is cut short still holds its data source
    // here.
    levelData_.reset();
}

void qzLoadScreen::OnMenuValue(qzMenuValueMsg* payload) {
    if (payload->parameters.Contains(u"Total") && root_ != nullptr) {
        payload->value = root_->localLoadProgress;
    } else {
        payload->value = progress_;
    }
}

// Without "Laps" the payload is left untouched. With an override of 3 and the text "%d laps", the
// mark is found at 0, its two characters are replaced and the result is "3 laps".
void qzLoadScreen::OnMenuText(qzMenuTextMsg* payload) {
    if (!payload->parameters.Contains(u"Laps")) {
        return;
    }
    const int32_t laps = root_ != nullptr && root_->lapOverride > 0
                             ? root_->lapOverride
                             : payload->parameters.Get(u"Laps").GetInt(0);
    const qzSharedString oneLap = payload->parameters.Get(u"OneLap").Text();
    if (laps == 1 && !oneLap.IsEmpty()) {
        payload->text = g_Engine.Language().GetText(oneLap.CStr());
        return;
    }
    if (payload->textKey.Length() == 0) {
        return;
    }
    // The text is the language's, so it is never a format: its first "%d" becomes the count
    // and every other character stands as it is.
    std::u16string text(g_Engine.Language().GetText(payload->textKey.CStr()).CStr());
    const size_t at = text.find(u"%d");
    if (at != std::u16string::npos) {
        // The digits are plain ASCII, so widening them one by one to char16_t gives the right
        // text.
        const std::string count = std::to_string(laps);
        text.replace(at, 2, std::u16string(count.begin(), count.end()));
    }
    payload->text = qzSharedString(text.c_str());
}

void qzLoadScreen::Update(float frameTime) {
    // Keeps the level from being pushed, and the command queue resumed, a second time.
    if (done_) {
        return;
    }
    // Comes before the early returns so the menu still animates while there is no level to load.
    if (menu_) {
        menu_->Update(frameTime, 0);
    }
    fade = quick_ != 0 ? 1.0f : std::min(fade + g_Engine.FrameTime(), 1.0f);
    qzLevelRuntime* level = root_ != nullptr ? root_->Level() : nullptr;
    if (root_ == nullptr || level == nullptr) {
        return;
    }
    root_->NetworkUpdate(frameTime, 1);
    root_->Update(frameTime);
    reportTimer_ += frameTime;
    if (reportTimer_ > 0.25f) {
        // Sends the value of the previous frame, since progress_ is only updated further down.
        root_->ReportLoadProgress(progress_);
        reportTimer_ = 0.0f;
    }
    if (fade < 1.0f) {
        return;
    }
    // Only steps 0 and 1 do work; the others just pass a frame. The counter is raised before the
    // division, so progress runs from 0.01 to 0.10.
    if (firstStep_ < 10) {
        RunFirstSteps(firstStep_);
        ++firstStep_;
        progress_ = static_cast<float>(firstStep_) * 0.01f;
        return;
    }
    if (!level->IsLoaded()) {
        // Maps the level's own progress into the middle range: 0.5 from StepLoading gives 0.5 *
        // 0.8 + 0.1 = 0.5.
        progress_ = level->StepLoading() * 0.8f + 0.1f;
        return;
    }
    const bool server = root_->Server() != nullptr;
    if (!server && lastStep_ < 10) {
        RunLastSteps(lastStep_);
        ++lastStep_;
        progress_ = static_cast<float>(lastStep_) * 0.01f + 0.9f;
        return;
    }
    progress_ = 1.0f;
    // The comparison is exact, so the root's value must reach 1.0 itself. A host with both client
    // and server also waits here, before its last steps run below.
    if (root_->Client() != nullptr && root_->localLoadProgress != 1.0f) {
        return;
    }
    while (server && lastStep_ < 10) {
        RunLastSteps(lastStep_);
        ++lastStep_;
    }
    // At a frame time of 0.1 each frame adds 0.2, so the fade takes about five frames; a quick
    // screen finishes in this same call.
    fadeOut_ = quick_ != 0 ? 1.0f : fadeOut_ + 2.0f * frameTime;
    if (fadeOut_ >= 1.0f) {
        fadeOut_ = 1.0f;
        done_ = true;
        // The order matters: loading is marked as over and the level is pushed before the command
        // queue resumes.
        root_->SetLoading(false);
        g_Engine.PushMLP(level, true);
        g_CommandQueue.Resume();
    }
}

void qzLoadScreen::RunFirstSteps(int32_t step) {
    if (step == 1) {
        StartLevelEffect();
        return;
    }
    if (step != 0) {
        return;
    }
    // The table file is preferred to the folder of the same name. Both names keep the world map's
    // extension: "W.abc" looks for "QZD\W.abc.QZX", then "QZD\W.abc".
    const qzSharedString& world = root_->Level()->WorldMap();
    const qzSharedString table = FormatString(u"QZD\\%ls.QZX", world.CStr());
    const qzSharedString folder = FormatString(u"QZD\\%ls", world.CStr());
    if (FileExists(table)) {
        levelData_ = std::make_unique<qzFastTableFS>(table);
    } else if (FileExists(folder)) {
        levelData_ = std::make_unique<qzFastFS>(folder);
    } else {
        // With neither present, the property texts and shader files are preloaded into memory
        // instead.
        auto memory = std::make_unique<qzMemoryFS>();
        std::vector<qzSharedString> names;
        qzMemoryFS::FindFilesRecursive(names, u"Maps\\Properties\\*.TXT", false);
        qzMemoryFS::FindFilesRecursive(names, u"Shaders\\*.QZS", true);
        memory->Preload(names);
        levelData_ = std::move(memory);
    }
    // The mount gets a bare pointer while levelData_ keeps ownership, so the object must stay
    // alive as long as it is mounted.
    MountFileSystem(levelData_.get(), true);
}

void qzLoadScreen::StartLevelEffect() {
    g_EffectDescriptions.Clear();
    qzLevelRuntime* level = root_->Level();
    const qzSharedString& world = level->WorldMap();
    // Drops a dot and three letters: "W.abc" has length 5, which leaves "W" and gives
    // "Misc\W.xml". The lower bound of 0 covers names shorter than four characters.
    const int32_t stem = std::max(world.Length() - 4, 0);
    qzSharedString file = FormatString(u"Misc\\%ls.xml", world.Mid(0, stem).CStr());
    if (!FileExists(file)) {
        file = u"Misc\\GlobalFX.xml";
    }
    qzEntity* effect = MakeEffect(file, 0);
    if (effect == nullptr) {
        return;
    }
    // With no manager to take the effect, it is still owned here and must be deleted.
    if (level->entityManager == nullptr) {
        delete effect;
        return;
    }
    level->entityManager->AddEntity(effect);
    if (g_EffectDescriptions.loadAll != 0) {
        ConsolePrintf(&g_Console,
                      "Preloading every effect description is not available yet: %ls asked for "
                      "it",
                      file.CStr());
    }
}

void qzLoadScreen::RunLastSteps(int32_t step) {
    qzLevelRuntime* level = root_->Level();
    if (step == 0) {
        levelData_.reset();  // its destructor unmounts it
        return;
    }
    if (step == 1) {
        if (quick_ == 0) {
            LoadCarTypes();
        }
        // A local copy, so the loop below does not depend on the level's own list while scripts
        // load.
        const std::vector<qzSharedString> scripts = level->Scripts();
        if (scripts.empty()) {
            return;
        }
        rootIds_ = root_->LoadLevel(scripts[0], false, true, true);
        // A server, or a game without a client, starts the first script's objects before the
        // further scripts are read. The list is then cleared so the StartLevel below does not get
        // the same ids again. A pure client starts everything in that later call.
        if (root_->Server() != nullptr || root_->Client() == nullptr) {
            root_->StartLevel(rootIds_);
            rootIds_.clear();
        }
        for (size_t i = 1; i < scripts.size(); ++i) {
            root_->ReadFurtherScript(scripts[i], rootIds_);
        }
        if (auto* video = dynamic_cast<qzVideo*>(g_Engine.Video())) {
            video->FreeOwnTempBuffers();
            video->RefreshShaderInstances();
        }
        root_->StartLevel(rootIds_);
        rootIds_.clear();
        return;
    }
    // Draws one frame after step 1 has started the scripts, while the loading screen is still
    // current.
    if (step == 3) {
        if (qzFrameDevice* video = g_Engine.Video()) {
            video->BeginScene();
            level->Render();
            video->EndScene();
        }
    }
}

// The black fill is drawn after the menu, so its alpha, fadeOut_, darkens the menu as the load
// ends. Without a menu the screen is plain black.
void qzLoadScreen::Render() {
    qzSpriteRenderer* sprites = g_Engine.spriteRenderer;
    if (!menu_) {
        if (sprites != nullptr) {
            sprites->FillRect(ScreenRect(), {0.0f, 0.0f, 0.0f, 1.0f}, SpriteShaderSolid);
        }
        return;
    }
    menu_->Render(0.0f, 0.0f);
    if (fadeOut_ > 0.0f && sprites != nullptr) {
        sprites->FillRect(ScreenRect(), {0.0f, 0.0f, 0.0f, fadeOut_}, SpriteShaderAlpha);
    }
}

void qzLoadScreen::Finish() {
    Destroy(1);
}
