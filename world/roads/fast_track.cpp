/*
 * Keeps a program-wide tree of road segments, turns each into a Bezier curve and draws it in
 * pieces. Key P and the TRACKSEGMENT command append under the current segment. Rendering walks
 * from the root down: a segment takes its start from its parent and its end from its successor,
 * and its curve is cut by distance into pieces that share one vertex and index buffer and differ
 * in BezierAdd and BezierScale. Curves are rebuilt from the points at each use, so changed points
 * need no refresh step.
 */
#include "world/roads/fast_track.h"

#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/entity_manager.h"
#include "foundation/property_list.h"
#include "input/input.h"
#include "model/mesh/mesh_services.h"
#include "scene/level.h"
#include "video/index_buffer.h"
#include "video/shader_instance.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"
#include "video/video.h"
#include "world/roads/car_net.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

namespace {

constexpr int32_t kKeyP = 25;  // QZK_P
constexpr float kTickSpacing = 50.0f;
constexpr int32_t kDebugPass = 21;

// Direct3D 9 vertex element codes.
constexpr uint8_t kFloat2 = 1;
constexpr uint8_t kFloat3 = 2;
constexpr uint8_t kUsagePosition = 0;
constexpr uint8_t kUsageNormal = 3;
constexpr uint8_t kUsageTexcoord = 5;

struct RoadVertex {
    float position[3];
    float normal[3];
    float uv0[2];
    float uv1[2];
};
// The element offsets 0, 12, 24 and 32 in the qzRoadPieceRenderer constructor, and its buffer
// stride, rely on this packed layout.
static_assert(sizeof(RoadVertex) == 40);

}  // namespace

qzVector3 qzTrackSegment::JoinPoint() const {
    std::vector<const qzTrackSegment*> visited;
    return JoinPoint(visited);
}

// A segment starts where its parent ends. A parent with a successor ends where that successor
// starts, so the question passes on to the successor; a parent without one ends at its last point.
// A root starts at its own first point, or at the origin without points. `visited` is shared along
// the walk to detect a circle.
qzVector3 qzTrackSegment::JoinPoint(std::vector<const qzTrackSegment*>& visited) const {
    if (parent == nullptr) {
        return controlPoints.empty() ? kZeroVector3 : controlPoints.front();
    }
    // Tested before this segment is added, or the first call would already count as a circle. If
    // A's successor is its own child B, B asks B again; the second call finds B in the list and
    // answers with A's last own point.
    const bool loops = std::find(visited.begin(), visited.end(), this) != visited.end();
    visited.push_back(this);
    if (parent->successor != nullptr && !loops) {
        return parent->successor->JoinPoint(visited);
    }
    if (parent->successor == nullptr) {
        return parent->LastPoint();
    }
    // The successors lead round in a circle: the parent's own end stands in.
    return parent->controlPoints.empty() ? parent->JoinPoint(visited)
                                         : parent->controlPoints.back();
}

std::vector<qzVector3> qzTrackSegment::GetControlPoints() const {
    std::vector<qzVector3> points;
    points.reserve(controlPoints.size() + 2);
    if (parent != nullptr) {
        points.push_back(JoinPoint());
    }
    points.insert(points.end(), controlPoints.begin(), controlPoints.end());
    if (successor != nullptr) {
        points.push_back(successor->JoinPoint());
    }
    return points;
}

// Has to agree with the size of GetControlPoints, since DrawPieces chooses the shader instance by
// it; counting avoids resolving the join points.
int32_t qzTrackSegment::PointCount() const {
    return (parent != nullptr ? 1 : 0) + (successor != nullptr ? 1 : 0) +
           static_cast<int32_t>(controlPoints.size());
}

qzBezierCurve qzTrackSegment::MakeCurve() const {
    const std::vector<qzVector3> points = GetControlPoints();
    return qzBezierCurve(static_cast<int32_t>(points.size()) - 1, points);
}

float qzTrackSegment::Length() const {
    return BezierArcLength(MakeCurve());
}

qzVector3 qzTrackSegment::PointAt(float t) const {
    return MakeCurve().Evaluate(t);
}

bool qzTrackSegment::Advance(float startT, float distance, float& endT, float& rest) const {
    return BezierAdvance(MakeCurve(), startT, distance, endT, rest);
}

qzVector3 qzTrackSegment::LastPoint() const {
    const std::vector<qzVector3> points = GetControlPoints();
    return points.empty() ? kZeroVector3 : points.back();
}

