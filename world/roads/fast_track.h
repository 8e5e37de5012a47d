// The road mesh: roads drawn as Bezier curves evaluated on the graphics card.
//
// A road is a tree of track segments (`qzTrackSegment`). A segment holds a few control points
// of its own; its curve runs from where its parent ends (the join point) through its own points
// to where its successor starts, so a tree of segments is one connected road. `qzFastTrack` is
// the entity that draws the program's road tree: its piece renderer (`qzRoadPieceRenderer`)
// keeps one strip of 32 cross-sections, each carrying only a curve parameter v from 0 to 1, and
// 32 variants of the road shader "qzBlendedTexLight.QZS" (one per control-point count, the
// define "CPCount"). Per segment it uploads the control points with their binomial weights
// ("CP") and draws the strip once per 1,000 units of arc length, telling the shader which part
// of the curve the strip covers ("BezierScale", "BezierAdd"). The road is 200 units wide.
//
//     qzTrackSegment* root = AddTrackSegment(TrackSegments(), nullptr);
//     root->controlPoints = {{0, 0, 0}, {500, 0, 0}, {1000, 0, 500}};
//     qzTrackSegment* next = AddTrackSegment(TrackSegments(), root);  // continues the root
//     next->controlPoints = {{1500, 0, 1500}};
//
// The segments live in one program-wide list (`TrackSegments`) until the program ends; the key
// P (`QZK_P`) adds a segment continuing the current one and makes it current, and the console
// command TRACKSEGMENT x y z [x y z ...] does the same with the control points given, making the
// level's road entity when it has none. While SHOWNODES is on, the road's debug view draws in
// pass 21 each segment's control polygon in red and its curve in white with a tick every 50
// units of arc length, the spacing carried on into the children.
//
// Decisions:
// - A segment whose curve has more than 32 control points has no shader variant: it is not
//   drawn, and the console says so once for that segment ("... has N control points; a road
//   segment takes at most 32"). Its children are still drawn.
// - The road entity draws only with a video device; without one it keeps its segments and
//   draws nothing.
//
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/vector3.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "video/shader_var_set.h"
#include "world/roads/bezier_curve.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class qzIndexBuffer;
class qzLevelMLP;
class qzShaderInstance;
class qzVertexBuffer;
class qzVertexFormat;
class qzVideo;

class qzTrackSegment {
public:
    static constexpr int32_t kMaxControlPoints = 32;

    explicit qzTrackSegment(qzTrackSegment* parent_) : parent(parent_) {}

    // Where this segment's curve starts: its first own point at the root, else where the
    // parent's successor starts, else the parent's last point. Successors that lead back to a
    // segment already asked (a successor that continues its own parent) stop at the parent's
    // last own point instead of asking round the circle for ever.
    qzVector3 JoinPoint() const;
    // The join point (with a parent), the own points, the successor's join point (with one).
    std::vector<qzVector3> GetControlPoints() const;
    int32_t PointCount() const;
    qzBezierCurve MakeCurve() const;
    float Length() const;
    qzVector3 PointAt(float t) const;
    bool Advance(float startT, float distance, float& endT, float& rest) const;
    qzVector3 LastPoint() const;
    // normalize(last control point - second-to-last); zero with fewer than two points.
    qzVector3 EndDirection() const;
    // {x, y, z, binom(n, i)} for each control point i of the degree-n curve.
    std::vector<std::array<float, 4>> GetShaderControlPoints() const;

    // The control polygon in red and the curve in white with a tick every 50 units; `carried`
    // is the distance covered since the last tick. Then the children, carrying it on.
    void DebugDraw(qzVideo& video, float carried) const;

    qzTrackSegment* parent = nullptr;
    qzTrackSegment* successor = nullptr;    // not owned
    std::vector<qzTrackSegment*> children;  // not owned
    std::vector<qzVector3> controlPoints;
    bool reportedTooManyPoints = false;

private:
    qzVector3 JoinPoint(std::vector<const qzTrackSegment*>& visited) const;
};

// The program-wide segment list: every segment created, and the root.
struct qzTrackSegmentList {
    std::vector<std::unique_ptr<qzTrackSegment>> segments;
    qzTrackSegment* root = nullptr;
    qzTrackSegment* current = nullptr;  // where the next segment continues
};

qzTrackSegmentList& TrackSegments();
// A segment continuing `parent` (the root when null), listed and made current.
qzTrackSegment* AddTrackSegment(qzTrackSegmentList& list, qzTrackSegment* parent);
void DrawTrackSegments(const qzTrackSegmentList& list, qzVideo& video);

class qzRoadPieceRenderer {
public:
    static constexpr int32_t kVertexCount = 64;
    static constexpr int32_t kIndexCount = 186;
    static constexpr float kSegmentLength = 1000.0f;

    struct ShaderRecord {
        std::array<qzShaderInstance*, qzTrackSegment::kMaxControlPoints> variants{};  // owned
        int32_t firstVertex = 0;
        int32_t vertexCount = kVertexCount;
        int32_t firstIndex = 0;
        int32_t indexCount = kIndexCount;
    };

    // `variables` (not owned) parent the shader variants and hold "CP", "BezierScale",
    // "BezierAdd". Without a video device nothing is made.
    qzRoadPieceRenderer(qzShaderVarSet* variables, qzVideo* video);
    ~qzRoadPieceRenderer();
    qzRoadPieceRenderer(const qzRoadPieceRenderer&) = delete;
    qzRoadPieceRenderer& operator=(const qzRoadPieceRenderer&) = delete;

    // The segment (when it has 2 to 32 control points) and every child after it.
    void DrawSegment(qzTrackSegment& segment, const qzRender& message);

    // What the last DrawSegment set, for each strip drawn: {BezierAdd, BezierScale}.
    std::vector<std::array<float, 2>> drawnPieces;

private:
    void DrawPieces(qzTrackSegment& segment, const qzRender& message);

    qzShaderVarSet* variables_ = nullptr;
    qzVideo* video_ = nullptr;
    qzVertexFormat* vertexFormat_ = nullptr;
    qzVertexBuffer* vertexBuffer_ = nullptr;
    qzIndexBuffer* indexBuffer_ = nullptr;
    qzShaderInstance* textureOwner_ = nullptr;
    std::vector<ShaderRecord> records_;
    std::vector<std::array<float, 4>> controlPointBytes_;  // what "CP" refers to
    float scale_ = 0.0f;
    float add_ = 0.0f;
    int32_t cpId_ = 0;
    int32_t scaleId_ = 0;
    int32_t addId_ = 0;
};

class qzFastTrack : public qzEntity, public qzShaderVarSet {
    QZ_CLASS(qzFastTrack, qzEntity, QZ_ON(qzMessages::qzUserInput, OnUserInput),
             QZ_ON(qzMessages::qzRender, OnRender))
public:
    // `parentVariables` (the scene's) become this entity's parent set.
    qzFastTrack(qzLevelMLP* owner, qzShaderVarSet* parentVariables);
    ~qzFastTrack() override;

    // P adds a segment continuing the current one.
    void OnUserInput(float* elapsed);
    // Draws the segment tree; in pass 21 while SHOWNODES is on, also its debug view.
    void OnRender(qzRender* message);

    qzRoadPieceRenderer* PieceRenderer() const { return pieceRenderers_.front().get(); }

private:
    qzLevelMLP* owner_ = nullptr;
    std::vector<std::unique_ptr<qzRoadPieceRenderer>> pieceRenderers_;
};

// Adds TRACKSEGMENT to the level's command map.
void RegisterTrackCommands(qzLevelMLP& level);
