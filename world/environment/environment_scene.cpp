/*
 * Keeps the one scene pointer that off-screen views share, null until a scene is set.
 */
#include "world/environment/environment_scene.h"

namespace {

qzEnvironmentScene* g_EnvironmentScene = nullptr;

}  // namespace

qzEnvironmentScene* EnvironmentScene() {
    return g_EnvironmentScene;
}

void SetEnvironmentScene(qzEnvironmentScene* scene) {
    g_EnvironmentScene = scene;
}
