#include "menu/editor/menu_editor.h"

#include "app/engine.h"
#include "app/window.h"
#include "foundation/console.h"
#include "foundation/property_list.h"
#include "input/input.h"
#include "menu/editor/editor_functions.h"
#include "menu/live_menu.h"
#include "menu/menu_function.h"
#include "menu/multi_list.h"
#include "menu/panel.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"
#include "video/video.h"

#include <memory>

qzMenuEditor* g_CurrentMenuEditor = nullptr;
qzGameMenuItem* g_SelectedMenuElement = nullptr;

namespace {

constexpr int32_t kEscapeKey = 1;  // the input system's code of Escape

struct EditorFunctions {
    qzMenuEditorTree tree;
    qzMenuEditorRender render;
    qzMenuEditorPropertyPanel propertyPanel;
    qzMenuEditorValue value;
    qzMenuEditorFunc functions;
    qzMenuEditorActiveFunc activeFunctions;

    std::vector<qzEntity*> InOrder() {
        return {&tree, &render, &propertyPanel, &value, &functions, &activeFunctions};
    }
};

// Made at the first editor and kept for the rest of the process, as the registry expects.
EditorFunctions& Functions() {
    static EditorFunctions* functions = new EditorFunctions();
    return *functions;
}

const std::vector<qzGameMenuItem*>* ChildrenOf(qzGameMenuItem* element) {
    const int32_t id = element->GetTypeId();
    if (id == qzDialog::kTypeId || id == qzPanel::kTypeId) {
        return &static_cast<qzPanel*>(element)->children;
    }
    if (id == qzOffset::kTypeId) {
        return &static_cast<qzOffset*>(element)->children;
    }
    if (id == qzMultiList::kTypeId) {
        return &static_cast<qzMultiList*>(element)->panel.children;
    }
    return nullptr;
}

// The selection and the property panel's sheet point into the inspected menu: both let go of it
// before it is deleted.
void ForgetInspectedElements() {
    g_SelectedMenuElement = nullptr;
    Functions().propertyPanel.shownElement = nullptr;
    ForgetChosenBindingRows();
}

// The main window's client area and the device's screen. The window goes first, so that the
// device's reset finds the window's drawable at its new size.
void ResizeScreen(qzVideo* video, int32_t width, int32_t height) {
    qzWindow* window = g_Engine.Window();
    if (window) {
        window->Resize(width, height);
    }
    if (video) {
        video->SetVideoMode(window, {width, height}, 1);
    }
}

}  // namespace

void BuildMenuEditorTree(qzMenuEditorNode& node) {
    node.children.clear();
    if (!node.element) {
        node.typeName = qzSharedString();
        return;
    }
    if (const qzSharedString* name = node.element->GetTypeName()) {
        node.typeName = *name;
    }
    const std::vector<qzGameMenuItem*>* children = ChildrenOf(node.element);
    if (!children) {
        return;
    }
    node.children.reserve(children->size());
    for (qzGameMenuItem* child : *children) {
        qzMenuEditorNode& added = node.children.emplace_back();
        added.element = child;
        BuildMenuEditorTree(added);
    }
}

void RegisterEditorFunctions() {
    for (qzEntity* function : Functions().InOrder()) {
        if (!FindMenuFunction(function->GetTypeId())) {
            RegisterMenuFunction(function);
        }
    }
}

void UnregisterEditorFunctions() {
    for (qzEntity* function : Functions().InOrder()) {
        if (FindMenuFunction(function->GetTypeId()) == function) {
            UnregisterMenuFunction(function->GetTypeId());
        }
    }
}

