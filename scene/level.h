// The level runtime as the subsystems below the game session see it: the main-loop process of a
// loaded level, holding what the world's load steps, its physics ticks, the road networks,
// missions, cars and effects reach through it.
//
// The game session (race/) will own and drive levels and derive its level runtime from this
// class; until it does, the class carries only the members the lower folders read, and a test or
// a tool fills them in:
//
// - the world file's path, the level's name and the level's script path;
// - the entity manager in use (not owned);
// - the road-network pair: slot 0 is the traffic network (read second from the world file),
//   slot 1 the network cars attach to (read first); both are owned by whoever owns the networks
//   (the entity manager once they are added to it, or the world cache);
// - the seven message groups of the frame phases (scene/frame_messages.h), in the order they are
//   attached to the entity manager;
// - the physics world the world publishes, and the flag handed to the world's SetUpEntities;
// - the scene's shader variable set ("World"), which the client world publishes here (null
//   without one), and the player list: one entry a player, with the camera that follows the
//   player and the player's entity id (the session fills it; the renderers size their buffers
//   by its length);
// - the game context the level runs in (scene/game_context.h), null for a level that runs in
//   none; it is also the owner every mission object of the level answers to;
// - the player cameras as drivers steer them (scene/player_camera.h), and the binding of a
//   player's entry to the entity the player controls;
// - the game speed: the factor by which the level multiplies each frame's time before its
//   phases get it (1 after construction; a mission's slow motion lowers it for a while).
//
//     auto* level = dynamic_cast<qzLevelMLP*>(command.Owner());
//     if (level && level->entityManager) level->entityManager->AddEntity(entity);
//
// Main thread only.
#pragma once

#include "foundation/message_group.h"
#include "foundation/mlp.h"
#include "foundation/shared_string.h"

#include <cstdint>
#include <vector>

class qzCamera;
class qzCarNet;
class qzEntityManager;
class qzGameContext;
class qzPhysicsWorld;
class qzPlayerCamera;
class qzShaderVarSet;
class qzVisNode;

class qzLevelMLP : public qzMLP {
public:
    // The frame phases' groups, in the order they are attached to the entity manager.
    enum Group {
        kUserInputGroup,  // qzUserInput and qzPreUpdate
        kUpdateGroup,
        kFinalUpdateGroup,
        kPreRenderGroup,
        kGameResetGroup,
        kTriggerDestroyGroup,
        kTriggerPreCacheGroup,
        kGroupCount
    };

    qzLevelMLP();

    // The camera of player `index`, null when there is none (a level that runs without players
    // answers none; the level runtime answers its entity cameras).
    virtual qzPlayerCamera* GetPlayerCamera(int32_t index) const;
    // Binds player `index`'s entry to an entity (nothing for an index out of range).
    virtual void SetPlayerEntityId(int32_t index, int32_t entityId);

    qzSharedString worldPath;
    qzSharedString levelName;
    qzSharedString scriptPath;
    qzGameContext* gameContext = nullptr;  // not owned
    qzEntityManager* entityManager = nullptr;
    qzCarNet* roadNetworks[2] = {nullptr, nullptr};
    qzMessageGroup groups[kGroupCount];
    qzPhysicsWorld* physicsWorld = nullptr;  // the world's, published by it
    uint8_t bare = 0;                        // given to the world's SetUpEntities

    struct Player {
        qzCamera* camera = nullptr;  // not owned
        int32_t entityId = 0;
    };
    qzShaderVarSet* sceneVariables = nullptr;  // not owned
    std::vector<Player> players;
    // A scripted camera's visibility, used by the racing scene in place of its nearest node
    // while set; owned by the camera object, which withdraws it before it goes.
    qzVisNode* cameraVisNode = nullptr;
    float gameSpeed = 1.0f;
};
