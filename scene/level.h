// The level runtime as the subsystems below the game session see it: the main-loop process of a
// loaded level, holding what the world's load steps, the road networks, missions, cars and
// effects reach through it.
//
// The game session (race/) will own and drive levels and derive its level runtime from this
// class; until it does, the class carries only the members the lower folders read:
//
// - the world file's path, the level's name and the level's script path;
// - the entity manager in use (not owned);
// - the road-network pair: slot 0 is the traffic network (read second from the world file),
//   slot 1 the network cars attach to (read first); both are owned by whoever owns the networks
//   (the entity manager once they are added to it);
// - the game context the level runs in (scene/game_context.h), null for a level that runs in
//   none; it is also the owner every mission object of the level answers to.
//
//     auto* level = dynamic_cast<qzLevelMLP*>(command.Owner());
//     if (level && level->entityManager) level->entityManager->AddEntity(entity);
//
// Main thread only.
#pragma once

#include "foundation/mlp.h"
#include "foundation/shared_string.h"

class qzCarNet;
class qzEntityManager;
class qzGameContext;

class qzLevelMLP : public qzMLP {
public:
    qzSharedString worldPath;
    qzSharedString levelName;
    qzSharedString scriptPath;
    qzEntityManager* entityManager = nullptr;
    qzCarNet* roadNetworks[2] = {nullptr, nullptr};
    qzGameContext* gameContext = nullptr;  // not owned
};