qzMenuEditor::qzMenuEditor() {
    // An editor replaced while its manager was busy is deleted only after this one is made: the
    // screen size to go back to is the one it kept, and its selection is not ours.
    const qzMenuEditor* previous = g_CurrentMenuEditor;
    ForgetInspectedElements();
    // The screen grows first: the device's reset would take from what the menus load before it.
    video_ = EngineVideo();
    if (video_) {
        savedWidth_ = previous ? previous->savedWidth_ : video_->screenWidth;
        savedHeight_ = previous ? previous->savedHeight_ : video_->screenHeight;
    }
    ResizeScreen(video_, kWidth, kHeight);
    // Loading takes a few seconds on a slow machine: the grown window shows a cleared frame and
    // the console says what is coming, instead of a blank window.
    ConsolePrintf(&g_Console, "MENUEDITOR: opening the menu layout inspector (Escape goes back)");
    if (video_) {
        video_->BeginScene();
        video_->Clear(kClearColour, {0.06f, 0.07f, 0.09f, 1.0f}, 1.0f, 0);
        video_->EndScene();
        video_->Present();
    }
    RegisterEditorFunctions();
    editorMenu = new qzMenu(u"Editor\\Editor.qzMenu", false, qzPropertyList(), true);
    editorMenu->visible = 1;
    editorMenu->virtualWidth = kWidth;
    editorMenu->virtualHeight = kHeight;
    g_CurrentMenuEditor = this;
    LoadInspectedMenu(u"Race.qzMenu");

    // The pointer is measured in the virtual size the variables name: the editor's layout is
    // 1250 x 600, so it is while the editor is open (the inspected menu keeps its own size).
    savedVirtualWidth_ =
        previous ? previous->savedVirtualWidth_ : g_Variables.Get(u"VirtualRTx").GetInt(800);
    savedVirtualHeight_ =
        previous ? previous->savedVirtualHeight_ : g_Variables.Get(u"VirtualRTy").GetInt(600);
    g_Variables.Set(u"VirtualRTx", FormatString(u"%d", kWidth));
    g_Variables.Set(u"VirtualRTy", FormatString(u"%d", kHeight));

    if (video_) {
        qzTextureDesc desc;
        desc.format = kTextureA8R8G8B8;
        desc.usedWidth = desc.width = kPreviewWidth;
        desc.usedHeight = desc.height = kPreviewHeight;
        desc.mipLevels = 1;
        desc.renderTarget = 1;
        qzTexture* created = video_->CreateTexture(desc, 0);
        delete previewTexture;
        previewTexture = created;
    }
}

qzMenuEditor::~qzMenuEditor() {
    // The selection and the open sheet point into our inspected menu unless a newer editor
    // took over (it began with nothing selected).
    const bool current = g_CurrentMenuEditor == this;
    if (current) {
        g_CurrentMenuEditor = nullptr;
        ForgetInspectedElements();
    }
    tree = qzMenuEditorNode();
    delete previewTexture;
    previewTexture = nullptr;
    delete inspectedMenu;
    inspectedMenu = nullptr;
    delete editorMenu;
    editorMenu = nullptr;
    // A newer editor has the screen now and gives it back when it goes.
    if (current) {
        g_Variables.Set(u"VirtualRTx", FormatString(u"%d", savedVirtualWidth_));
        g_Variables.Set(u"VirtualRTy", FormatString(u"%d", savedVirtualHeight_));
    }
    if (current && video_ && savedWidth_ > 0 && savedHeight_ > 0 && video_ == EngineVideo()) {
        ResizeScreen(video_, savedWidth_, savedHeight_);
    }
}

void qzMenuEditor::LoadInspectedMenu(const qzSharedString& name) {
    if (inspectedMenu) {
        tree = qzMenuEditorNode();
        ForgetInspectedElements();
        delete inspectedMenu;
        inspectedMenu = nullptr;
    }
    inspectedMenu = new qzMenu(name, false, qzPropertyList(), true);
    inspectedMenu->visible = 1;
    inspectedMenu->Update(10.0f, 0);
    tree = qzMenuEditorNode();
    tree.element = inspectedMenu->root;
    BuildMenuEditorTree(tree);
}

void qzMenuEditor::OnUserInput(float*) {
    // Escape leaves the inspector for the menu it was opened over (the in-game console takes
    // the keys while it is open, so its own Escape never gets here).
    if (qzInput* input = EngineInput(); input && input->WasPressed(kEscapeKey)) {
        Destroy(1);
        return;
    }
    if (editorMenu) {
        editorMenu->HandleInput();
    }
}

void qzMenuEditor::OnUpdate(float* frameTime) {
    if (editorMenu && frameTime) {
        editorMenu->Update(*frameTime, 0);
    }
}

void qzMenuEditor::OnRender(qzRender* message) {
    if (!message || message->pass != kMenuRenderPass) {
        return;
    }
    qzVideo* video = EngineVideo();
    if (video && previewTexture && inspectedMenu) {
        const int32_t width = video->screenWidth;
        const int32_t height = video->screenHeight;
        video->screenWidth = kPreviewWidth;
        video->screenHeight = kPreviewHeight;
        video->PushRenderTarget(previewTexture, 0);
        video->Clear(kClearColour, {0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0);
        inspectedMenu->RenderOverlay(g_SelectedMenuElement);
        video->PopRenderTarget();
        video->screenWidth = width;
        video->screenHeight = height;
    }
    if (editorMenu) {
        editorMenu->Render(0.0f, 0.0f);
    }
}
