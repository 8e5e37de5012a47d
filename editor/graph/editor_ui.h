// How the toolkit-free parts of the mission editor tell the user something: a message box on a
// parent window, and the warning beep that refuses a gesture.
//
// The editor's window module installs its implementation (`SetEditorUi`) when the editor opens
// and removes it when the editor closes. Windows are opaque here (`qzEditorWindow`); a null
// parent is the desktop. Without an installed implementation nothing can be shown: the first
// such message writes one console line saying so, and the box answers as if OK was pressed.
// Main thread only.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>

// A window of the editor's toolkit; only the editor's window module knows what it is.
class qzEditorWindow;

enum class qzEditorIcon : int32_t { None, Information, Warning, Error };

class qzEditorUi {
public:
    virtual ~qzEditorUi() = default;
    // A modal box with an OK button.
    virtual void MessageBox(qzEditorWindow* parent, const qzSharedString& text,
                            const qzSharedString& caption, qzEditorIcon icon) = 0;
    virtual void WarningBeep() = 0;
};

// Installs the implementation (null removes it); the caller keeps it alive while installed.
void SetEditorUi(qzEditorUi* ui);
qzEditorUi* GetEditorUi();

// Through the installed implementation, or the one console line when there is none.
void EditorMessageBox(qzEditorWindow* parent, const qzSharedString& text,
                      const qzSharedString& caption, qzEditorIcon icon);
void EditorWarningBeep();