qzVector3 qzTrackSegment::EndDirection() const {
    const std::vector<qzVector3> points = GetControlPoints();
    if (points.size() < 2) {
        return kZeroVector3;
    }
    // The tangent of a Bezier curve at t = 1 lies along its last two control points, so no
    // sampling is needed. When they coincide the result is the zero vector, not a division by
    // zero.
    const qzVector3 step = Vector3Subtract(points.back(), points[points.size() - 2]);
    const float length = Vector3Length(step);
    return length > 0.0f ? Vector3Scale(step, 1.0f / length) : kZeroVector3;
}

std::vector<std::array<float, 4>> qzTrackSegment::GetShaderControlPoints() const {
    const qzBezierCurve curve = MakeCurve();
    const std::vector<qzVector3>& points = curve.ControlPoints();
    const int32_t degree = curve.Degree();
    std::vector<std::array<float, 4>> records;
    records.reserve(points.size());
    // The fourth value is the Bernstein coefficient: four points carry 1, 3, 3, 1. The bound on
    // the degree keeps the column within the curve's binomial table.
    for (int32_t i = 0; i < static_cast<int32_t>(points.size()) && i <= degree; ++i) {
        records.push_back(
            {points[i].x, points[i].y, points[i].z, static_cast<float>(curve.Binomial(degree, i))});
    }
    return records;
}

void qzTrackSegment::DebugDraw(qzVideo& video, float carried) const {
    std::vector<qzVector3> points = GetControlPoints();
    if (points.empty()) {
        return;
    }
    if (points.size() == 1) {
        points.push_back(Vector3Add(points[0], {0.0f, 10.0f, 0.0f}));
    }
    const int32_t count = static_cast<int32_t>(points.size());
    video.DrawUserPrimitives(points.data(), {0, count}, {1, 0, 0, 1}, kPrimitiveLineStrip);
    // Built from the local points rather than by MakeCurve, so that the point added above for a
    // lone control point counts.
    const qzBezierCurve curve(count - 1, points);
    std::vector<qzVector3> marks{curve.Evaluate(0.0f)};
    float t = 0.0f;
    float x = carried;
    // `carried` makes the spacing run on from parent to child: a first segment of 120 units has
    // ticks near 50 and 100 and hands on about 20, so its child's first tick comes about 30 units
    // in. Reaching a tick sets x to 0, so the next step is a full 50.
    while (BezierAdvance(curve, t, kTickSpacing - x, t, x)) {
        const qzVector3 p = curve.Evaluate(t);
        marks.push_back(p);
        marks.push_back(Vector3Add(p, {0.0f, 10.0f, 0.0f}));
        marks.push_back(p);
    }
    marks.push_back(points.back());
    video.DrawUserPrimitives(marks.data(), {0, static_cast<int32_t>(marks.size())}, {1, 1, 1, 1},
                             kPrimitiveLineStrip);
    for (const qzTrackSegment* child : children) {
        child->DebugDraw(video, x);
    }
}

// The command, the key and the renderer all reach this one list, which belongs to no level and
// lasts until the program ends.
qzTrackSegmentList& TrackSegments() {
    static qzTrackSegmentList list;
    return list;
}

// The list owns each segment through a unique_ptr, so the raw parent, child, root and current
// pointers stay valid as it grows. The new segment becomes current, so repeated calls with
// list.current build a chain.
qzTrackSegment* AddTrackSegment(qzTrackSegmentList& list, qzTrackSegment* parent) {
    list.segments.push_back(std::make_unique<qzTrackSegment>(parent));
    qzTrackSegment* segment = list.segments.back().get();
    if (parent != nullptr) {
        parent->children.push_back(segment);
    } else {
        list.root = segment;
    }
    list.current = segment;
    return segment;
}

void DrawTrackSegments(const qzTrackSegmentList& list, qzVideo& video) {
    if (list.root != nullptr) {
        list.root->DebugDraw(video, 0.0f);
    }
}

