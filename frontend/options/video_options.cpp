/*
 * Turns mode texts such as "1024x768@32" into device resets, and fills and answers the video
 * screen's mode and preset lists. Configured modes, window sizes, clicks and the "VideoMode"
 * watcher all go through ApplyVideoModeText. In the mode list a chosen row waits in pendingMode
 * until a click applies and stores it; storing the text can in turn call the watcher, which
 * applies the same text again. A preset instead takes effect as soon as its row is chosen, by
 * running a command file.
 */
#include "frontend/options/video_options.h"

#include "app/command_queue.h"
#include "app/engine.h"
#include "app/window.h"
#include "foundation/console.h"
#include "menu/menu_loader.h"
#include "video/video.h"

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace {

constexpr const char16_t* kDefaultVideoMode = u"800x600@32";

// The decimal number at `start`, as far as its digits go; 0 without digits.
int32_t NumberAt(const qzSharedString& text, int32_t start) {
    int64_t value = 0;
    for (int32_t i = start; i < text.Length(); ++i) {
        const char16_t ch = text.CStr()[i];
        if (ch < u'0' || ch > u'9') {
            break;
        }
        value = value * 10 + (ch - u'0');
        // Clamping after each digit keeps the next multiplication inside 64 bits, so a long run of
        // digits ends at INT32_MAX instead of overflowing.
        if (value > INT32_MAX) {
            value = INT32_MAX;
        }
    }
    return static_cast<int32_t>(value);
}

// The number after the first `separator`; 0 when there is none.
int32_t NumberAfter(const qzSharedString& text, char16_t separator) {
    const int32_t at = text.FindChar(separator, 1, 0);
    return at < text.Length() ? NumberAt(text, at + 1) : 0;
}

// Mode texts ordered by width, then height, then depth, each compared as a number.
struct ModeOrder {
    bool operator()(const qzSharedString& a, const qzSharedString& b) const {
        // As numbers 800x600 sorts before 1024x768, while as text "1" would come before "8". Texts
        // with the same three numbers count as one key, which the map in OnUpdateItems relies on
        // to drop duplicates.
        const qzVideoModeNumbers x = ParseVideoMode(a);
        const qzVideoModeNumbers y = ParseVideoMode(b);
        return std::tie(x.width, x.height, x.bits) < std::tie(y.width, y.height, y.bits);
    }
};

// Too small, or a small side with a large one (wider than 800 but lower than 600, or narrower
// than 800 but higher than 600).
bool SkippedMode(const qzVideo::Mode& mode) {
    // 1280x720 and 720x480 are kept; 848x480 is skipped as too low for its width and 768x1024 as
    // too high.
    return mode.width < 640 || mode.height < 480 || (mode.width > 800 && mode.height < 600) ||
           (mode.width < 800 && mode.height > 600);
}

}  // namespace

qzVideoModeNumbers ParseVideoMode(const qzSharedString& text) {
    return {NumberAt(text, 0), NumberAfter(text, u'x'), NumberAfter(text, u'@')};
}

void ApplyVideoModeText(const qzSharedString& text) {
    const qzVideoModeNumbers mode = ParseVideoMode(text);
    // The depth is not tested, so "1024x768" without a depth is accepted, while "1024@32" has
    // height 0 and is refused.
    if (mode.width <= 0 || mode.height <= 0) {
        ConsolePrintf(&g_Console, "^1\"%ls\" is no video mode (width x height @ bits): kept",
                      text.CStr());
    } else if (qzVideo* video = EngineVideo()) {
        video->SetVideoMode(g_Engine.Window(), {mode.width, mode.height}, 1);
    }
    g_Engine.RestartFrameTimer();
}

void ApplyConfiguredVideoMode() {
    // An empty text is the undefined variable that a watcher's attach created.
    const qzSharedString text = g_Variables.Get(u"VideoMode").Text();
    ApplyVideoModeText(text.IsEmpty() ? qzSharedString(kDefaultVideoMode) : text);
}

void SetWindowedVideoSize(int32_t width, int32_t height) {
    const qzSharedString text = FormatString(u"%dx%d@32", width, height);
    ApplyVideoModeText(text);
    g_Variables.Set(u"VideoMode", text);
}

// --- qzVideoPreset ---------------------------------------------------------------------------

