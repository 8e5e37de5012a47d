// The mission editor's document apart from its windows: one mission graph, its entity manager,
// its root node and its node list, and the file operations of the document (new, open, save with
// the byte-swapped copy, the dump of a selection) and of the two run commands. The window
// module's document class holds one and forwards to it.
//
//     qzMissionDocument document;
//     document.OpenDocument(u"Scripts\\Demo.qzScript");    // one node per object of the file
//     document.SaveMission(u"Scripts\\Demo.qzScript");     // and "Scripts\Demo.qzScriptWII"
//     document.RunMission(u"Scripts\\Demo.qzScript");      // "Scripts\Temp.qzScript" in the game
//
// The entity manager is a network host node used only as a manager (no socket): its ids start
// at 3, so a new document's root has id 3. Nodes are owned through their runtime parts by the
// manager; releasing the manager (when the document goes) deletes them.
//
// A mission file is read through the mission reader with the editor's node factories as its
// creators, so every object arrives as a node; the root is the node of the file's first root.
// It is written as a dump of the root (data version 75): the file, and beside it the same dump
// with every 32-bit word big-endian, its name the path with "WII" appended.
//
// Decisions:
// - A save reports failure: when either file could not be written (the writer says why on the
//   console) or the document has no root (a file that yielded none), SaveMission answers false
//   and the window says the mission was not saved.
// - A file whose reading stopped early (an object kind the editor cannot make yet, or damage)
//   is never saved over: the graph holds only what was read before, so SaveMission refuses
//   that path with a console line; Save As to another name, and the run commands, still work.
// - The run commands need a game with a level; without one they say so on the console. Run
//   mission writes "Temp.qzScript" in the document's folder, or in the current folder for a
//   document never saved (never at the root of the disk).
// Main thread only.
#pragma once

#include "editor/graph/graph_document.h"
#include "foundation/shared_string.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzEntityManager;
class qzGraphNode;
class qzNetHost;
class qzNodeFactory;
class qzTriggerNode;

// The header's data version of the editor's files.
inline constexpr int32_t kEditorDataVersion = 75;

class qzMissionDocument final : public qzGraphDocument {
public:
    qzMissionDocument();
    ~qzMissionDocument();
    qzMissionDocument(const qzMissionDocument&) = delete;
    qzMissionDocument& operator=(const qzMissionDocument&) = delete;

    // A document with its mission root at (100, 100).
    bool NewDocument();
    // Rebuilds the graph from a mission file; false (nothing read) when it yields no root.
    bool OpenDocument(const qzSharedString& path);
    // The file and its "WII" copy; false when the mission is not saved whole.
    bool SaveMission(const qzSharedString& path);
    // A dump whose roots are the given runtime ids.
    bool SaveSelection(const qzSharedString& path, const std::vector<int32_t>& rootIds);
    // Run mission: saves beside the document's path (empty: never saved) as "Temp.qzScript" and
    // hands it to the game. False when there is no game or the save failed.
    bool RunMission(const qzSharedString& documentPath);
    // Run selection: "Temp.qzScript" with the selected nodes' runtime objects as roots.
    bool RunSelection(const std::vector<qzGraphNode*>& selection);

    // The name run mission writes for a document path.
    static qzSharedString TempScriptBeside(const qzSharedString& documentPath);

    // qzGraphDocument
    void AppendNode(qzGraphNode* node) override { nodes_.push_back(node); }
    std::vector<qzGraphNode*>& Nodes() override { return nodes_; }
    qzEntityManager* GetEntityManager() override;

    qzTriggerNode* Root() const { return root_; }
    // Whether the file opened was read only in part.
    bool ReadIncomplete() const { return !incompleteFile_.IsEmpty(); }

private:
    // The root's factory of the last opening; it outlives the nodes it made.
    std::unique_ptr<qzNodeFactory> rootFactory_;
    std::unique_ptr<qzNetHost, void (*)(qzNetHost*)> manager_;
    // The file read when its reading stopped early (an object the editor cannot make, or a
    // damaged file): saving over it would lose what was not read.
    qzSharedString incompleteFile_;
    qzTriggerNode* root_ = nullptr;
    std::vector<qzGraphNode*> nodes_;
};

// Whether a game with a level runs, which the run commands hand their script to.
bool MissionEditorGameRunning();