qzRoadPieceRenderer::qzRoadPieceRenderer(qzShaderVarSet* variables, qzVideo* video)
    : variables_(variables), video_(video) {
    if (variables_ != nullptr) {
        cpId_ = variables_->Declare(u"CP", kShaderVarBlock, true, false);
        scaleId_ = variables_->Declare(u"BezierScale", kShaderVarFloat, true, false);
        addId_ = variables_->Declare(u"BezierAdd", kShaderVarFloat, true, false);
    }
    // Without a device no shader record is added, so DrawPieces still works out its pieces but
    // draws nothing.
    if (video_ == nullptr) {
        return;
    }
    const qzVertexElement elements[4] = {
        {0, 0, kFloat3, 0, kUsagePosition, 0},
        {0, 12, kFloat3, 0, kUsageNormal, 0},
        {0, 24, kFloat2, 0, kUsageTexcoord, 0},
        {0, 32, kFloat2, 0, kUsageTexcoord, 1},
    };
    vertexFormat_ = video_->CreateVertexFormat(elements, 4);
    vertexBuffer_ = video_->CreateVertexBuffer(sizeof(RoadVertex), kVertexCount, false, true);
    if (vertexBuffer_ != nullptr) {
        if (auto* vertices = static_cast<RoadVertex*>(vertexBuffer_->Lock({0, kVertexCount}, 0))) {
            for (int32_t k = 0; k < kVertexCount / 2; ++k) {
                // The factor is 1/62, so pair k gets v = k / 31 and pair 31 gets 1. All vertices
                // have z = 0; v alone tells the pairs apart along the road.
                const float v = static_cast<float>(2 * k) * 0.016129032f;
                vertices[2 * k] = {{-100.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, v}, {0.0f, v}};
                vertices[2 * k + 1] = {
                    {100.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, v}, {1.0f, v}};
            }
            vertexBuffer_->Unlock();
        }
    }
    indexBuffer_ = video_->CreateIndexBuffer(kIndexCount, kVertexCount, false, true);
    if (indexBuffer_ != nullptr && indexBuffer_->Lock({0, kIndexCount}, 0) != nullptr) {
        for (int32_t j = 0; j < 31; ++j) {
            const uint32_t c = static_cast<uint32_t>(2 * j);
            // Two triangles of the same winding that share the edge from c + 1 to c + 2; the first
            // quad is 0 1 2 and 1 3 2. The 31 quads join 32 vertex pairs.
            const uint32_t quad[6] = {c, c + 1, c + 2, c + 1, c + 3, c + 2};
            for (int32_t i = 0; i < 6; ++i) {
                if (uint32_t* slot = indexBuffer_->IndexPointer(6 * j + i)) {
                    *slot = quad[i];
                }
            }
        }
        indexBuffer_->Unlock();
    }
    ShaderRecord record;
    // The control point count is a parameter given at loading, so each count has its own instance,
    // kept at index k - 1. A failed load leaves null there and the other counts keep their places.
    for (int32_t k = 1; k <= qzTrackSegment::kMaxControlPoints; ++k) {
        qzPropertyList parameters;
        parameters.Set(u"CPCount", FormatString(u"%d", k), true);
        qzShaderInstance* instance = video_->LoadShader(u"qzBlendedTexLight.QZS", parameters);
        if (instance != nullptr) {
            instance->SetParent(variables_);
            const int32_t tex = instance->Declare(u"Tex0", kShaderVarObject, true, true);
            instance->SetPointer(tex, video_->LoadTexture(u"RoadTex.QZT"));
        }
        record.variants[k - 1] = instance;
    }
    records_.push_back(record);
}

qzRoadPieceRenderer::~qzRoadPieceRenderer() {
    for (ShaderRecord& record : records_) {
        for (qzShaderInstance* instance : record.variants) {
            delete instance;
        }
    }
    delete indexBuffer_;
    delete vertexBuffer_;
    delete vertexFormat_;
}

void qzRoadPieceRenderer::DrawSegment(qzTrackSegment& segment, const qzRender& message) {
    // Cleared here and not in DrawPieces, which calls itself for the children, so the list covers
    // the whole tree under this segment.
    drawnPieces.clear();
    DrawPieces(segment, message);
}

