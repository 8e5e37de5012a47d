// What a light's shadow passes need of the lighting renderer that draws it: the scene to render
// the shadow views through, the settings stack whose top record holds the frame's light-mask
// target, the shadow casters, and the screen quad. The lighting renderer implements it and
// passes itself; the lights sit below it and never see its class.
//
//     qzTexture* shadow = light->GetShadowTexture(context);
//     light->RenderObjectShadows(viewCamera, context);
//
// Main thread only.
#pragma once

#include "render/pipeline/render_settings.h"

#include <vector>

class qzEntity;
class qzSceneRenderer;
class qzShaderInstance;
class qzShaderVarSet;

class qzShadowContext {
public:
    virtual ~qzShadowContext() = default;
    // The scene the shadow cameras collect from and draw through; null without one.
    virtual qzSceneRenderer* ShadowScene() = 0;
    virtual qzRenderSettingsStack& SettingsStack() = 0;
    virtual const std::vector<qzEntity*>& ShadowCasterList() = 0;
    // The scene's variable set ("View", "Proj", "ViewProj", "CamPos"); null without one.
    virtual qzShaderVarSet* SceneVariableSet() = 0;
    // Draws the screen quad of the light volumes with the shader's "Default" technique into
    // the current target.
    virtual void DrawScreenQuad(qzShaderInstance* shader) = 0;
};
