// MENUEDITOR in a level: the menu layout inspector joins the level's entities. Apart from the
// other debug commands because the inspector's header names the frame messages its own way.
#include "foundation/entity_manager.h"
#include "menu/editor/menu_editor.h"
#include "menu/menu_loader.h"

void OpenMenuEditorIn(qzEntityManager* manager) {
    if (manager == nullptr) {
        return;
    }
    ClearMenuCache();
    if (qzMenuEditor* open = g_CurrentMenuEditor) {
        open->Destroy(1);
    }
    manager->AddEntity(new qzMenuEditor());
}