void qzRoadPieceRenderer::DrawPieces(qzTrackSegment& segment, const qzRender& message) {
    const int32_t count = segment.PointCount();
    // A larger count would index past record.variants below. The flag limits the message to one
    // per segment, and the children are still drawn.
    if (count > qzTrackSegment::kMaxControlPoints) {
        if (!segment.reportedTooManyPoints) {
            segment.reportedTooManyPoints = true;
            ConsolePrintf(&g_Console,
                          "^1A road segment has %d control points; a road segment takes at most "
                          "%d: it is not drawn",
                          static_cast<int>(count),
                          static_cast<int>(qzTrackSegment::kMaxControlPoints));
        }
    } else if (count >= 2) {
        controlPointBytes_ = segment.GetShaderControlPoints();
        if (variables_ != nullptr) {
            variables_->SetBytes(cpId_, controlPointBytes_.data(),
                                 static_cast<int32_t>(controlPointBytes_.size() * 16));
        }
        const qzBezierCurve curve = segment.MakeCurve();
        float start = 0.0f;
        bool more = true;
        while (more) {
            float end = 1.0f;
            float rest = 0.0f;
            // Each turn starts where the last one ended and covers kSegmentLength. When the curve
            // runs out first, the call returns false with end at 1, and the remainder becomes the
            // last piece. A piece from t = 0.25 to 0.5 has add 0.25 and scale 0.25.
            more = BezierAdvance(curve, start, kSegmentLength, end, rest);
            scale_ = end - start;
            add_ = start;
            drawnPieces.push_back({add_, scale_});
            if (variables_ != nullptr) {
                variables_->SetValue(scaleId_, scale_);
                variables_->SetValue(addId_, add_);
            }
            for (ShaderRecord& record : records_) {
                // The one-point instance decides for all counts whether this pass is drawn.
                qzShaderInstance* first = record.variants[0];
                if (video_ == nullptr || first == nullptr ||
                    (first->GetPassMask(static_cast<uint32_t>(message.techniqueOverride)) &
                     message.passMask) == 0) {
                    continue;
                }
                video_->SetStreamSource(0, vertexBuffer_);
                video_->SetIndexBuffer(indexBuffer_);
                video_->SetVertexFormat(vertexFormat_);
                video_->SetShader(record.variants[count - 1], message.pass,
                                  static_cast<uint32_t>(message.techniqueOverride));
                video_->DrawIndexed({record.firstIndex, record.indexCount},
                                    {record.firstVertex, record.vertexCount}, kPrimitiveTriangles);
            }
            start = end;
        }
    }
    // Each child overwrites the CP block with its own points, so the children come after this
    // segment's draws.
    for (qzTrackSegment* child : segment.children) {
        DrawPieces(*child, message);
    }
}

qzFastTrack::qzFastTrack(qzLevelMLP* owner, qzShaderVarSet* parentVariables) : owner_(owner) {
    SetParent(parentVariables);
    pieceRenderers_.push_back(std::make_unique<qzRoadPieceRenderer>(this, CurrentVideoDevice()));
}

qzFastTrack::~qzFastTrack() = default;

void qzFastTrack::OnUserInput(float*) {
    qzInput* input = EngineInput();
    if (input != nullptr && input->WasPressed(kKeyP)) {
        qzTrackSegmentList& list = TrackSegments();
        // The new segment has no control points of its own: as a child without a successor it
        // counts just its join point, which DrawPieces skips and DebugDraw shows as a post.
        AddTrackSegment(list, list.current);
    }
}

void qzFastTrack::OnRender(qzRender* message) {
    qzTrackSegmentList& list = TrackSegments();
    if (list.root == nullptr) {
        return;
    }
    PieceRenderer()->DrawSegment(*list.root, *message);
    if (message->pass == kDebugPass && ShowNodes()) {
        if (qzVideo* video = CurrentVideoDevice()) {
            DrawTrackSegments(list, *video);
        }
    }
}

namespace {

QZ_CONSOLE_COMMAND(qzTrackSegmentCommand, u"TRACKSEGMENT");

void qzTrackSegmentCommand::Execute(const qzSharedString& arguments) {
    std::vector<float> values;
    std::string text;
    for (const char16_t* c = arguments.CStr(); *c != 0; ++c) {
        text.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
    }
    std::istringstream in(text);
    for (float value = 0.0f; in >> value;) {
        values.push_back(value);
    }
    // Stopping before the end of the text means something was not a number: "1 2 3 x" is refused,
    // as are "1 2 3 4" and an empty line. The checks come before the tree is touched, so a refused
    // command changes nothing.
    if (!in.eof() || values.empty() || values.size() % 3 != 0) {
        ConsolePrintf(&g_Console, "TRACKSEGMENT x y z [x y z ...]: control points as numbers");
        return;
    }
    auto* level = dynamic_cast<qzLevelMLP*>(Owner());
    if (level == nullptr || level->entityManager == nullptr) {
        ConsolePrintf(&g_Console, "TRACKSEGMENT: no level is loaded");
        return;
    }
    if (level->entityManager->FindEntityOfType(qzFastTrack::kTypeId) == nullptr) {
        level->entityManager->AddEntity(new qzFastTrack(level, level->sceneVariables));
    }
    qzTrackSegmentList& list = TrackSegments();
    qzTrackSegment* segment = AddTrackSegment(list, list.current);
    for (size_t i = 0; i < values.size(); i += 3) {
        segment->controlPoints.push_back({values[i], values[i + 1], values[i + 2]});
    }
    // The count includes the join point: a second segment given two points reports 3.
    ConsolePrintf(&g_Console, "Road segment %d: %d control points",
                  static_cast<int>(list.segments.size()), static_cast<int>(segment->PointCount()));
}

}  // namespace

void RegisterTrackCommands(qzLevelMLP& level) {
    // One object serves whichever level registers it, so Execute asks Owner() for the level
    // instead of keeping one.
    static qzTrackSegmentCommand trackSegment;
    level.AddCommand(&trackSegment);
}
