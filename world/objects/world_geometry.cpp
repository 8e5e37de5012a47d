/*
 * Holds the world's collision mesh, remembers which placed object each triangle belongs to, and
 * sends player cars back when they reach the kill plane. `ResetOwners` sizes the owner table,
 * `ClaimTriangles` fills it, and `GetOwner` reads it, falling back to the geometry's own owner.
 * The kill plane is a second geometry with the same owner, so `OnCollision` has to tell the two
 * apart. Two console commands switch a view of the mesh, which `OnRender` rebuilds and draws from
 * the flags they share.
 */
#include "world/objects/world_geometry.h"

#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/mlp.h"
#include "model/mesh/mesh_services.h"
#include "model/physics/physics_world.h"
#include "video/camera.h"
#include "video/video.h"

#include <algorithm>
#include <cmath>

namespace {

bool g_showLines = false;
bool g_showFaces = false;
// The geometry the commands report on: the newest one alive.
qzWorldGeometry* g_reported = nullptr;

void PrintCounts() {
    int32_t vertices = 0;
    int32_t triangles = 0;
    if (g_reported != nullptr) {
        vertices = static_cast<int32_t>(g_reported->GetVertices().size());
        // Each entry of the index list is a whole triangle of three indices, so its size is
        // already the triangle count.
        triangles = static_cast<int32_t>(g_reported->GetIndices().size());
    }
    ConsolePrintf(&g_Console, "VertexCount = %d", vertices);
    ConsolePrintf(&g_Console, "TriangleCount = %d", triangles);
}

QZ_CONSOLE_COMMAND(qzShowCollisionCommand, u"SHOWCOLLISION");
QZ_CONSOLE_COMMAND(qzShowCollisionFacesCommand, u"SHOWCOLLISIONFACES");

void qzShowCollisionCommand::Execute(const qzSharedString&) {
    g_showLines = !g_showLines;
    PrintCounts();
}

void qzShowCollisionFacesCommand::Execute(const qzSharedString&) {
    g_showFaces = !g_showFaces;
    PrintCounts();
}

qzShowCollisionCommand g_showCollisionCommand;
qzShowCollisionFacesCommand g_showCollisionFacesCommand;

}  // namespace

bool ShowCollision() {
    return g_showLines;
}

bool ShowCollisionFaces() {
    return g_showFaces;
}

void SetShowCollision(bool lines, bool faces) {
    g_showLines = lines;
    g_showFaces = faces;
}

// The command objects last as long as the program, so a level is handed pointers to the same pair
// each time.
void RegisterCollisionViewCommands(qzMLP& owner) {
    owner.AddCommand(&g_showCollisionCommand);
    owner.AddCommand(&g_showCollisionFacesCommand);
}

qzWorldGeometry::qzWorldGeometry(qzTriMeshData* data, qzMLP* level)
    : qzTriMeshGeometry(data), level_(level) {
    owner = this;
    SetCategoryBits(1);
    SetCollideBits(0);
    // The normal points straight up, so the plane is level. It is created here but takes part in
    // the physics only after `AddToPhysics`.
    killPlane_ = std::make_unique<qzPlaneGeometry>(0.0f, 1.0f, 0.0f, kKillPlaneHeight);
    killPlane_->owner = this;
    killPlane_->SetCategoryBits(16);
    // 0x1E00 covers four categories, bits 9 to 12; `OnCollision` narrows them down to cars.
    killPlane_->SetCollideBits(0x1E00);
    killPlane_->flags |= qzGeometry::Active;
    if (level_ != nullptr) {
        RegisterCollisionViewCommands(*level_);
    }
    g_reported = this;
}

qzWorldGeometry::~qzWorldGeometry() {
    // A newer geometry may already have taken the place, and the end of an older one must not
    // clear it.
    if (g_reported == this) {
        g_reported = nullptr;
    }
}

// A negative or too large index, an unclaimed triangle and an unsized table all give the
// geometry's own `owner`, which the constructor sets to this object.
qzEntity* qzWorldGeometry::GetOwner(int32_t triangle) {
    if (triangle >= 0 && static_cast<size_t>(triangle) < owners_.size() &&
        owners_[triangle] != nullptr) {
        return owners_[triangle];
    }
    return owner;
}

void qzWorldGeometry::ResetOwners() {
    // Gives each triangle an empty slot and forgets earlier claims. It must run before
    // `ClaimTriangles`, which refuses any triangle while the table is empty.
    owners_.assign(GetIndices().size(), nullptr);
}

bool qzWorldGeometry::ClaimTriangles(qzEntity* object, int32_t first, int32_t count,
                                     const qzSharedString& name) {
    // The sum is taken in 64 bits so that a large `first` and `count` cannot wrap round and pass
    // the test. With 100 triangles, a claim of 20 from 90 ends at 110 and is refused, reported as
    // 90 to 109.
    const int64_t end = static_cast<int64_t>(first) + count;
    if (first < 0 || count < 0 || end > static_cast<int64_t>(owners_.size())) {
        ConsolePrintf(&g_Console,
                      "%ls refused: its collision triangles %d to %lld lie outside the %d of the "
                      "world",
                      name.CStr(), first, static_cast<long long>(end) - 1,
                      static_cast<int32_t>(owners_.size()));
        return false;
    }
    // The whole range was checked first, so a refused claim changes nothing. Where claims overlap,
    // the later one wins.
    for (int64_t i = first; i < end; ++i) {
        owners_[i] = object;
    }
    return true;
}

