/*
 * Plays a timed move of the players' cameras and records which entities are visible along its
 * path. A pulse sets the camera modes, claims the game context's scriptedCamera through Activate
 * and applies the first placement; OnUpdate then advances elapsed, asks Evaluate for a placement
 * and writes it to the views until every channel has arrived. The scriptedCamera pointer is shared
 * between shots, and a shot that no longer finds itself there stops. BakeVisibility walks the same
 * Evaluate to fill the visibility node, which Save and Load carry and Activate installs on the
 * level.
 */
#include "mission/objects/create_camera.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix3.h"
#include "foundation/memory_stream.h"
#include "model/animation/quaternion_interpolation.h"
#include "render/pipeline/render_queue.h"
#include "scene/player_camera.h"
#include "video/camera.h"
#include "video/video.h"
#include "world/visibility/racing_scene.h"
#include "world/visibility/vis_file.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;
// The visibility format of records before data version 43: no traffic regions stored.
constexpr uint32_t kOldVisVersion = 9;
constexpr float kBakeStep = 0.1f;
constexpr float kBakeAspect = 1.3333334f;

float Progress(float time, float blend) {
    // A channel without a duration has arrived.
    return blend > 0.0f ? time / blend : 1.0f;
}

qzRacingScene* FindRacingScene(qzEntityManager* manager) {
    return manager != nullptr
               ? static_cast<qzRacingScene*>(manager->FindEntityOfType(qzRacingScene::kTypeId))
               : nullptr;
}

}  // namespace

// Slides from the start curve to the end curve with weight x, where s = (1 - cos(pi x)) / 2 is
// flat at both ends. With only smoothStart set, x = 0.25 gives a = 0.146, b = 0.25 and a result of
// about 0.172.
float SineEase(float x, bool smoothStart, bool smoothEnd) {
    // Exactly 1 matters: Evaluate compares against it to decide that a channel has arrived.
    if (x >= 1.0f) {
        return 1.0f;
    }
    const float s = (std::sin(kPi * x + 1.5f * kPi) + 1.0f) * 0.5f;
    const float a = smoothStart ? s : x;
    const float b = smoothEnd ? s : x;
    return x >= 0.0f ? a + (b - a) * x : a;
}

qzCreateCamera::~qzCreateCamera() {
    // The level may hold a raw pointer to the visibility member, which must be cleared before the
    // member is destroyed.
    WithdrawVisibility();
}

void qzCreateCamera::Save(qzSerializeSave* writer) {
    writer->WriteReference(target);
    writer->WriteInt32(mode);
    writer->WriteVec3(startPosition);
    writer->WriteQuaternion(startRotation);
    writer->WriteFloat(startFov);
    writer->WriteVec3(endPosition);
    writer->WriteQuaternion(endRotation);
    writer->WriteFloat(endFov);
    writer->WriteFloat(positionBlend);
    writer->WriteFloat(rotationBlend);
    writer->WriteFloat(fovBlend);
    for (int32_t flag : smoothStart) {
        writer->WriteInt32(flag);
    }
    for (int32_t flag : smoothEnd) {
        writer->WriteInt32(flag);
    }
    writer->WriteInt32(visibilityBaseId);
    // Load parses the node straight from the remaining bytes, so it must stay directly before the
    // base's fields.
    qzMemoryOutputStream node;
    if (writer->GetSwap()) {
        visibility.SaveBigEndian(node, nullptr);
    } else {
        visibility.Save(node, nullptr);
    }
    const std::vector<uint8_t> bytes = node.TakeBytes();
    writer->WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    qzTrigger::Save(writer);
}

