/*
 * Defines the console commands of the road networks and adds them to an owner's command map. Each
 * registration hands over the same two static objects, so PAINTNODES looks up its level through
 * Owner() when it runs.
 */
#include "world/roads/road_network_commands.h"

#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/mlp.h"
#include "scene/level.h"
#include "world/roads/car_net.h"
#include "world/roads/fast_track.h"

namespace {

QZ_CONSOLE_COMMAND(qzShowNodesCommand, u"SHOWNODES");
QZ_CONSOLE_COMMAND(qzPaintNodesCommand, u"PAINTNODES");

void qzShowNodesCommand::Execute(const qzSharedString&) {
    SetShowNodes(!ShowNodes());
}

void qzPaintNodesCommand::Execute(const qzSharedString& arguments) {
    auto* level = dynamic_cast<qzLevelMLP*>(Owner());
    // An owner that is missing or is not a level gives null here and ends in the message below.
    qzCarNet* network = level != nullptr ? level->roadNetworks[1] : nullptr;
    if (network == nullptr) {
        ConsolePrintf(&g_Console, "PAINTNODES: no road network is loaded");
        return;
    }
    qzSharedString fileName = arguments.Trim();
    if (fileName.IsEmpty()) {
        fileName = u"TrackImage.TGA";
    }
    network->PaintNodes(fileName);
}

}  // namespace

void RegisterRoadNetworkCommands(qzMLP& owner) {
    static qzShowNodesCommand showNodes;
    static qzPaintNodesCommand paintNodes;
    owner.AddCommand(&showNodes);
    owner.AddCommand(&paintNodes);
    if (auto* level = dynamic_cast<qzLevelMLP*>(&owner)) {
        RegisterTrackCommands(*level);
    }
}
