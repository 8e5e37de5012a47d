// The visibility tools' console commands. They exist for a level only when it was set up with
// the debug flag (DEBUG 1); each acts on the racing scene that registered them, and does
// nothing once that scene is gone.

#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/file_system.h"
#include "scene/level.h"
#include "world/visibility/racing_scene.h"

namespace {

// RegisterCommands sets this and ForgetVisCommandsScene clears it. The command objects are static
// and outlive the scene, so every handler tests the pointer before using it.
qzRacingScene* g_commandScene = nullptr;

// A number argument, or the default when it reads as 0 (none, empty, "0" or no number).
float NumberOr(const qzSharedString& arguments, float fallback) {
    const float value = arguments.ToFloat();
    return value != 0.0f ? value : fallback;
}

QZ_CONSOLE_COMMAND(qzTrafficVisCommand, u"TRAFFICVIS");
QZ_CONSOLE_COMMAND(qzGridVisCommand, u"GRIDVIS");
QZ_CONSOLE_COMMAND(qzCamVisCommand, u"CAMVIS");
QZ_CONSOLE_COMMAND(qzVisEnableCommand, u"VISENABLE");
QZ_CONSOLE_COMMAND(qzVisSplitCommand, u"VISSPLIT");
QZ_CONSOLE_COMMAND(qzVisCompileCommand, u"VISCOMPILE");
QZ_CONSOLE_COMMAND(qzNodeVisCompileCommand, u"NODEVISCOMPILE");
QZ_CONSOLE_COMMAND(qzVisMergeCommand, u"VISMERGE");
QZ_CONSOLE_COMMAND(qzVisSaveCommand, u"VISSAVE");
QZ_CONSOLE_COMMAND(qzShowVisNodesCommand, u"SHOWVISNODES");
QZ_CONSOLE_COMMAND(qzVisClearCommand, u"VISCLEAR");

void qzTrafficVisCommand::Execute(const qzSharedString& arguments) {
    if (g_commandScene != nullptr) {
        g_commandScene->GenerateRoadNodes(NumberOr(arguments, 50.0f));
    }
}

void qzGridVisCommand::Execute(const qzSharedString& arguments) {
    if (g_commandScene != nullptr) {
        g_commandScene->GenerateGridNodes(NumberOr(arguments, 250.0f));
    }
}

void qzCamVisCommand::Execute(const qzSharedString&) {
    if (g_commandScene != nullptr) {
        g_commandScene->AddCameraNode();
    }
}

void qzVisEnableCommand::Execute(const qzSharedString& arguments) {
    if (g_commandScene == nullptr) {
        return;
    }
    // Without an argument the switch flips; with one, the argument's number decides, so repeating
    // "VISENABLE 1" leaves visibility on.
    if (arguments.IsEmpty()) {
        g_commandScene->SetVisEnabled(g_commandScene->visEnabled != 0 ? 0 : 1);
    } else {
        g_commandScene->SetVisEnabled(arguments.ToInt() != 0 ? 1 : 0);
    }
}

void qzVisSplitCommand::Execute(const qzSharedString& arguments) {
    if (g_commandScene != nullptr) {
        g_commandScene->SplitVisNodes(NumberOr(arguments, 50.0f));
    }
}

void qzVisCompileCommand::Execute(const qzSharedString&) {
    if (g_commandScene != nullptr) {
        g_commandScene->CompileVis(true);
    }
}

void qzNodeVisCompileCommand::Execute(const qzSharedString&) {
    // Differs from VISCOMPILE in the collect flag alone. In qzVisSet::IssueOcclusionQueries a
    // false flag leaves out the queries for the queue's visible entities, while nodes and
    // qzVisRender handlers are still tested.
    if (g_commandScene != nullptr) {
        g_commandScene->CompileVis(false);
    }
}

void qzVisMergeCommand::Execute(const qzSharedString& arguments) {
    if (g_commandScene != nullptr) {
        // The factor applies to the typed number as well as to the default: no argument gives 50 x
        // 2.1 = 105, and "VISMERGE 100" gives 210.
        g_commandScene->MergeVisNodes(NumberOr(arguments, 50.0f) * 2.1f);
    }
}

void qzVisSaveCommand::Execute(const qzSharedString& arguments) {
    if (g_commandScene == nullptr) {
        return;
    }
    const qzSharedString path =
        arguments.IsEmpty() ? qzSharedString(u"Maps\\World.QZV") : arguments;
    // The test comes before SaveVis, so a refused path never reaches the file code. The default
    // path goes through the same test and passes it.
    if (!IsVisSavePathAllowed(path)) {
        ConsolePrintf(&g_Console,
                      "VISSAVE %ls: only paths inside the write folder are written (no \"..\", "
                      "not absolute); nothing saved",
                      path.CStr());
        return;
    }
    g_commandScene->SaveVis(path);
}

void qzShowVisNodesCommand::Execute(const qzSharedString&) {
    if (g_commandScene != nullptr) {
        g_commandScene->showVisNodes = g_commandScene->showVisNodes != 0 ? 0 : 1;
    }
}

void qzVisClearCommand::Execute(const qzSharedString&) {
    if (g_commandScene != nullptr) {
        g_commandScene->ClearVisNodes();
    }
}

}  // namespace

