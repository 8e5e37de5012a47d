/*
 * Lays tyre marks as triangle strips in one vertex buffer that is written round and round, and
 * fades each strip out by age. AddMarkPoint extends the open strip or starts one, OnUpdate drops
 * expired strips, and Render draws those in view. Register closes the strip and can put the object
 * in a shared pool, from which the factory hands it out again while its old marks are still
 * fading. Strips stay in order of age, and both expiry and overwriting rely on that by looking
 * only at the front one.
 */
#include "effects/world/skid_marks.h"

#include "foundation/entity_manager.h"
#include "foundation/math/box.h"
#include "foundation/math/matrix.h"
#include "foundation/math/matrix3.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "scene/level.h"
#include "video/camera.h"
#include "video/shader_instance.h"
#include "video/texture.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"

#include <algorithm>

namespace {

// Holds plain pointers and owns nothing, so an object must be taken out through Forget before it
// goes away, or TakeSkidMarks could hand out a dead one.
std::vector<qzSkidMarks*> g_Released;

void Forget(qzSkidMarks* marks) {
    g_Released.erase(std::remove(g_Released.begin(), g_Released.end(), marks), g_Released.end());
}

class qzSkidMarksFactory : public qzSkidMarkMaker {
public:
    qzEntity* TakeSkidMarks(qzLevelMLP* level) override {
        // The object released last is reused first, and leaving the list here keeps it from going
        // to two users.
        if (!g_Released.empty()) {
            qzSkidMarks* marks = g_Released.back();
            g_Released.pop_back();
            return marks;
        }
        if (level == nullptr || level->entityManager == nullptr) {
            return nullptr;  // nothing would own it, and the wheel could not find it again
        }
        auto* marks = new qzSkidMarks(level);
        level->entityManager->AddEntity(marks);
        return marks;
    }
    qzSkidMarkTrail* AsTrail(qzEntity* entity) override {
        // The type check makes the downcast valid; null and other entities give null.
        return entity != nullptr && entity->IsKindOf(qzSkidMarks::kTypeId)
                   ? static_cast<qzSkidMarks*>(entity)
                   : nullptr;
    }
};

}  // namespace

std::vector<qzSkidMarks*>& ReleasedSkidMarks() {
    return g_Released;
}

qzSkidMarks::qzSkidMarks(qzLevelMLP* level) : level_(level) {
    if (level_ != nullptr) {
        variables_.SetParent(level_->sceneVariables);
    }
    halfWidth_ = g_Variables.Get(u"SkidMarkSize").GetFloat(2.75f);
    qzVideo* video = CurrentVideoDevice();
    if (video != nullptr) {
        // The position fills bytes 0 to 11 and the texture coordinates start at 12, matching the
        // five floats that writePair stores. A change to the vertex must be made in both places.
        const qzVertexElement elements[2] = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
                                             {0, 12, kDeclFloat2, 0, kDeclUsageTexCoord, 0}};
        format_.reset(video->CreateVertexFormat(elements, 2));
        buffer_.reset(video->CreateVertexBuffer(sizeof(qzSkidVertex), kVertexCount, true, true));
        texture_.reset(video->LoadTexture(u"Skid.QZT"));
        shader_.reset(video->LoadShader(u"qzSkidMarks.QZS", qzPropertyList()));
        if (shader_) {
            shader_->SetParent(&variables_);
        }
        video->AddListener(this);
    }
    alphaId_ = variables_.Declare(u"Alpha", kShaderVarFloat, false, false);
    variables_.SetPointer(variables_.Declare(u"Tex0", kShaderVarObject, false, false),
                          texture_.get());
    worldId_ = variables_.Declare(u"World", kShaderVarMatrix, false, true);
    // Mark points are stored in world space, so the world matrix stays the identity.
    variables_.SetMatrix(worldId_, kIdentityMatrix.m);
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    variables_.SetBytes(variables_.Declare(u"MatDiffuse", kShaderVarVector4, true, true), white,
                        sizeof(white));
    variables_.SetValue(alphaId_, 1.0f);
}

