// `qzSkidMarks`: the tyre marks a skidding wheel leaves on the road.
//
// Each entity owns a ring vertex buffer of 4096 vertices in which it lays triangle strips, two
// vertices per mark point, across the direction of travel (half the global `SkidMarkSize` to
// each side, 2.75 when it is not set; the texture's U runs across the mark, V along it at 0.1
// a unit). One entity serves one skidding wheel at a time: the wheel adds a point every 0.025
// seconds and, when it stops skidding, hands the entity back (`Register(false)`) to the global
// list of released entities, from which the next skidding wheel of any car takes one before a
// new one is made (vehicles/car/skid_mark_maker.h; `RegisterSkidMarks` installs the maker). A
// strip stays fully visible for 20 seconds after its last point, fades out over the next 20
// ("Alpha" of "qzSkidMarks.QZS") and is then dropped; a released entity with nothing left to
// draw destroys itself.
//
//     qzSkidMarks* marks = new qzSkidMarks(level);
//     level->entityManager->AddEntity(marks);
//     marks->AddMark(point, direction, normal, 0.0f);   // the first point draws nothing yet
//     marks->AddMark(next, direction, normal, 0.0f);    // one quad
//     marks->Register(false);                           // released; fades, then goes
//
// Each point locks two vertices with the no-overwrite mode. When the ring is full the point is
// written again at vertices 0 and 1 as the first point of a new strip; the oldest strip is
// dropped as soon as the writes reach its vertices. A strip is drawn only while its bounding box,
// widened by the half width, meets the camera's frustum, with one draw call. A device loss or
// reset empties the buffer's meaning: every strip is dropped and the next point starts a new one
// (the write index stays).
//
// Decisions:
// - At a wrap the oldest strip is dropped when the new first point overwrites its vertices even
//   when it is the only strip, so that no strip is drawn with another strip's vertices in it.
// - The destructor takes the entity off the released list, so a level that ends (its manager
//   deletes its entities) leaves no pointer behind; a game reset and the entity's own end take
//   it off at once, since the manager deletes destroyed entities only later.
// - A strip of one point (no quad yet) makes no draw call.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/vector3.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "vehicles/car/skid_mark_maker.h"
#include "video/shader_var_set.h"
#include "video/video.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzLevelMLP;
class qzShaderInstance;
class qzTexture;
class qzVertexBuffer;
class qzVertexFormat;

struct qzSkidStrip {
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    float startTime = 0.0f;   // the clock when the strip began
    float expiryTime = 0.0f;  // the clock of the last point plus 40
    qzVector3 boxMin;
    qzVector3 boxMax;
};

// One vertex of a strip: 20 bytes.
struct qzSkidVertex {
    float x, y, z;
    float u, v;
};
static_assert(sizeof(qzSkidVertex) == 20);

class qzSkidMarks : public qzEntity, public qzVideoListener, public qzSkidMarkTrail {
    QZ_CLASS(qzSkidMarks, qzEntity, QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzRender, Render), QZ_ON(qzMessages::qzGameReset, OnGameReset))
public:
    static constexpr int32_t kVertexCount = 4096;
    static constexpr float kLifeTime = 40.0f;  // seconds after a strip's last point
    static constexpr float kFadeTime = 20.0f;  // the last part of it, in which the strip fades

    explicit qzSkidMarks(qzLevelMLP* level);
    ~qzSkidMarks() override;

    void AddMark(const qzVector3& point, const qzVector3& direction, const qzVector3& normal,
                 float forwardOffset) override;
    void Register(bool keep) override;
    void OnUpdate(float* frameTime);
    void Render(qzRender* message);
    void OnGameReset(int32_t* unused);
    void OnDeviceLost(qzVideo* video) override;
    void OnDeviceReset(qzVideo* video) override;

    // The strip's opacity at `clock`: 1 until 20 seconds before its expiry, then down to 0.
    static float StripAlpha(const qzSkidStrip& strip, float clock);

    const std::vector<qzSkidStrip>& Strips() const { return strips_; }
    int32_t WriteIndex() const { return writeIndex_; }
    bool StripOpen() const { return stripOpen_; }
    float Clock() const { return clock_; }
    float HalfWidth() const { return halfWidth_; }
    qzVertexBuffer* Buffer() const { return buffer_.get(); }
    // How many strips the last render in one of the effect's passes drew.
    int32_t StripsDrawn() const { return stripsDrawn_; }

private:
    void AddMarkPoint(const qzVector3& point, const qzVector3& direction, const qzVector3& normal,
                      float forwardOffset, bool wrapped);
    void DropAllStrips();

    qzLevelMLP* level_ = nullptr;
    qzShaderVarSet variables_;
    std::unique_ptr<qzVertexFormat> format_;
    std::unique_ptr<qzVertexBuffer> buffer_;
    std::unique_ptr<qzTexture> texture_;
    std::unique_ptr<qzShaderInstance> shader_;
    int32_t alphaId_ = 0;
    int32_t worldId_ = 0;
    int32_t writeIndex_ = 0;
    bool stripOpen_ = false;
    qzVector3 lastPoint_;
    float v_ = 0.0f;
    std::vector<qzSkidStrip> strips_;  // oldest first
    float clock_ = 0.0f;
    float halfWidth_ = 2.75f;
    int32_t stripsDrawn_ = 0;
};

// The released entities, most recently released last.
std::vector<qzSkidMarks*>& ReleasedSkidMarks();

// Installs the maker through which the cars' wheels take and make their skid marks.
void RegisterSkidMarks();
