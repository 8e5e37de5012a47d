// MENUEDITOR: opens the menu layout inspector (menu/editor/menu_editor.h) in the running game
// session.
//
// The editor lives among the entities of the session's level, which send it the input step,
// the update and the menu render pass every frame. Whoever runs a session names its entity
// manager here while it runs and takes it back when it ends:
//
//     SetMenuEditorSession(&levelEntities);   // MENUEDITOR adds its editor there
//     ...
//     SetMenuEditorSession(nullptr);          // before the manager goes
//
// Each use empties the menu caches (both menus are read afresh), destroys the open editor and
// adds a new one. Without a session it says so and opens nothing. Main thread only.
#pragma once

class qzEngine;
class qzEntityManager;

// Registers MENUEDITOR with the engine's commands.
void RegisterMenuEditorCommand(qzEngine& engine);
void SetMenuEditorSession(qzEntityManager* entities);
qzEntityManager* MenuEditorSession();
