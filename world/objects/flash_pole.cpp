// Flash poles: arming, the photograph, the screen's flash and the knocked-down pole.
#include "world/objects/flash_pole.h"

#include "app/engine.h"
#include "audio/audio.h"
#include "foundation/math/matrix.h"
#include "scene/game_context.h"
#include "scene/level.h"
#include "video/sprite_renderer.h"
#include "video/video.h"
#include "world/objects/car_services.h"

#include <algorithm>
#include <cmath>

qzFlitsPaal::qzFlitsPaal(qzLevelMLP* owner, const qzSharedString& soundPattern) {
    level = owner;
    breakSounds = FindSoundFiles(soundPattern);
}

void qzFlitsPaal::OnGameReset(int32_t* unused) {
    qzDamageObject::OnGameReset(unused);
    flash = 0.0f;
    // The timer starts negative and counts up; the pole is armed once it reaches zero.
    armingTimer = kArmingTime;
}

void qzFlitsPaal::OnUpdate(float* elapsed) {
    const float dt = *elapsed;
    // A pole without hit points also loses a flash still fading, so the screen clears at once.
    if (hitPoints == 0.0f) {
        flash = 0.0f;
        return;
    }
    armingTimer += dt;
    // While arming, flash is already 0 and the max holds it there. The step that brings a flash
    // down to 0 still returns, so the next photograph comes one update later at the earliest.
    if (flash != 0.0f || armingTimer < 0.0f) {
        flash = std::max(0.0f, flash - dt * 0.25f);
        return;
    }
    qzEntityManager* manager = Manager();
    if (level == nullptr || manager == nullptr) {
        return;
    }
    const qzVector3 facing =
        Vector3Scale(Vector3Rotate({0.0f, 0.0f, 1.0f}, QuaternionToMatrix(orientation)), -1.0f);
    for (const qzLevelMLP::Player& player : level->players) {
        qzEntity* entity = manager->GetEntity(player.entityId);
        auto* car = dynamic_cast<qzSpeedCameraCar*>(entity);
        if (car == nullptr || entity->GetManager() == nullptr) {
            continue;
        }
        qzVector3 d = Vector3Subtract(car->SpeedCameraPosition(), position);
        const float distanceSquared = Vector3LengthSquared(d);
        // A distance of exactly zero has no direction to normalise, so that car is passed over.
        // The range check works on the square and needs no root.
        if (distanceSquared >= kRangeSquared || distanceSquared == 0.0f) {
            continue;
        }
        if (Vector3Length(car->SpeedCameraVelocity()) <= kSpeedLimit) {
            continue;
        }
        Vector3Normalize(d);
        // Both vectors have unit length here, so the dot product is the cosine of the angle
        // between the pole's facing and the car; 0.707 is about 45 degrees.
        if (Vector3Dot(facing, d) <= kFacingCosine) {
            continue;
        }
        car->Photographed(qzSpeedCameraRecord{});
        // The loop goes on after a hit, so several cars that qualify in the same update are each
        // photographed.
        flash = 1.0f;
        if (qzAudio* audio = EngineAudio()) {
            audio->PlaySoundEx(u"Flash.WAV", position, 100.0f, 1000.0f, 1.0f, nullptr);
        }
    }
}

void qzFlitsPaal::OnVisTest(qzVisTest* test) {
    if (test->camera == &camera) {
        return;
    }
    test->word = 0;
    if (!Broken()) {
        qzWorldObject::OnVisTest(test);
        test->render = 1;
    }
    // The flash covers the whole screen, so within 1000 units the pole asks to be drawn even when
    // it is itself out of view.
    if (flash != 0.0f && test->camera != nullptr &&
        Vector3LengthSquared(Vector3Subtract(test->camera->GetPosition(), position)) <
            1000.0f * 1000.0f) {
        test->visible = 1;
        test->render = 1;
    }
}

void qzFlitsPaal::OnRender(qzRender* render) {
    if (render->pass != kFlashPass || flash == 0.0f) {
        return;
    }
    qzSpriteRenderer* sprites = g_Engine.spriteRenderer;
    auto* video = dynamic_cast<qzVideo*>(g_Engine.Video());
    if (sprites == nullptr || video == nullptr) {
        return;
    }
    sprites->ResetVirtualResolution();
    const qzFloatRect screen{0.0f, 0.0f, static_cast<float>(video->screenWidth),
                             static_cast<float>(video->screenHeight)};
    // The power makes the white drop much faster than flash does: at 1 the alpha is 0.5, and at
    // 0.9, after 0.4 seconds, it is about 0.036.
    sprites->FillRect(screen, {1.0f, 1.0f, 1.0f, 0.5f * std::pow(flash, 25.0f)}, SpriteShaderAlpha);
}

void qzFlitsPaal::Break(int32_t attacker) {
    if (level != nullptr && level->gameContext != nullptr && level->gameContext->HasGhostFile()) {
        qzEntityManager* manager = Manager();
        qzEntity* entity = manager != nullptr ? manager->GetEntity(attacker) : nullptr;
        // A missing manager or an unknown attacker leaves entity null, and the cast then gives
        // null too, so only the base class's break follows.
        if (auto* car = dynamic_cast<qzSpeedCameraCar*>(entity)) {
            car->KnockedDownPole(5.0f);
        }
    }
    qzDamageObject::Break(attacker);
}
