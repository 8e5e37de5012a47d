// A drawing surface that records every call as one line of text, for checking the graph's
// drawing rules without a display; and an editor UI that counts beeps and records boxes.
#pragma once

#include "editor/graph/editor_ui.h"
#include "editor/graph/graph_surface.h"

#include <cstdio>
#include <string>
#include <vector>

namespace editor_test {

// The mask keeps the low 24 bits, so the text has exactly six digits and fits the 8-byte buffer
// with its terminator. 0xFF00FF80 gives "00FF80": two colours that differ only in the top byte
// record the same line.
inline std::string Hex(qzGraphColour colour) {
    char text[8];
    std::snprintf(text, sizeof(text), "%06X", colour & 0xFFFFFFu);
    return text;
}

// Each UTF-16 unit gives one character, so the recorded text stays as long as the original. Units
// from 128 up become '?', which makes a surrogate pair two of them.
inline std::string Narrow(const qzSharedString& text) {
    std::string out;
    for (char16_t c : text.View()) {
        out.push_back(c < 128 ? static_cast<char>(c) : '?');
    }
    return out;
}

inline std::string RectText(const qzIntRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

class RecordingSurface final : public qzGraphSurface {
public:
    void Save() override {
        calls.push_back("Save");
        ++depth;
    }
    // A Restore without an open Save is still recorded, but depth stays at 0. Such an extra call
    // therefore shows up in the list of calls and not in the depth.
    void Restore() override {
        calls.push_back("Restore");
        if (depth > 0) {
            --depth;
        }
    }
    void IntersectClip(const qzIntRect& rect) override { calls.push_back("Clip " + RectText(rect)); }
    void SelectFont(const qzGraphFont& font) override {
        calls.push_back("Font " + Narrow(qzSharedString(font.face)) + " " +
                        std::to_string(font.height) + " " + std::to_string(font.weight));
        // TextHeight() answers with the height selected last, 0 before the first font, so layout
        // that depends on it gives the same numbers on every machine. Restore() does not bring
        // back an earlier height.
        fontHeight = font.height;
    }
    int32_t TextHeight() override { return fontHeight; }
    void SelectPen(qzGraphColour colour, int32_t width) override {
        calls.push_back("Pen " + Hex(colour) + " " + std::to_string(width));
    }
    void SelectBrush(qzGraphColour colour) override { calls.push_back("Brush " + Hex(colour)); }
    void SetTextColour(qzGraphColour colour) override { calls.push_back("TextColour " + Hex(colour)); }
    void SetTransparentBackground() override { calls.push_back("Transparent"); }
    void Rectangle(const qzIntRect& rect) override { calls.push_back("Rect " + RectText(rect)); }
    void FillRect(const qzIntRect& rect, qzGraphColour colour) override {
        calls.push_back("Fill " + RectText(rect) + " " + Hex(colour));
    }
    void TextOut(int32_t x, int32_t y, const qzSharedString& text) override {
        calls.push_back("Text " + std::to_string(x) + "," + std::to_string(y) + " " + Narrow(text));
    }
    void Line(qzGraphPoint from, qzGraphPoint to) override {
        calls.push_back("Line " + std::to_string(from.x) + "," + std::to_string(from.y) + " " +
                        std::to_string(to.x) + "," + std::to_string(to.y));
    }

    // The calls that begin with the prefix.
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& call : calls) {
            // Searching backwards from position 0 can match only at the start, so this is a
            // "starts with" test. The prefix "Text" also finds the "TextColour" lines; "Text "
            // with its space finds only the drawn texts.
            if (call.rfind(prefix, 0) == 0) {
                found.push_back(call);
            }
        }
        return found;
    }

    std::vector<std::string> calls;
    int32_t fontHeight = 0;
    // Saves not yet matched by a Restore; a drawing that balances the two leaves it at 0.
    int depth = 0;
};

class RecordingUi final : public qzEditorUi {
public:
    // The object is the editor's UI for as long as it lives. The destructor installs null and not
    // whatever was there before, so keep just one alive at a time.
    RecordingUi() { SetEditorUi(this); }
    ~RecordingUi() override { SetEditorUi(nullptr); }
    void MessageBox(qzEditorWindow*, const qzSharedString& text, const qzSharedString& caption,
                    qzEditorIcon icon) override {
        // An entry reads "caption: text", with " (information)" added for that icon alone; any
        // other icon leaves no mark in the entry.
        boxes.push_back(Narrow(caption) + ": " + Narrow(text) +
                        (icon == qzEditorIcon::Information ? " (information)" : ""));
    }
    void WarningBeep() override { ++beeps; }

    std::vector<std::string> boxes;
    int beeps = 0;
};

}  // namespace editor_test
