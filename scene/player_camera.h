// A local player's camera as the drivers below the game session steer it.
//
// The entity camera (race/camera/entity_camera.h) is the camera of one local player; the human
// driver, which sits below the game session, binds the player's car to it, picks its mode from
// the camera keys and sets its look-back flag. This is what the driver may touch:
//
//     if (qzPlayerCamera* camera = level->GetPlayerCamera(playerIndex)) {
//         camera->followedId = carId;
//         camera->SetMode(defaultMode);
//         camera->lookBack = lookBackHeld ? 1 : 0;
//     }
//
// The selected mode is the camera's current mode, set directly (the camera keys pick it without
// the mode change's questions to the followed entity). Main thread only.
#pragma once

#include <cstdint>

class qzPlayerCamera {
public:
    virtual ~qzPlayerCamera() = default;
    // Switches mode; ignored while the camera is held (mode 16) or already in that mode.
    virtual void SetMode(int32_t mode) = 0;
    virtual int32_t SelectedMode() const = 0;
    virtual void SelectMode(int32_t mode) = 0;
    // Brings the camera to its target at once (the race start, when the player's car is set).
    virtual void Settle() {}

    int32_t followedId = 0;
    uint8_t lookBack = 0;
    // The player's control of the camera; the race rules clear both when the player finishes.
    uint8_t repositionAllowed = 1;
    uint8_t collisionAllowed = 1;
};
