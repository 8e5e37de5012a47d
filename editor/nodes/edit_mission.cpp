/*
 * Puts the mission's start object on the graph as its root box. Link edits write straight to the
 * object's list of target ids, while settings edits go through a copy shown by a dialog that must
 * have been installed beforehand.
 */
#include "editor/nodes/edit_mission.h"

#include "editor/graph/node_factory.h"

#include <algorithm>

namespace {

qzMissionDialogs* g_Dialogs = nullptr;

}  // namespace

void SetMissionDialogs(qzMissionDialogs* dialogs) {
    g_Dialogs = dialogs;
}

qzEditMission::qzEditMission() {
    SetDisplayName(u"Mission");
    SetCategory(kMissionRootCategory);
    SetSelectedColor(kSelectedColour);
    SetNormalColor(kNormalColour);
    SetTitleColor(0xFFFFFF);
    SetTextColor(0xFFFFFF);
}

void qzEditMission::ConnectTo(qzGraphNode& target, int32_t) {
    Targets().push_back(target.GetRuntimeId());
}

void qzEditMission::DisconnectFrom(qzGraphNode& target, int32_t) {
    // The remaining ids keep their order: removing 5 from 5, 9, 5 leaves 9, 5. An id that is not
    // listed changes nothing.
    std::vector<int32_t>& targets = Targets();
    auto found = std::find(targets.begin(), targets.end(), target.GetRuntimeId());
    if (found != targets.end()) {
        targets.erase(found);
    }
}

bool qzEditMission::CanLinkTo(qzGraphNode& target, int32_t kind) {
    return kind == kLinkNormal && target.GetCategory() == 0;
}

bool qzEditMission::EditSettings(qzEditorWindow* parent) {
    if (g_Dialogs == nullptr) {
        return false;
    }
    // The dialog works on a copy, so cancelling leaves the trigger untouched.
    qzMissionSettings settings = qzMissionSettings::FromTrigger(*this);
    if (!g_Dialogs->RunMissionDialog(parent, settings)) {
        return false;
    }
    settings.ApplyTo(*this);
    return true;
}

qzTriggerNode* NewMissionRootNode() {
    return new qzEditMission;
}

std::unique_ptr<qzNodeFactory> NewMissionRootFactory() {
    return std::make_unique<qzNodeFactoryOf<qzEditMission>>();
}
