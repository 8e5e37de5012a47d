/*
 * Gives a world object a mirror surface by rendering its reflection just before a part is drawn
 * and releasing it just after. The normal read from the properties becomes a plane when the object
 * joins the scene, so the properties must be read first. ShouldRenderItem and AfterRenderItem work
 * as a pair over a texture stack, since rendering a reflection can lead back to this object.
 */
#include "world/environment/reflective_object.h"

#include "foundation/console.h"

#include <algorithm>
#include "model/mesh/mesh_services.h"
#include "video/shader_instance.h"
#include "video/shader_var_set.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"
#include "video/video.h"

namespace {

// The objects whose reflections are drawing now, the innermost last.
std::vector<const qzReflectiveObject*> g_Reflecting;

}  // namespace

qzReflectiveObject::qzReflectiveObject(qzLevelMLP* world)
    : world_(world), reflection_(std::make_unique<qzPlanarReflection>(world)) {
    customRender = 1;
    if (qzVideo* video = CurrentVideoDevice()) {
        qzTextureDesc desc;
        desc.format = kTextureA8R8G8B8;
        desc.usedWidth = desc.width = 4;
        desc.usedHeight = desc.height = 4;
        desc.mipLevels = 1;
        black_.reset(video->CreateTexture(desc, 0));
        if (black_) {
            // 4 x 4 texels of 4 bytes make 64 bytes, in rows of 16.
            const std::vector<uint8_t> zeros(64, 0);
            black_->LoadFromMemory({0, 0, 4, 4}, 0, {zeros.data(), 16}, kTextureA8R8G8B8);
            black_->SetName(u"Black");
        }
    }
}

qzReflectiveObject::~qzReflectiveObject() = default;

void qzReflectiveObject::ReadPlaneProperties(const qzPropertyList& properties) {
    auto read = [&](const char16_t* name) { return properties.Find(name).GetFloat(0.0f); };
    reflection_->normal = {read(u"PlaneX"), read(u"PlaneY"), read(u"PlaneZ")};
}

void qzReflectiveObject::OnSceneAdd(uint8_t*) {
    const qzVector3 c = worldBox.centre;
    const qzVector3 n = reflection_->normal;
    qzPlane plane{n.x, n.y, n.z, Vector3Dot(c, n)};
    ConsolePrintf(&g_Console, "Center = %.2f, %.2f, %.2f", static_cast<double>(c.x),
                  static_cast<double>(c.y), static_cast<double>(c.z));
    ConsolePrintf(&g_Console, "Plane = %.2f, %.2f, %.2f, %.2f", static_cast<double>(plane.a),
                  static_cast<double>(plane.b), static_cast<double>(plane.c),
                  static_cast<double>(plane.d));
    // The log shows the dot product; the stored plane needs its negative so that the centre
    // satisfies a x + b y + c z + d = 0. Centre (0, 0, 500) with normal (0, 0, 1) logs 500 and
    // stores -500.
    plane.d = -plane.d;
    reflection_->plane = plane;
}

bool qzReflectiveObject::ShouldRenderItem(qzShaderVarSet* part, qzCamera* camera) {
    // Only the innermost entry counts, so this object still draws inside another mirror's
    // reflection. Nothing is pushed on this path, so AfterRenderItem belongs only to calls that
    // returned true.
    if (!g_Reflecting.empty() && g_Reflecting.back() == this) {
        return false;  // the mirror inside its own reflection
    }
    g_Reflecting.push_back(this);
    qzTexture* texture = reflection_->Render(camera);
    g_Reflecting.pop_back();
    const int32_t id = part->Declare(u"PlanarReflection", kShaderVarObject, true, false);
    if (std::find(declaredIn_.begin(), declaredIn_.end(), part) == declaredIn_.end()) {
        // The effect's programs found their variables when first drawn: let them see this one.
        declaredIn_.push_back(part);
        if (auto* instance = dynamic_cast<qzShaderInstance*>(part)) {
            instance->Refresh();
        }
    }
    // A null is pushed too, which keeps one entry per draw for AfterRenderItem to pop.
    textures_.push_back(texture);
    // Set after Render, because a nested draw of the same part may have bound its own texture
    // meanwhile.
    part->SetPointer(id, texture != nullptr ? texture : black_.get());
    return true;
}

void qzReflectiveObject::AfterRenderItem(qzShaderVarSet*) {
    if (textures_.empty()) {
        return;
    }
    qzTexture* texture = textures_.back();
    textures_.pop_back();
    // Null means the black texture was bound, which this object owns and the pool must not
    // receive.
    if (texture != nullptr) {
        if (qzVideo* video = CurrentVideoDevice()) {
            video->ReleaseTempBuffer(texture);
        }
    }
}