void qzCreateCamera::Load(qzSerializeLoad* reader) {
    const int32_t version = reader->GetDataVersion();
    reader->ReadReference(target);
    mode = reader->ReadInt32();
    startPosition = reader->ReadVec3();
    startRotation = reader->ReadQuaternion();
    startFov = reader->ReadFloat();
    endPosition = reader->ReadVec3();
    endRotation = reader->ReadQuaternion();
    endFov = reader->ReadFloat();
    positionBlend = reader->ReadFloat();
    rotationBlend = reader->ReadFloat();
    fovBlend = reader->ReadFloat();
    for (int32_t& flag : smoothStart) {
        flag = reader->ReadInt32();
    }
    for (int i = 0; i < 3; ++i) {
        smoothEnd[i] = version >= 36 ? reader->ReadInt32() : smoothStart[i];
    }
    // Baked with base id 500 and loaded where the scene's base is 700, the shift is 200. It stays
    // 0 before version 39 and without a video device or a racing scene.
    int32_t shift = 0;
    if (version >= 39) {
        visibilityBaseId = reader->ReadInt32();
        qzRacingScene* scene = FindRacingScene(reader->GetEntityManager());
        if (EngineVideo() != nullptr && scene != nullptr) {
            shift = scene->baseEntityId - visibilityBaseId;
        }
    }
    if (version >= 38 && !reader->Stopped()) {
        // The node's length is not known beforehand, so the stream spans everything left;
        // in.Tell() then gives what was consumed, and Skip puts the reader at the base's fields.
        qzMemoryInputStream in(reader->RemainingData(), static_cast<int32_t>(reader->BytesLeft()),
                               reader->FileName());
        qzVisLoad load;
        load.manager = reader->GetEntityManager();
        qzLevelMLP* level = reader->GetOwner();
        qzRacingScene* scene = FindRacingScene(load.manager);
        // Declared outside the block below because load.nodes points to it until visibility.Load
        // has run.
        std::vector<qzVisNode*> nodes;
        if (scene != nullptr) {
            for (const std::unique_ptr<qzVisNode>& node : scene->visNodes) {
                nodes.push_back(node.get());
            }
            load.nodes = &nodes;
        }
        load.traffic = level != nullptr ? level->roadNetworks[0] : nullptr;
        load.idOffset = shift;
        const bool read =
            visibility.Load(load, in, version >= 43 ? qzVisFile::kVersion : kOldVisVersion);
        reader->Skip(in.Tell());
        if (load.damaged) {
            reader->Stop("a camera's visibility record does not fit in the file");
        }
        if (!read) {
            visibility.records.clear();
        }
    }
    qzTrigger::Load(reader);
}

// Depends only on time and the shot's settings, so playback and baking follow the same path. With
// blends of 5, 5 and 2 s, time 3 gives progress 0.6, 0.6 and 1.5: the FOV has arrived, but done
// stays false until 5 s.
qzCreateCamera::Placement qzCreateCamera::Evaluate(float time) const {
    const float tP =
        SineEase(Progress(time, positionBlend), smoothStart[0] != 0, smoothEnd[0] != 0);
    const float tR =
        SineEase(Progress(time, rotationBlend), smoothStart[1] != 0, smoothEnd[1] != 0);
    const float tF = SineEase(Progress(time, fovBlend), smoothStart[2] != 0, smoothEnd[2] != 0);
    Placement placement;
    placement.done = !(tP < 1.0f || tR < 1.0f || tF < 1.0f);
    placement.position = Vector3LerpClamped(startPosition, endPosition, tP);
    placement.rotation = QuaternionSlerp(startRotation, endRotation, tR);
    placement.fov = startFov + (endFov - startFov) * std::clamp(tF, 0.0f, 1.0f);
    return placement;
}

bool qzCreateCamera::IsCurrent() const {
    qzGameContext* context = GetGameContext();
    return context != nullptr && context->scriptedCamera == this;
}

// Clears the level's pointer only while it is this shot's node, so a node installed by another
// shot stays in place.
void qzCreateCamera::WithdrawVisibility() {
    qzLevelMLP* level = GetOwner();
    if (level != nullptr && level->cameraVisNode == &visibility) {
        level->cameraVisNode = nullptr;
    }
}

void qzCreateCamera::Activate() {
    if (qzGameContext* context = GetGameContext()) {
        context->scriptedCamera = this;
    }
    // An empty node still sets the pointer to null, so an older shot's node does not serve this
    // path.
    if (qzLevelMLP* level = GetOwner()) {
        level->cameraVisNode = visibility.records.empty() ? nullptr : &visibility;
    }
    active = 1;
}

