/*
 * Gives the console a command that puts a fresh menu inspector among the running session's
 * entities. The session's manager is only borrowed through g_Session, and the command does nothing
 * but print a line while that is null.
 */
#include "menu/editor/menu_editor_command.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/entity_manager.h"
#include "menu/editor/menu_editor.h"
#include "menu/menu_loader.h"

namespace {

qzEntityManager* g_Session = nullptr;

QZ_CONSOLE_COMMAND(qzMenuEditorCommand, u"MENUEDITOR");

void qzMenuEditorCommand::Execute(const qzSharedString&) {
    if (!g_Session) {
        ConsolePrintf(&g_Console, "MENUEDITOR needs a running game session; there is none");
        return;
    }
    ClearMenuCache();
    // Destroy goes before the constructor: if the old editor's deletion is delayed, the new one
    // still finds it in g_CurrentMenuEditor and takes over its saved sizes.
    if (qzMenuEditor* open = g_CurrentMenuEditor) {
        open->Destroy(1);
    }
    g_Session->AddEntity(new qzMenuEditor());
}

}  // namespace

void RegisterMenuEditorCommand(qzEngine& engine) {
    static qzMenuEditorCommand command;
    engine.AddCommand(&command);
}

void SetMenuEditorSession(qzEntityManager* entities) {
    g_Session = entities;
}

qzEntityManager* MenuEditorSession() {
    return g_Session;
}
