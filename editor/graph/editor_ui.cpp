/*
 * Passes message boxes and beeps on to the one installed qzEditorUi, a borrowed pointer, and falls
 * back to the console while none is installed.
 */
#include "editor/graph/editor_ui.h"

#include "foundation/console.h"

namespace {

qzEditorUi* g_EditorUi = nullptr;

// One console line the first time something cannot be shown.
void SayNoToolkit(const qzSharedString& what) {
    static bool said = false;
    // Boxes and beeps share this flag and nothing resets it, so only the first undeliverable text
    // is printed.
    if (!said) {
        said = true;
        ConsolePrintf(&g_Console, "Mission editor: no window toolkit to show \"%ls\"", what.CStr());
    }
}

}  // namespace

void SetEditorUi(qzEditorUi* ui) {
    g_EditorUi = ui;
}

qzEditorUi* GetEditorUi() {
    return g_EditorUi;
}

void EditorMessageBox(qzEditorWindow* parent, const qzSharedString& text,
                      const qzSharedString& caption, qzEditorIcon icon) {
    if (g_EditorUi) {
        g_EditorUi->MessageBox(parent, text, caption, icon);
    } else {
        SayNoToolkit(text);
    }
}

void EditorWarningBeep() {
    if (g_EditorUi) {
        g_EditorUi->WarningBeep();
    } else {
        SayNoToolkit(qzSharedString(u"warning beep"));
    }
}