void qzCreateCamera::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    ReplicateToClients(GetEntityId(), *sender);
    elapsed = 0.0f;
    qzGetTriggerTarget query;
    qzEntityManager* manager = GetManager();
    qzEntity* linked = manager != nullptr && target != 0 ? manager->GetEntity(target) : nullptr;
    // The linked entity is asked first; if there is none, or the message returns 0, the sender
    // gets the same query. With no id from either, followedId becomes 0 below.
    if (linked == nullptr || SendMessageTo(linked, qzMessages::qzGetTriggerTarget, &query) == 0) {
        qzEntity* asking = manager != nullptr ? manager->GetEntity(*sender) : nullptr;
        if (asking != nullptr) {
            SendMessageTo(asking, qzMessages::qzGetTriggerTarget, &query);
        }
    }
    qzLevelMLP* level = GetOwner();
    const int32_t players = level != nullptr ? static_cast<int32_t>(level->players.size()) : 0;
    for (int32_t i = 0; i < players; ++i) {
        if (qzPlayerCamera* camera = level->GetPlayerCamera(i)) {
            camera->SetMode(mode);
            camera->followedId = query.ids.empty() ? 0 : query.ids.back();
        }
    }
    Activate();
    // A zero step applies the start of the path at once without advancing elapsed. If all three
    // blends are 0 or less, the shot also ends and fires its targets inside this call.
    float none = 0.0f;
    OnUpdate(&none);
    for (int32_t i = 0; i < players; ++i) {
        qzPlayerCamera* camera = level->GetPlayerCamera(i);
        qzCamera* view = level->players[static_cast<size_t>(i)].camera;
        if (camera == nullptr || view == nullptr || camera->SelectedMode() == kShotMode) {
            continue;
        }
        // A view outside mode 13 gets an update message first, then the shot is applied again so
        // that its values are written last. Repeating the zero step for several players uses up no
        // shot time, and OnUpdate returns at once if the shot has already ended.
        SendMessageTo(view, qzMessages::qzUpdate, &none);
        OnUpdate(&none);
    }
}

void qzCreateCamera::OnUpdate(float* elapsedTime) {
    if (active == 0) {
        return;
    }
    if (!IsCurrent()) {
        active = 0;  // a newer shot has taken over
        return;
    }
    elapsed += *elapsedTime;
    const Placement placement = Evaluate(elapsed);
    qzLevelMLP* level = GetOwner();
    const int32_t players = level != nullptr ? static_cast<int32_t>(level->players.size()) : 0;
    for (int32_t i = 0; i < players; ++i) {
        qzPlayerCamera* camera = level->GetPlayerCamera(i);
        qzCamera* view = level->players[static_cast<size_t>(i)].camera;
        if (camera == nullptr || view == nullptr) {
            continue;
        }
        const int32_t cameraMode = camera->SelectedMode();
        // The test uses each camera's selected mode, not this shot's mode field, so a camera that
        // is in some other mode takes only the FOV.
        if ((cameraMode == kShotMode && target == 0) || cameraMode == kTracksideMode) {
            view->SetPosition(placement.position);
            if (cameraMode != kTracksideMode) {
                view->orientation = placement.rotation;
            }
        }
        view->SetFov(placement.fov);
    }
    // The claim and the active flag are released before the targets fire, so a target that starts
    // a shot at once does not have its claim wiped afterwards. The visibility node is left
    // installed here.
    if (placement.done) {
        if (qzGameContext* context = GetGameContext(); context != nullptr && IsCurrent()) {
            context->scriptedCamera = nullptr;
        }
        active = 0;
        FireTargets(0);
    }
}

// Ends the shot without firing its targets and, unlike a normal finish, withdraws the visibility
// node.
void qzCreateCamera::OnReset(uint8_t*) {
    if (IsCurrent()) {
        GetGameContext()->scriptedCamera = nullptr;
    }
    active = 0;
    WithdrawVisibility();
}

void qzCreateCamera::OnTriggerOrientation(qzTriggerOrientation* record) {
    record->position = startPosition;
    record->rotation = QuaternionConjugate(startRotation);
}

void qzCreateCamera::OnTriggerRender(qzTriggerRenderRequest*) {
    qzVideo* video = EngineVideo();
    if (video == nullptr) {
        return;
    }
    const qzColour red{1.0f, 0.0f, 0.0f, 1.0f};
    const qzColour green{0.0f, 1.0f, 0.0f, 1.0f};
    const qzColour blue{0.0f, 0.0f, 1.0f, 1.0f};
    const qzColour white{1.0f, 1.0f, 1.0f, 1.0f};
    // Matrix elements are indexed with a stride of four, so column 2 is elements 2, 6 and 10. Each
    // axis is drawn 10 units long.
    const auto axes = [&](const qzVector3& at, const qzQuaternion& rotation) {
        const qzMatrix3 m = Matrix3FromQuaternion(rotation);
        // The Z axis (red), then columns 1 (green) and 0 (blue).
        const qzVector3 columns[3] = {
            {m.m[2], m.m[6], m.m[10]}, {m.m[1], m.m[5], m.m[9]}, {m.m[0], m.m[4], m.m[8]}};
        const qzColour* colours[3] = {&red, &green, &blue};
        for (int i = 0; i < 3; ++i) {
            video->DrawLine(at, at + columns[i] * 10.0f, *colours[i]);
        }
    };
    axes(startPosition, startRotation);
    axes(endPosition, endRotation);
    video->DrawLine(startPosition, endPosition, white);
}

