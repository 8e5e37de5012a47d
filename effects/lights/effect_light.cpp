/*
 * Gives a plain light a lifetime, a colour fade, an offset within its effect and an intensity
 * driven by a variable. Description elements or a node property fill in the fields, and entering
 * the scene computes the first colour and switches the light on. Each update then derives the
 * colour from the age, recomputes the parameters, advances the age and ends the light at its TTL.
 * Messages for placement and intensity change the same fields, and those handlers also call
 * UpdateParameters once they have done so.
 */
#include "effects/lights/effect_light.h"

#include "effects/lights/light_container.h"
#include "effects/system/effect_elements.h"
#include "foundation/math/matrix.h"
#include "model/mesh/advanced_mesh.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// How far the colour has gone from Diffuse0 towards Diffuse1, in 0..1.
float FadeShare(float age, float ttl, float fadeStart, float fadeSpeed) {
    // The speed stretches the window, so a larger value fades more slowly. TTL 0.5, start 0.1 and
    // speed 1 give a window of 0.4, and age 0.3 is halfway. Speed 2 gives 0.8, and the fade is
    // just halfway when the light ends.
    const float window = (ttl - fadeStart) * fadeSpeed;
    // Catches a zero, infinite or NaN window; the colour then switches in one step at the fade
    // start.
    if (!(window != 0.0f) || !std::isfinite(window)) {
        return age >= fadeStart ? 1.0f : 0.0f;
    }
    // With the default TTL of 1e12 and speed 1 the share stays near 0, so a light given no TTL
    // holds its first colour.
    const float share = (age - fadeStart) / window;
    // Comparisons with NaN are false, so std::clamp could not bring one into range.
    if (std::isnan(share)) {
        return 0.0f;
    }
    return std::clamp(share, 0.0f, 1.0f);
}

// Makes the light for a model node that carries the attachment. Only the lifetime is read from the
// node's properties; type, colours and offsets keep their defaults.
class qzLightAttachmentFactory final : public qzAttachmentFactory {
public:
    qzEntity* CreateNodeEntity(qzAdvancedMesh*, qzSubmesh*, const qzPropertyList& properties,
                               bool*) override {
        auto* light = new qzEffectLight;
        light->ReadTTL(properties);
        return light;  // follows its node: the keep flag stays set
    }
};

}  // namespace

qzEffectLight::qzEffectLight() {
    persistent = 1;
}

void qzEffectLight::OnSceneAdd(uint8_t*) {
    // The fade writes the diffuse colour and intensity, so it runs before the parameters are
    // recomputed. Switching on comes last, when both are in place.
    ApplyFade();
    UpdateParameters();
    TurnOn();
}

void qzEffectLight::OnSceneDel(uint8_t*) {}

void qzEffectLight::ApplyFade() {
    const float b = FadeShare(age, ttl, fadeStart, fadeSpeed);
    float colour[4];
    for (int i = 0; i < 4; ++i) {
        colour[i] = diffuse0[i] + (diffuse1[i] - diffuse0[i]) * b;
    }
    diffuseColour = {colour[0], colour[1], colour[2]};
    // The fourth component fades like the others before it is scaled: 3 fading to 0 is 1.5 at
    // halfway, and an intensity of 0.5 makes that 0.75.
    diffuseIntensity = colour[3] * intensity;
}

void qzEffectLight::OnUpdate(float* elapsed) {
    ApplyFade();
    UpdateParameters();
    // A null step counts as no time passed. With steps of 0.2 and a TTL of 0.5 the light ends in
    // its third update, and the last colour it computed is that of age 0.4.
    age += elapsed != nullptr ? *elapsed : 0.0f;
    if (age >= ttl) {
        // Has to come before Destroy, after which the object may no longer exist.
        TurnOff();
        Destroy(0);  // may delete this object at once when no manager owns it
    }
}

void qzEffectLight::OnUpdateOrientation(qzUpdateOrientationMsg* payload) {
    if (payload == nullptr) {
        return;
    }
    const qzMatrix& placement = payload->placement;
    // The offset is in the effect's own axes: (0, 20, 0) under an unturned placement at (100, 0,
    // 0) gives (100, 20, 0).
    position = placement.TransformPoint(positionOffset);
    // The placement's rotation after the offset's, with the translation left out.
    qzMatrix rotation = placement;
    rotation.m[3] = rotation.m[7] = rotation.m[11] = 0.0f;
    // The transpose taken of this product equals its inverse only for a pure rotation, so the step
    // relies on a placement without scale.
    const qzMatrix turned = MatrixMultiply(QuaternionToMatrix(orientationOffset), rotation);
    // A light keeps the inverse of the turn it looks along (render/lights/fast_light.h).
    orientation = QuaternionFromMatrix3(MatrixTranspose(turned));
    UpdateParameters();
}

