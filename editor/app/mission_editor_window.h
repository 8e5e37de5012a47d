// What the files of the mission editor's window module share; only the module includes it.
#pragma once

#include "editor/graph/editor_ui.h"
#include "foundation/shared_string.h"

#include <wx/string.h>

class wxWindow;

wxString ToWx(const qzSharedString& text);
qzSharedString FromWx(const wxString& text);
// The toolkit window behind the graph's opaque window handle (null: the desktop).
wxWindow* WindowOf(qzEditorWindow* window);

// The "Mission" dialog, installed for the mission root while the editor runs.
void InstallMissionDialogs();
// The modeless "Car settings" dialog over the loaded car types.
void OpenCarSettingsDialog();