// Merges what is seen from selected points of the path into record 0, replacing the previous bake.
// Without a racing scene the samples are still counted, but no record is made and Activate then
// installs no node.
int32_t qzCreateCamera::BakeVisibility() {
    visibility.records.clear();
    visibility.trafficNodes.clear();
    visibility.trafficRegions.clear();
    qzRacingScene* scene = FindRacingScene(GetManager());
    std::vector<qzEntity*> seenList;
    if (scene != nullptr) {
        seenList = scene->candidates;
        seenList.insert(seenList.end(), scene->visTested.begin(), scene->visTested.end());
    }
    qzVector3 lastPosition;
    qzQuaternion lastRotation;
    float lastFov = 0.0f;
    int32_t samples = 0;
    for (float t = 0.0f;; t += kBakeStep) {
        const Placement at = Evaluate(t);
        qzVector3 axis;
        float angle = 0.0f;
        QuaternionToAxisAngle(QuaternionMultiply(at.rotation, QuaternionConjugate(lastRotation)),
                              axis, angle);
        // Changes are measured from the last sample, not the last step, so slow movement adds up
        // until it passes a limit. A straight, unsmoothed move of 1000 units in 5 s covers 20 a
        // step: with constant rotation and the default FOV, samples fall at 0, 260, 520 and 780
        // units, and done forces one at the end.
        if (at.done || Vector3Length(at.position - lastPosition) > 250.0f ||
            std::fabs(angle) > 0.25f || std::fabs(at.fov - lastFov) > 0.1f) {
            ++samples;
            if (scene != nullptr) {
                visibilityBaseId = scene->baseEntityId;
                qzCamera view;
                view.SetPosition(at.position);
                view.orientation = at.rotation;
                view.SetFov(at.fov);
                view.SetAspectRatio(kBakeAspect);
                view.Update();
                qzRenderQueue queue;
                scene->CollectVisible(&view, 0, 1, &queue, seenList, true);
                std::vector<qzEntity*>& seen = visibility.GetOrAddRecord(0).entities;
                for (qzEntity* entity : queue.visibleEntities) {
                    if (std::find(seen.begin(), seen.end(), entity) == seen.end()) {
                        seen.push_back(entity);
                    }
                }
            }
            lastPosition = at.position;
            lastRotation = at.rotation;
            lastFov = at.fov;
        }
        if (at.done) {
            break;
        }
    }
    return samples;
}

int32_t BakeLevelCameras(qzLevelMLP* level) {
    qzEntityManager* manager = level != nullptr ? level->entityManager : nullptr;
    if (manager == nullptr || level->scriptPath.IsEmpty()) {
        ConsolePrintf(&g_Console, "VISCAMS: no level with a mission script is loaded");
        return -1;
    }
    // Baking comes before the remaining checks, so a later -1 still leaves the nodes changed in
    // memory. A level without cameras is written all the same and returns 0.
    std::vector<qzEntity*> cameras;
    manager->GetEntitiesOfType(cameras, qzCreateCamera::kTypeId);
    for (qzEntity* camera : cameras) {
        const int32_t samples = static_cast<qzCreateCamera*>(camera)->BakeVisibility();
        ConsolePrintf(&g_Console, "VISCAMS: camera %d, %d views, %d entities seen",
                      camera->GetEntityId(), samples,
                      static_cast<int32_t>(static_cast<qzCreateCamera*>(camera)
                                               ->visibility.FindVisibility(0)
                                               .entities.size()));
    }
    constexpr int32_t kFirstRoot = 0x10000;
    if (manager->GetEntity(kFirstRoot) == nullptr) {
        ConsolePrintf(&g_Console, "VISCAMS: the level's script has no first object to write");
        return -1;
    }
    bool written = true;
    for (bool swap : {false, true}) {
        qzSerializeSave writer;
        writer.SetEntityManager(manager);
        // Save writes its fields without looking at a version, so the script is marked with the
        // newest one for Load to read them all back.
        writer.SetDataVersion(kNewestDataVersion);
        writer.SetSwap(swap);
        const qzSharedString path =
            swap ? FormatString(u"%lsWII", level->scriptPath.CStr()) : level->scriptPath;
        // WriteDump stands before written in the && so that the second copy is attempted even when
        // the first fails.
        written = writer.WriteDump(path, {kFirstRoot}) && written;
    }
    if (!written) {
        return -1;
    }
    ConsolePrintf(&g_Console, "VISCAMS: %d cameras baked into %ls",
                  static_cast<int32_t>(cameras.size()), level->scriptPath.CStr());
    return static_cast<int32_t>(cameras.size());
}
