/*
 * Creates, reads, writes and test-runs one mission graph whose objects live in an entity manager.
 * The pointers in nodes_ and root_ are borrowed: releasing the manager deletes what they point to.
 * NewDocument or OpenDocument sets root_, SaveMission needs it, and RunMission is a SaveMission to
 * a temporary name followed by handing that file to the game; RunSelection dumps chosen objects
 * instead. g_MissionEditor.currentEntityManager is shared with the rest of the editor, so the
 * constructor sets it and the manager's deleter clears it.
 */
#include "editor/app/mission_document.h"

#include "app/engine.h"
#include "editor/graph/graph_node.h"
#include "editor/graph/node_factory.h"
#include "editor/nodes/edit_mission.h"
#include "foundation/console.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "net/transport/net_nodes.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"

#include "editor/app/mission_editor.h"

namespace {

void ReleaseManager(qzNetHost* manager) {
    if (manager == nullptr) {
        return;
    }
    // Another document may have become the current one since, so the shared pointer is cleared
    // only while it still names this manager; otherwise it would be left pointing at a released
    // one.
    if (g_MissionEditor.currentEntityManager == manager) {
        g_MissionEditor.currentEntityManager = nullptr;
    }
    manager->Release();
}

qzLevelRuntime* RunningLevel() {
    qzGameRoot* game = CurrentGameRoot();
    return game != nullptr ? game->Level() : nullptr;
}

void RestoreWorkingFolder() {
    if (CurrentGameRoot() != nullptr) {
        g_Engine.RestoreCurrentDirectory();
    }
}

}  // namespace

bool MissionEditorGameRunning() {
    return RunningLevel() != nullptr;
}

qzMissionDocument::qzMissionDocument() : manager_(new qzNetHost, &ReleaseManager) {
    g_MissionEditor.currentEntityManager = manager_.get();
}

qzMissionDocument::~qzMissionDocument() {
    // The manager deletes every runtime object, and with each its node.
    manager_.reset();
    // These pointers are dangling by now: they may be dropped but not followed.
    nodes_.clear();
}

qzEntityManager* qzMissionDocument::GetEntityManager() {
    return manager_.get();
}

bool qzMissionDocument::NewDocument() {
    qzTriggerNode* root = NewMissionRootNode();
    const qzGraphSize size = root->GetSize();
    // Left, top, right, bottom: a root of 120 x 60 gets the rectangle 100, 100, 220, 160.
    root->SetRect({100, 100, 100 + size.width, 100 + size.height});
    manager_->AddEntity(root->GetRuntimeObject());
    nodes_.push_back(root);
    root_ = root;
    return true;
}

bool qzMissionDocument::OpenDocument(const qzSharedString& path) {
    RestoreWorkingFolder();
    qzSerializeLoad reader;
    reader.SetOwner(RunningLevel());
    reader.SetEntityManager(manager_.get());
    // Made once and kept for later openings. The member is declared before manager_, so it is
    // destroyed after it.
    if (!rootFactory_) {
        rootFactory_ = NewMissionRootFactory();
    }
    rootFactory_->SetDocument(this);
    RegisterNodeFactories(reader, this, rootFactory_.get());
    std::vector<int32_t> roots;
    reader.ReadDump(path, roots, true);
    incompleteFile_ = reader.Stopped() ? path : qzSharedString();
    root_ = nullptr;
    if (!roots.empty()) {
        // A first root whose node is of another type leaves root_ null, and the opening answers
        // false although nodes may have been added.
        root_ = dynamic_cast<qzTriggerNode*>(FindNodeOfEntity(manager_.get(), roots.front()));
    }
    return root_ != nullptr;
}

bool qzMissionDocument::SaveMission(const qzSharedString& path) {
    if (root_ == nullptr) {
        ConsolePrintf(&g_Console, "^1%ls was not saved: the document has no mission root",
                      path.CStr());
        return false;
    }
    // Letter case is ignored: after a partial read of "Scripts\Demo.qzScript", saving to
    // "scripts\demo.qzscript" is refused as well.
    if (!incompleteFile_.IsEmpty() && incompleteFile_.EqualsNoCase(path)) {
        ConsolePrintf(&g_Console,
                      "^1%ls was not saved: it was read only in part, and saving over it would "
                      "lose the objects not read",
                      path.CStr());
        return false;
    }
    const int32_t rootId = root_->GetRuntimeId();
    qzSerializeSave writer;
    writer.SetEntityManager(manager_.get());
    writer.SetDataVersion(kEditorDataVersion);
    bool saved = writer.WriteDumpOfRoot(path, rootId);
    qzSerializeSave swapped;
    swapped.SetEntityManager(manager_.get());
    swapped.SetDataVersion(kEditorDataVersion);
    swapped.SetSwap(true);
    // The write stands before the && so that the swapped copy is attempted even when the first
    // file failed; a failure of either makes the result false.
    saved = swapped.WriteDumpOfRoot(FormatString(u"%lsWII", path.CStr()), rootId) && saved;
    RestoreWorkingFolder();
    return saved;
}

bool qzMissionDocument::SaveSelection(const qzSharedString& path,
                                      const std::vector<int32_t>& rootIds) {
    qzSerializeSave writer;
    writer.SetEntityManager(manager_.get());
    writer.SetDataVersion(kEditorDataVersion);
    return writer.WriteDump(path, rootIds);
}

qzSharedString qzMissionDocument::TempScriptBeside(const qzSharedString& documentPath) {
    const int32_t slash = documentPath.FindLastChar(u'\\', 1, documentPath.Length() - 1);
    // The + 1 keeps the backslash: in "Scripts\Demo.qzScript" it is at index 7, so the first 8
    // characters, "Scripts\", are the folder.
    const qzSharedString folder = documentPath.Mid(0, slash + 1);
    return folder.Concat(u"Temp.qzScript");
}

bool qzMissionDocument::RunMission(const qzSharedString& documentPath) {
    if (!MissionEditorGameRunning()) {
        ConsolePrintf(&g_Console, "Run mission: no game runs a level to run the mission in");
        return false;
    }
    const qzSharedString name = TempScriptBeside(documentPath);
    if (!SaveMission(name)) {
        return false;
    }
    return RunScriptInGame(name, true);
}

bool qzMissionDocument::RunSelection(const std::vector<qzGraphNode*>& selection) {
    if (!MissionEditorGameRunning()) {
        ConsolePrintf(&g_Console, "Run selection: no game runs a level to run the objects in");
        return false;
    }
    std::vector<int32_t> ids;
    for (qzGraphNode* node : selection) {
        if (node != nullptr && node->GetRuntimeObject() != nullptr) {
            ids.push_back(node->GetRuntimeId());
        }
    }
    const bool saved = SaveSelection(u"Temp.qzScript", ids);
    // SaveSelection, unlike SaveMission, does not restore the working folder, so it is done here
    // before the relative name goes to the game.
    RestoreWorkingFolder();
    return saved && RunScriptInGame(u"Temp.qzScript", true);
}