// Judges the text of the path alone and never looks at the disk. An empty path, a leading slash of
// either kind and a colon anywhere are refused at once, the colon because it also covers drive
// forms such as "C:x". After that the path is cut at both kinds of slash and each part is
// compared.
bool IsVisSavePathAllowed(const qzSharedString& path) {
    const std::u16string text(path.CStr(), static_cast<size_t>(path.Length()));
    if (text.empty() || text[0] == u'/' || text[0] == u'\\' ||
        text.find(u':') != std::u16string::npos) {
        return false;
    }
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of(u"\\/", start);
        if (end == std::u16string::npos) {
            end = text.size();
        }
        // The whole part must equal "..": "Maps\..\a" is refused at its second part, while
        // "Maps\a..b" passes.
        if (text.compare(start, end - start, u"..") == 0) {
            return false;
        }
        // Steps over the separator. After the last part this is size + 1, which ends the loop; a
        // path ending in a slash gets one more round on an empty part, which matches nothing.
        start = end + 1;
    }
    return true;
}

void ForgetVisCommandsScene(const qzRacingScene* scene) {
    // The comparison matters when scenes overlap: if A registers, then B, and A goes afterwards,
    // the commands must keep acting on B.
    if (g_commandScene == scene) {
        g_commandScene = nullptr;
    }
}

void qzRacingScene::RegisterCommands() {
    // Leaving here also leaves g_commandScene as it was, so a level without the debug flag does
    // not take the commands over from another scene.
    if (!g_Debug || owner_ == nullptr) {
        return;
    }
    // Built once, on the first call that gets this far, and shared by every level registered
    // later; only the scene they act on changes.
    static qzTrafficVisCommand trafficVis;
    static qzGridVisCommand gridVis;
    static qzCamVisCommand camVis;
    static qzVisEnableCommand visEnable;
    static qzVisSplitCommand visSplit;
    static qzVisCompileCommand visCompile;
    static qzNodeVisCompileCommand nodeVisCompile;
    static qzVisMergeCommand visMerge;
    static qzVisSaveCommand visSave;
    static qzShowVisNodesCommand showVisNodes;
    static qzVisClearCommand visClear;
    qzConsoleCommand* commands[] = {&trafficVis, &gridVis,      &camVis,         &visEnable,
                                    &visSplit,   &visCompile,   &nodeVisCompile, &visMerge,
                                    &visSave,    &showVisNodes, &visClear};
    for (qzConsoleCommand* command : commands) {
        owner_->AddCommand(command);
    }
    g_commandScene = this;
}
