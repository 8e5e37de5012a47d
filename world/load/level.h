// The level runtime as the world sees it: the main-loop process of a loaded level, holding what
// the world's load steps and the road networks reach through it.
//
// The race session will own and drive levels; until it does, this class carries only the
// members the world needs: the world file's path and the level's name, the entity manager in
// use (not owned) and the road-network pair. Slot 0 of the pair is the traffic network (read
// second from the world file), slot 1 the network cars attach to (read first); both are owned
// by whoever owns the networks (the entity manager once they are added to it).
#pragma once

#include "foundation/mlp.h"
#include "foundation/shared_string.h"

class qzCarNet;
class qzEntityManager;

class qzLevelMLP : public qzMLP {
public:
    qzSharedString worldPath;
    qzSharedString levelName;
    qzEntityManager* entityManager = nullptr;
    qzCarNet* roadNetworks[2] = {nullptr, nullptr};
};