// The mesh and the kill plane are separate geometries; without the second call, cars would fall
// past the plane unnoticed.
void qzWorldGeometry::AddToPhysics(qzPhysicsWorld* world) {
    AddToWorld(world);
    killPlane_->AddToWorld(world);
}

void qzWorldGeometry::OnCollision(qzCollisionInfo* collision) {
    // Contacts of the mesh itself end here; only those of the kill plane go on.
    if (collision->geometry != killPlane_.get() || collision->otherGeometry == nullptr) {
        return;
    }
    qzGeometry* other = collision->otherGeometry;
    // Without a road network no respawn is scheduled.
    if ((other->GetCategoryBits() & kCarCategory) == 0 || roadNetwork_ == nullptr) {
        return;
    }
    auto* car = dynamic_cast<qzKillPlaneListener*>(other->owner);
    if (car != nullptr && !car->IsTrafficCar()) {
        car->ScheduleRespawn(kRespawnDelay);
    }
}

// Fills `view` with the triangles whose bounding sphere reaches into the frustum. Each triangle
// gets three positions of its own, not shared with its neighbours, so that each face can have one
// flat colour. Colours are filled only for faces and indices only for lines, so a caller must draw
// with the same flags it passed here.
void qzWorldGeometry::BuildCollisionView(const qzFrustum& frustum, bool lines, bool faces,
                                         qzCollisionView& view) {
    view.positions.clear();
    view.colours.clear();
    view.indices.clear();
    if (!lines && !faces) {
        return;
    }
    const std::vector<qzVector3>& vertices = GetVertices();
    for (const qzTriMeshData::Triangle& triangle : GetIndices()) {
        // A triangle that names a vertex outside the list is left out rather than read past its
        // end.
        if (triangle[0] >= vertices.size() || triangle[1] >= vertices.size() ||
            triangle[2] >= vertices.size()) {
            continue;
        }
        const qzVector3& a = vertices[triangle[0]];
        const qzVector3& b = vertices[triangle[1]];
        const qzVector3& c = vertices[triangle[2]];
        // The sphere sits at the mean of the corners and reaches the farthest one, so it encloses
        // the whole triangle.
        const qzVector3 centre = (a + b + c) * (1.0f / 3.0f);
        const float radius =
            std::sqrt(std::max({Vector3LengthSquared(a - centre), Vector3LengthSquared(b - centre),
                                Vector3LengthSquared(c - centre)}));
        bool inside = true;
        for (const qzFrustumPlane& plane : frustum.planes) {
            // The inside of a plane is its positive side. A sphere of radius 5 whose centre lies 3
            // behind the plane is kept, one 6 behind is dropped. Written as a negated test, it
            // also drops a triangle whose coordinates are not numbers.
            if (!(plane.a * centre.x + plane.b * centre.y + plane.c * centre.z - plane.d >
                  -radius)) {
                inside = false;
                break;
            }
        }
        if (!inside) {
            continue;
        }
        // Taken before the corners are added, so it is the index of the first: the second triangle
        // kept starts at 3 and its edges are 3-4, 4-5 and 5-3.
        const uint32_t first = static_cast<uint32_t>(view.positions.size());
        view.positions.push_back(a);
        view.positions.push_back(b);
        view.positions.push_back(c);
        if (faces) {
            qzVector3 normal = Vector3Cross(b - a, c - a);
            // A triangle without area has no normal; it stays zero and the face comes out
            // mid-grey.
            if (Vector3LengthSquared(normal) > 0.0f) {
                Vector3Normalize(normal);
            }
            // Moves each part of the normal from -1..1 to 0..1: a face looking straight up, (0, 1,
            // 0), becomes (0.5, 1, 0.5).
            const qzColour colour{(normal.x + 1.0f) * 0.5f, (normal.y + 1.0f) * 0.5f,
                                  (normal.z + 1.0f) * 0.5f, 1.0f};
            view.colours.insert(view.colours.end(), 3, colour);
        }
        if (lines) {
            const uint32_t edges[6] = {0, 1, 1, 2, 2, 0};
            for (uint32_t e : edges) {
                view.indices.push_back(first + e);
            }
        }
    }
}

void qzWorldGeometry::OnRender(qzRender* request) {
    if (request->pass != 20 || (!g_showLines && !g_showFaces) || request->camera == nullptr) {
        return;
    }
    // One set of arrays for the program: the view is rebuilt every frame it is on.
    static qzCollisionView view;
    BuildCollisionView(request->camera->frustum, g_showLines, g_showFaces, view);
    qzVideo* video = CurrentVideoDevice();
    // Nothing is drawn without a video device or when no triangle is in sight.
    if (video == nullptr || view.positions.empty()) {
        return;
    }
    const qzRange vertices{0, static_cast<int32_t>(view.positions.size())};
    // Faces go first so that the white lines are drawn after them. The flags are those the view
    // was built with, so the arrays used here are filled.
    if (g_showFaces) {
        video->DrawUserPrimitivesColours(view.positions.data(), view.colours.data(), vertices,
                                         kPrimitiveTriangles);
    }
    if (g_showLines) {
        video->DrawIndexedUserPrimitives(
            view.indices.data(), {0, static_cast<int32_t>(view.indices.size())},
            view.positions.data(), vertices, {1, 1, 1, 1}, kPrimitiveLines);
    }
}