qzSkidMarks::~qzSkidMarks() {
    Forget(this);
    if (owner != nullptr) {
        owner->RemoveListener(this);
    }
    // The shader refers to the embedded set: it goes first.
    shader_.reset();
}

float qzSkidMarks::StripAlpha(const qzSkidStrip& strip, float clock) {
    // The strip keeps full alpha until kFadeTime before its expiry, then loses 0.05 a second: 5
    // seconds into the fade the alpha is 0.75.
    const float fade = std::clamp((clock - (strip.expiryTime - kFadeTime)) * 0.05f, 0.0f, 1.0f);
    return 1.0f - fade;
}

void qzSkidMarks::AddMark(const qzVector3& point, const qzVector3& direction,
                          const qzVector3& normal, float forwardOffset) {
    AddMarkPoint(point, direction, normal, forwardOffset, false);
}

void qzSkidMarks::AddMarkPoint(const qzVector3& point, const qzVector3& direction,
                               const qzVector3& normal, float forwardOffset, bool wrapped) {
    // 1. The writes are about to reach the oldest strip's vertices.
    if (!strips_.empty() && (strips_.size() > 1 || wrapped)) {
        const qzSkidStrip& oldest = strips_.front();
        const int32_t ahead = writeIndex_ + 2;
        if (oldest.firstVertex <= ahead && oldest.firstVertex + oldest.vertexCount >= ahead) {
            strips_.erase(strips_.begin());
        }
    }
    auto* out = buffer_ ? static_cast<qzSkidVertex*>(buffer_->Lock({writeIndex_, 2}, 2)) : nullptr;
    const qzVector3 p = point + direction * forwardOffset;
    const qzMatrix3 basis = Matrix3FromForwardUp(direction, normal);
    const qzVector3 right{basis.m[0], basis.m[4], basis.m[8]};
    // Stores the two edges of the mark at one point, with u 0 and 1 across it. The index moves on
    // even when the buffer could not be locked, so the strip bookkeeping stays in step.
    const auto writePair = [&] {
        const qzVector3 a = p + right * halfWidth_;
        const qzVector3 b = p - right * halfWidth_;
        if (out != nullptr) {
            out[0] = {a.x, a.y, a.z, 0.0f, v_};
            out[1] = {b.x, b.y, b.z, 1.0f, v_};
        }
        writeIndex_ += 2;
    };
    // An open strip may have expired in OnUpdate during a pause in marking; the list is then empty
    // and a new strip is begun.
    if (stripOpen_ && !strips_.empty()) {
        // The texture repeats every 10 units of travel: a step of 5 adds 0.5 to v.
        v_ += 0.1f * Vector3Length(p - lastPoint_);
        lastPoint_ = p;
        writePair();
        if (out != nullptr) {
            buffer_->Unlock();
        }
        qzSkidStrip& strip = strips_.back();
        strip.expiryTime = clock_ + kLifeTime;
        // Must follow writePair, which moves the index. After a strip's second pair this gives 4.
        strip.vertexCount = writeIndex_ - strip.firstVertex;
        const auto widen = [](float value, float& low, float& high) {
            if (value < low) {
                low = value;
            } else if (value > high) {
                high = value;
            }
        };
        widen(p.x, strip.boxMin.x, strip.boxMax.x);
        widen(p.y, strip.boxMin.y, strip.boxMax.y);
        widen(p.z, strip.boxMin.z, strip.boxMax.z);
    } else {
        qzSkidStrip strip;
        strip.firstVertex = writeIndex_;
        strip.startTime = clock_;
        strip.expiryTime = clock_ + kLifeTime;
        strip.boxMin = p;
        strip.boxMax = p;
        strips_.push_back(strip);
        writePair();
        lastPoint_ = p;
        stripOpen_ = true;
        if (out != nullptr) {
            buffer_->Unlock();
        }
    }
    // Repeats the same point at the start of the buffer, so the new strip joins the closed one
    // without a gap, and v_ runs on. Points are written in pairs, so kVertexCount has to be even,
    // or the last pair would pass the buffer's end.
    if (writeIndex_ >= kVertexCount) {
        writeIndex_ = 0;
        stripOpen_ = false;
        AddMarkPoint(point, direction, normal, forwardOffset, true);
    }
}