void qzEffectLight::OnUpdateEffectVar(qzUpdateEffectVarMsg* payload) {
    if (payload == nullptr) {
        return;
    }
    // A null name is compared as empty text, so it matches a light that names no variable.
    const char16_t* name = payload->name != nullptr ? payload->name : u"";
    if (!intensityVariable.EqualsNoCase(name)) {
        return;
    }
    // A null value counts as 0. The factor enters the diffuse intensity when ApplyFade next runs,
    // which is not in this method.
    intensity = payload->value != nullptr ? ParseFloat(payload->value) : 0.0f;
    UpdateParameters();
}

void qzEffectLight::ReadTTL(const qzPropertyList& properties) {
    // Replaces the nearly endless default even when the property is missing.
    ttl = properties.Get(u"TTL").GetFloat(0.0f);
}

void qzEffectLight::OnDescriptionElement(qzDescriptionStack& stack, const char* element,
                                         const char** attributes) {
    stack.Push(this);
    if (DescriptionNameIs(element, "Light")) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "TTL")) {
                ttl = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "Type")) {
                if (DescriptionNameIs(value, "Directional")) {
                    SetLightType(kDirectional);
                } else if (DescriptionNameIs(value, "Omni")) {
                    SetLightType(kOmni);
                } else if (DescriptionNameIs(value, "Spot")) {
                    SetLightType(kSpot);
                }
            } else if (DescriptionNameIs(key, "IntensityVar")) {
                intensityVariable = DescriptionText(value);
            }
        });
    } else if (DescriptionNameIs(element, "Fade")) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "Start")) {
                fadeStart = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "Speed")) {
                fadeSpeed = DescriptionFloat(value);
            }
        });
    } else if (DescriptionNameIs(element, "Pos")) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "x")) {
                positionOffset.x = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "y")) {
                positionOffset.y = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "z")) {
                positionOffset.z = DescriptionFloat(value);
            }
        });
    } else if (DescriptionNameIs(element, "Diffuse0")) {
        ReadColourAttributes(attributes, diffuse0);
    } else if (DescriptionNameIs(element, "Diffuse1")) {
        ReadColourAttributes(attributes, diffuse1);
    } else if (DescriptionNameIs(element, "Specular")) {
        // The light keeps specular colour and intensity apart, while ReadColourAttributes works on
        // four floats in a row, hence the copy out and back.
        float colour[4] = {specularColour.x, specularColour.y, specularColour.z, specularIntensity};
        ReadColourAttributes(attributes, colour);
        specularColour = {colour[0], colour[1], colour[2]};
        specularIntensity = colour[3];
    } else if (DescriptionNameIs(element, "Attenuation")) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "ZNear")) {
                nearDistance = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "ZFar")) {
                farDistance = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "InnerAngle")) {
                // Descriptions give angles in degrees and the light stores radians: 45 becomes
                // about 0.785.
                innerAngle = DescriptionFloat(value) * kDegreesToRadians;
            } else if (DescriptionNameIs(key, "OuterAngle")) {
                outerAngle = DescriptionFloat(value) * kDegreesToRadians;
            }
        });
    } else if (DescriptionNameIs(element, "Fogging")) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "Intensity")) {
                fogIntensity = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "Falloff")) {
                fogFalloff = DescriptionFloat(value);
            }
        });
    } else if (DescriptionNameIs(element, "Shadow")) {
        // Both switches are gathered before the mode is derived, so their order in the element
        // does not matter. Static and Dynamic both at 1 give mode 2, Static alone gives 1.
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "Static")) {
                staticShadow = DescriptionInt(value);
            } else if (DescriptionNameIs(key, "Dynamic")) {
                dynamicShadow = DescriptionInt(value);
            } else if (DescriptionNameIs(key, "SizeX")) {
                shadowMapWidth = DescriptionInt(value);
            } else if (DescriptionNameIs(key, "SizeY")) {
                shadowMapHeight = DescriptionInt(value);
            } else if (DescriptionNameIs(key, "ZScale")) {
                depthScale = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "ZBias")) {
                depthBias = DescriptionFloat(value);
            }
        });
        // The light keeps one shadow mode: a map drawn every frame, one baked once, or none.
        shadows = dynamicShadow != 0 ? 2 : (staticShadow != 0 ? 1 : 0);
    }
}

void RegisterEffectLights() {
    // The word "Light" is registered twice, here for model nodes and below as an effect element,
    // whose lights read a full description.
    NodeAttachmentFactories().Register(u"Light", std::make_unique<qzLightAttachmentFactory>());
    RegisterEffectElement(u"LightContainer", qzEffectElementKind::kContainer,
                          [](qzEffectSystem&, const char*) -> qzEffectElementObject {
                              auto* container = new qzLightContainer;
                              return {container, container};
                          });
    RegisterEffectElement(u"Light", qzEffectElementKind::kComponent,
                          [](qzEffectSystem&, const char*) -> qzEffectElementObject {
                              // The same object is returned in both places because the light is an
                              // entity and also the handler of its own description.
                              auto* light = new qzEffectLight;
                              return {light, light};
                          });
}