void qzVideoPreset::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    if (!payload->row) {
        return;
    }
    const qzSharedString file =
        FormatString(u"Misc\\VideoPreset%ls.cfg", payload->row->internalName.CStr());
    // This step loads the lines and Run below executes them, which must happen before the base
    // class stores the row's name. Row "2" loads "Misc\VideoPreset2.cfg".
    if (!g_CommandQueue.LoadFile(file, false)) {
        ConsolePrintf(&g_Console, "^1The video preset %ls is missing: nothing was changed",
                      file.CStr());
        return;
    }
    g_CommandQueue.Run();
    qzConfigFunc::OnSelectionChanged(payload);
    MarkChanged();
}

void qzVideoPreset::OnEnabled(qzMenuEnabledMsg* payload) {
    if (payload->item && payload->item->internalName.ToInt() < 0) {
        payload->enabled = 0;
    }
}

// --- qzVideoMode -----------------------------------------------------------------------------

qzVideoMode::qzVideoMode()
    : watcher([](const qzSharedString& text) {
          // The empty text of a variable the registrar created keeps the start-up's mode.
          if (!text.IsEmpty()) {
              ApplyVideoModeText(text);
          }
          return true;
      }) {}

void qzVideoMode::OnInitSelection(qzMenuItemInitSelectionMsg* payload) {
    // A mode already pending is kept, so a row chosen but not yet clicked is still the selection
    // the next time the list asks.
    if (pendingMode.IsEmpty()) {
        pendingMode = g_Variables.Get(u"VideoMode").Text();
    }
    // Without a stored mode the list shows the one in use.
    const qzVideo* video = EngineVideo();
    if (pendingMode.IsEmpty() && video) {
        pendingMode = FormatString(u"%dx%d@32", video->screenWidth, video->screenHeight);
    }
    payload->selection = pendingMode;
}

void qzVideoMode::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    if (payload->row) {
        pendingMode = payload->row->internalName;
    }
}

void qzVideoMode::OnUpdateItems(qzMenuItemUpdateItemsMsg* payload) {
    qzVideo* video = EngineVideo();
    // A list that already has rows is left as it is, so the modes are read from the device just
    // for an empty one.
    if (!payload->rows || !payload->rows->empty() || !video) {
        return;
    }
    const qzPropertyList& parameters = payload->parameters;
    const qzSharedString templateName = parameters.Get(u"Template").Text();
    std::map<qzSharedString, qzGameMenuItem*, ModeOrder> items;
    for (const qzVideo::Mode& mode : video->modes) {
        if (SkippedMode(mode)) {
            continue;
        }
        const qzSharedString text = FormatString(u"%dx%d@%d", mode.width, mode.height, mode.bits);
        // Checked before loading, so a size the device reports several times does not load the
        // template again.
        if (items.contains(text)) {
            continue;
        }
        std::vector<qzGameMenuItem*> roots;
        LoadMenu(roots, templateName, false, qzPropertyList());
        for (qzGameMenuItem* element : roots) {
            // The list owns its rows, not the loader's register of menu roots.
            ReleaseMenuRoot(element);
            // The template's first root becomes the row; emplace fails for further roots under the
            // same text, and these are deleted. Releasing them beforehand keeps the register from
            // holding a deleted element.
            if (!items.emplace(text, element).second) {
                delete element;
                continue;
            }
            element->internalName = text;
            ShowRowText(element, text);
        }
    }
    const float offsetX = parameters.Get(u"OffsetX").GetFloat(0.0f);
    const float offsetY =
        parameters.Contains(u"OffsetY") ? parameters.Get(u"OffsetY").GetFloat(0.0f) : 20.0f;
    // Rows are appended after the whole map is built, because a later mode may still sort before
    // an earlier one.
    for (const auto& [text, element] : items) {
        AppendListRow(payload, element, offsetX, offsetY);
    }
}

void qzVideoMode::OnEnabled(qzMenuEnabledMsg* payload) {
    const qzWindow* window = g_Engine.Window();
    if (!window || !window->IsFullScreen()) {
        payload->enabled = 0;
    }
}

void qzVideoMode::OnClicked(qzMenuMessage*) {
    if (pendingMode.IsEmpty()) {
        return;
    }
    ApplyVideoModeText(pendingMode);
    g_Variables.Set(u"VideoMode", pendingMode);
}