void qzSkidMarks::Register(bool keep) {
    stripOpen_ = false;
    v_ = 0.0f;
    // The search prevents a second entry when an object is released twice, which would let two
    // users take it. With keep set it stays out of the pool, but its strip is closed all the same.
    if (!keep && std::find(g_Released.begin(), g_Released.end(), this) == g_Released.end()) {
        g_Released.push_back(this);
    }
}

void qzSkidMarks::OnUpdate(float* frameTime) {
    clock_ += *frameTime;
    // Checking the front is enough: the clock runs forward and only the newest strip has its
    // expiry renewed.
    while (!strips_.empty() && clock_ > strips_.front().expiryTime) {
        strips_.erase(strips_.begin());
    }
    // An open strip keeps the object alive even when its marks have expired.
    if (!stripOpen_ && strips_.empty()) {
        Forget(this);
        Destroy(1);
    }
}

void qzSkidMarks::OnGameReset(int32_t*) {
    Forget(this);
    Destroy(1);
}

void qzSkidMarks::DropAllStrips() {
    strips_.clear();
    // The placeholder strip keeps the list filled for kLifeTime. Without it the next OnUpdate
    // would find no strips and destroy the object straight after a device loss.
    qzSkidStrip empty;
    empty.startTime = clock_;
    empty.expiryTime = clock_ + kLifeTime;
    strips_.push_back(empty);
    stripOpen_ = false;
    v_ = 0.0f;
}

void qzSkidMarks::OnDeviceLost(qzVideo*) {
    DropAllStrips();
}

void qzSkidMarks::OnDeviceReset(qzVideo*) {
    DropAllStrips();
}

void qzSkidMarks::Render(qzRender* message) {
    if (!shader_ || message->camera == nullptr) {
        return;
    }
    const uint32_t technique = message->techniqueOverride != 0
                                   ? static_cast<uint32_t>(message->techniqueOverride)
                                   : shader_->GetStyleId();
    if ((shader_->GetPassMask(technique) & message->passMask) == 0 || strips_.empty()) {
        return;
    }
    qzVideo* video = CurrentVideoDevice();
    if (video == nullptr || !buffer_) {
        return;
    }
    stripsDrawn_ = 0;
    const qzVector3 widen{halfWidth_, halfWidth_, halfWidth_};
    qzShaderVarSet* levelVariables = level_ != nullptr ? level_->sceneVariables : nullptr;
    for (const qzSkidStrip& strip : strips_) {
        qzBox box;
        box.centre = (strip.boxMin + strip.boxMax) * 0.5f;
        // The strip's box follows the centre line only, so the half width is added on each axis.
        // From x 0 to 10 with a half width of 2.75 the centre is 5 and the half extent 7.75.
        box.halfExtents = strip.boxMax - box.centre + widen;
        if (!message->camera->frustum.IntersectsBox(box)) {
            continue;
        }
        video->SetStreamSource(0, buffer_.get());
        video->SetIndexBuffer(nullptr);
        video->SetVertexFormat(format_.get());
        if (levelVariables != nullptr) {
            levelVariables->SetMatrix(worldId_, kIdentityMatrix.m);
        }
        // Strips differ in age, so the alpha is set anew for each one, ahead of its SetShader
        // call.
        variables_.SetValue(alphaId_, StripAlpha(strip, clock_));
        video->SetShader(shader_.get(), message->pass,
                         static_cast<uint32_t>(message->techniqueOverride));
        // A triangle strip needs three vertices for its first triangle; this also skips the
        // placeholder from DropAllStrips.
        if (strip.vertexCount >= 3) {
            video->Draw({strip.firstVertex, strip.vertexCount}, kPrimitiveTriangleStrip);
            ++stripsDrawn_;
        }
    }
}

void RegisterSkidMarks() {
    // Static, because the registered pointer is used after this function returns.
    static qzSkidMarksFactory factory;
    SetSkidMarkMaker(&factory);
}
