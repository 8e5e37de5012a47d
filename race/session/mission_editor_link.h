// The level's way to the mission editor, which sits above the game session: the editor implements
// `qzMissionEditorLink` and the start-up hands it over; the level's debug command MISSIONEDITOR
// and its frame reach the editor only through it.
//
//     SetMissionEditorLink(&editor);           // program/ at start-up, before any level
//     MissionEditorLink()->Run(u"");           // MISSIONEDITOR: returns when the editor closes
//
// While the editor has a document, each rendered frame of the level asks the objects of the
// document's entity manager to draw their markers (`qzTriggerRender`, 32 passes).
//
// `g_MissionEditMode` is the level's edit mode that MISSIONEDITOR toggles.
// Main thread only.
#pragma once

#include "foundation/shared_string.h"

class qzEntityManager;

class qzMissionEditorLink {
public:
    virtual ~qzMissionEditorLink() = default;
    // MISSIONEDITOR with its argument text.
    virtual void Run(const qzSharedString& arguments) = 0;
    // The entity manager of the editor's current document; null while the editor has none.
    virtual qzEntityManager* CurrentEntityManager() const = 0;
};

// Null until the start-up sets it (a program without the editor keeps it null).
void SetMissionEditorLink(qzMissionEditorLink* link);
qzMissionEditorLink* MissionEditorLink();

// The level's edit mode, toggled by MISSIONEDITOR.
extern bool g_MissionEditMode;

// Sends `qzTriggerRender` 32 times (pass 0 to 31, mask 1 << pass) to the objects of the editor's
// current document; nothing while there is none.
void RenderMissionEditorMarkers();
