/*
 * Runs a small entity session behind the start screen and draws one of three pictures each frame:
 * the session's menu pass while the inspector is open, otherwise the mesh scene under the main
 * menu or the version band. The constructor publishes the session to the menu editor and the
 * destructor withdraws it. In between, each update keeps the main menu's active flag in step with
 * the inspector.
 */
#include "program/start_screen.h"

#include "app/engine.h"
#include "menu/editor/menu_editor.h"
#include "menu/editor/menu_editor_command.h"
#include "menu/live_menu.h"
#include "menu/menu_commands.h"
#include "video/font.h"
#include "video/sprite_renderer.h"
#include "video/video.h"

#include <cmath>

qzStartScreen::qzStartScreen(qzEngine& engine)
    : engine_(engine),
      scene_(std::make_unique<qzDemoMeshView>()),
      entities_(new qzSessionEntities()) {
    name = u"Start screen";
    fade = 1.0f;
    SetMenuEditorSession(entities_);
}

qzStartScreen::~qzStartScreen() {
    // Another session may have been published since, and that one must stay.
    if (MenuEditorSession() == entities_) {
        SetMenuEditorSession(nullptr);
    }
    entities_->Release();
    HoldMainMenu(false);
}

void qzStartScreen::UserInput(float frameTime) {
    entities_->SendUserInput(frameTime);
}

void qzStartScreen::Update(float frameTime) {
    scene_->Turn(frameTime);
    entities_->SendUpdate(frameTime);
    // Comes after the entities' update, so an inspector opened or closed there counts in this
    // frame.
    HoldMainMenu(g_CurrentMenuEditor != nullptr);
}

// Lets go first, then takes hold, so one call can drop a replaced menu and hold its successor.
// Repeated calls with the same menu skip both blocks; otherwise heldActive_ would be overwritten
// with the 0 set here.
void qzStartScreen::HoldMainMenu(bool hold) {
    if (heldMenu_ && (!hold || heldMenu_ != g_RootMenu)) {
        // A main menu replaced meanwhile is another menu: only the held one gets its flag back.
        if (heldMenu_ == g_RootMenu) {
            heldMenu_->active = heldActive_;
        }
        heldMenu_ = nullptr;
    }
    if (hold && !heldMenu_ && g_RootMenu) {
        heldMenu_ = g_RootMenu;
        heldActive_ = g_RootMenu->active;
        g_RootMenu->active = 0;
    }
}

void qzStartScreen::Render() {
    qzSpriteRenderer* renderer = engine_.spriteRenderer;
    if (!renderer) {
        return;
    }
    qzVideo* video = renderer->GetVideo();
    video->Clear(kClearColour | kClearDepth | kClearStencil, {0.08f, 0.09f, 0.12f, 1.0f}, 1.0f, 0);
    if (g_CurrentMenuEditor) {
        entities_->SendRender();
        return;
    }
    scene_->Render(video);
    // The front menu, once the configuration made one, takes the place of the version band.
    if (g_RootMenu) {
        RenderMainMenu();
        return;
    }
    qzFont* font = DefaultFont();
    if (!font) {
        return;
    }
    const float width = static_cast<float>(video->screenWidth);
    const float height = static_cast<float>(video->screenHeight);
    const qzSharedString& version = engine_.VersionText();
    const float textWidth = font->MeasureText(version, width);
    // With a height of 720 and a line spacing of 30, top is 330 and the band starts at 318.
    const float top = std::floor(height * 0.5f - static_cast<float>(font->lineSpacing));
    // A band across the screen behind the line.
    renderer->FillRect({0.0f, top - 12.0f, width, top + static_cast<float>(font->size) + 12.0f},
                       {0.16f, 0.2f, 0.3f, 0.85f}, SpriteShaderAlpha);
    renderer->DrawText(version, font, {std::floor((width - textWidth) * 0.5f), top},
                       {1.0f, 1.0f, 1.0f, 1.0f}, SpriteShaderAlpha);
}
