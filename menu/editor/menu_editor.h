// The menu layout inspector: a tool that runs inside a game session and shows how a menu is
// built.
//
// `MENUEDITOR` adds a `qzMenuEditor` to the running session's entities. The editor grows the
// main window to 1250 x 600, shows its own menu "Editor\Editor.qzMenu" and loads "Race.qzMenu"
// as a second live menu that it draws every frame into an 800 x 600 preview texture. Its menu
// binds six editor functions, registered once per process:
//
//     <qzMultiList> <Items Func="qzMenuEditorTree"/> <Ref Func="qzMenuEditorTree"/>
//     <qzImageButton> <Image Func="qzMenuEditorRender"/>      <!-- the preview -->
//     <qzMultiList> <Items Func="qzMenuEditorPropertyPanel"/> <!-- the selected kind's sheet -->
//     <qzMultiList> <Items Func="qzMenuEditorActiveFunc" Type="qzMenuClicked" .../>
//
// The tree list shows the inspected menu's elements as indented XML-like lines, a container as
// an opening line, its contents and a closing line; a click on a line selects its element,
// which the preview marks with a half-transparent red overlay. The editor reads menus only: it
// never changes the inspected menu and writes no file.
//
// Decisions:
// - The editor owns both live menus and the preview texture and destroys them when it goes; the
//   selection, which points into the inspected menu, is cleared whenever that menu goes (a new
//   inspected menu, or the editor's end), so nothing keeps a pointer to a deleted element.
// - The screen grows before the menus are loaded: the device's reset empties every texture made
//   before it, so the editor's pictures are made afterwards.
// - The window and the screen go back to the size they had before the editor opened, and so
//   do "VirtualRTx" and "VirtualRTy", which the editor sets to its 1250 x 600 while it is open
//   so that the pointer is measured in the editor menu's own pixels.
// - Tree rows built from the row template belong to the list (they leave the loader's root
//   register); a template that cannot be loaded stops the row building for that update.
// - Without an inspected root the tree is empty and the preview stays clear.
// - Escape destroys the editor, which gives the screen back: the way back to the menu it was
//   opened over. While it loads, the grown window shows a cleared frame and the console a line.
// - The sheets' value fields show the chosen element's values (position, size, colours, text,
//   font, click bindings, modality) while they are not being typed into; a dash where the sheet
//   cannot read a property back.
// Main thread only: the editor runs inside the session's entity updates.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/shared_string.h"
#include "menu/menu_messages.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"

#include <cstdint>
#include <vector>

class qzMenu;
class qzTexture;
class qzVideo;

// One element of the inspected menu and the elements it contains, in child order.
struct qzMenuEditorNode {
    qzSharedString typeName;            // the element's registered class name
    qzGameMenuItem* element = nullptr;  // not owned
    std::vector<qzMenuEditorNode> children;
};

class qzMenuEditor : public qzEntity {
    QZ_CLASS(qzMenuEditor, qzEntity, QZ_ON(qzMessages::qzUserInput, OnUserInput),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzRender, OnRender))
public:
    static constexpr int32_t kWidth = 1250;
    static constexpr int32_t kHeight = 600;
    static constexpr int32_t kPreviewWidth = 800;
    static constexpr int32_t kPreviewHeight = 600;

    // Registers the editor functions, loads both menus, grows the window and makes the preview.
    qzMenuEditor();
    ~qzMenuEditor() override;

    virtual void OnUserInput(float* frameTime);
    virtual void OnUpdate(float* frameTime);
    // Draws in the menu pass (kMenuRenderPass) only.
    virtual void OnRender(qzRender* message);

    // Replaces the inspected menu (clearing the selection) and rebuilds the element tree.
    void LoadInspectedMenu(const qzSharedString& name);

    qzMenu* editorMenu = nullptr;         // owned
    qzMenu* inspectedMenu = nullptr;      // owned
    qzTexture* previewTexture = nullptr;  // owned
    qzMenuEditorNode tree;

private:
    qzVideo* video_ = nullptr;  // the device the preview and the screen size belong to
    int32_t savedWidth_ = 0;    // the screen before the editor grew it
    int32_t savedHeight_ = 0;
    int32_t savedVirtualWidth_ = 800;  // "VirtualRTx" and "VirtualRTy" before the editor
    int32_t savedVirtualHeight_ = 600;
};

// The open editor; null while there is none.
extern qzMenuEditor* g_CurrentMenuEditor;
// The element chosen in the tree list; null when nothing is chosen or its menu went away.
extern qzGameMenuItem* g_SelectedMenuElement;

// Fills the node's children from its element (containers expand, every other kind is a leaf).
void BuildMenuEditorTree(qzMenuEditorNode& node);
// Makes one instance of each editor function and registers it under its own id; an id that is
// already registered keeps its first instance. Repeated calls add nothing.
void RegisterEditorFunctions();
// Takes the editor functions' instances out of the registry (tests and shut-down).
void UnregisterEditorFunctions();
