// The mission root: `qzEditMission`, the one box of every mission graph whose runtime part is the
// mission's start object (`qzStartTrigger`). Its normal links are the start object's target list,
// the objects the mission starts with. It is red, titled "Mission", has no description lines,
// is 120 x 60 when new and cannot be deleted (category 4). Its settings are the "Mission" dialog,
// which the editor's window module shows through `qzMissionDialogs`:
//
//     qzTriggerNode* root = NewMissionRootNode();          // a new document's root
//     auto factory = NewMissionRootFactory();              // an opening document's, registered
//                                                          // with the reader last
//
// Links: the root links only with kind 0 and only to nodes of category 0 (a refused link beeps);
// any node may link to it. Connecting appends the target's id whatever the kind; disconnecting
// removes its first occurrence.
// Main thread only.
#pragma once

// Declared before the graph headers, which name it before they define it.
class qzGraphNode;

#include "editor/graph/edit_node.h"
#include "editor/nodes/mission_settings.h"
#include "mission/core/start_trigger.h"

#include <memory>

class qzNodeFactory;

// The window side of the root's settings: shows the "Mission" dialog on the settings; true on OK.
class qzMissionDialogs {
public:
    virtual ~qzMissionDialogs() = default;
    virtual bool RunMissionDialog(qzEditorWindow* parent, qzMissionSettings& settings) = 0;
};
// Installed by the editor's window module while the editor runs; null otherwise.
void SetMissionDialogs(qzMissionDialogs* dialogs);

class qzEditMission : public qzEditNode<qzEditMission, qzStartTrigger> {
    QZ_EDIT_CLASS(qzEditMission)
public:
    static constexpr qzGraphColour kSelectedColour = 0xFF0000;
    static constexpr qzGraphColour kNormalColour = 0x800000;

    qzEditMission();

    void ConnectTo(qzGraphNode& target, int32_t kind) override;
    void DisconnectFrom(qzGraphNode& target, int32_t kind) override;
    qzGraphSize GetSize() const override { return {120, 60}; }
    bool CanLinkTo(qzGraphNode& target, int32_t kind) override;
    bool CanBeLinkedFrom(qzGraphNode&, int32_t) override { return true; }
    // Without a dialog implementation (no window module) nothing changes: false.
    bool EditSettings(qzEditorWindow* parent) override;
};

// A root for a new document; its runtime part belongs to whoever adds it to a manager.
qzTriggerNode* NewMissionRootNode();
// The mission root's factory, under the start trigger's class id.
std::unique_ptr<qzNodeFactory> NewMissionRootFactory();
