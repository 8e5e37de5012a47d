/*
 * Draws the level's placed objects from a material table whose buckets hold the collected items,
 * grouped by mesh group part. BeginCollect gives an empty table one bucket per material,
 * PrepareInstances copies the items' world matrices into a shared instance buffer, RenderQueue
 * draws, and ReleaseInstances hands the buffer back. Parts are drawn in one instanced call where
 * the region covers them, otherwise object by object. PrepareInstances and RenderQueue must walk
 * the same unchanged table in the same order, because a part finds its matrices only by counting
 * the items before it. The debug keys and BeginFrame keep the alpha fade settings and publish them
 * with the camera direction and timer.
 */
#include "world/load/world_render.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "input/input.h"
#include "render/pipeline/material_table.h"
#include "video/camera.h"
#include "video/index_buffer.h"
#include "video/shader_instance.h"
#include "video/shader_var.h"
#include "video/shader_var_name.h"
#include "video/texture.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"
#include "video/video.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr int32_t kEqualsKey = 13;
constexpr int32_t kMinusKey = 12;

}  // namespace

// Defaulted here, where the buffer and vertex format headers are included, since destroying the
// owned buffers needs their complete types.
qzRenderMesh::qzRenderMesh() = default;
qzRenderMesh::~qzRenderMesh() = default;
qzRenderMesh::qzRenderMesh(qzRenderMesh&&) noexcept = default;
qzRenderMesh& qzRenderMesh::operator=(qzRenderMesh&&) noexcept = default;

qzWorldRenderMaterial::qzWorldRenderMaterial() = default;
// The textures are owned through raw pointers, so they are deleted by hand; a null entry is
// harmless to delete.
qzWorldRenderMaterial::~qzWorldRenderMaterial() {
    for (qzTexture* texture : textures) {
        delete texture;
    }
}
// The texture pointers are exchanged for an empty set, so the source's destructor cannot delete
// textures that now belong here.
qzWorldRenderMaterial::qzWorldRenderMaterial(qzWorldRenderMaterial&& other) noexcept
    : name(std::move(other.name)),
      properties(std::move(other.properties)),
      textureNames(std::move(other.textureNames)),
      textures(std::exchange(other.textures, {})),
      plain(std::move(other.plain)),
      instanced(std::move(other.instanced)) {}
qzWorldRenderMaterial& qzWorldRenderMaterial::operator=(qzWorldRenderMaterial&& other) noexcept {
    // Without this check a self-assignment would delete the textures and then keep pointers to
    // them.
    if (this != &other) {
        for (qzTexture* texture : textures) {
            delete texture;
        }
        name = std::move(other.name);
        properties = std::move(other.properties);
        textureNames = std::move(other.textureNames);
        textures = std::exchange(other.textures, {});
        plain = std::move(other.plain);
        instanced = std::move(other.instanced);
    }
    return *this;
}

qzWorldRender::qzWorldRender(qzVideo* video, qzShaderVarSet* sceneVariables)
    : video_(video), sceneVariables_(sceneVariables) {
    SetAlphaFadeTechniqueKey(HashResourceName(u"AlphaFade"));
    if (sceneVariables_ != nullptr) {
        alphaNearId_ = sceneVariables_->Declare(u"AlphaNear", kShaderVarFloat, true, false);
        invAlphaRangeId_ = sceneVariables_->Declare(u"InvAlphaRange", kShaderVarFloat, true, false);
        camDirId_ = sceneVariables_->Declare(u"CamDir", kShaderVarVector, true, true);
        timerId_ = sceneVariables_->Declare(u"Timer", kShaderVarFloat, true, false);
    }
    worldId_ = GetShaderVarId(u"World");
    previousWorldId_ = GetShaderVarId(u"PrevWorld");
    // Without the instancing capability the pool stays empty; PrepareInstances then makes no
    // region and the parts are drawn object by object.
    if (video_ != nullptr && (video_->caps & kCapsInstancing) != 0) {
        for (int32_t i = 0; i < kInstanceStreamCount; ++i) {
            auto stream = std::make_unique<InstanceStream>();
            stream->buffer.reset(
                video_->CreateVertexBuffer(kInstanceBytes, kInstanceCapacity, true, true));
            if (!stream->buffer) {
                // A failed buffer ends the loop but keeps the streams already made, so the pool
                // may be smaller than kInstanceStreamCount.
                break;
            }
            // The free list borrows the pointer while streams_ owns the object. The stream sits
            // behind a unique_ptr, so its address holds when streams_ grows.
            freeStreams_.push_back(stream.get());
            streams_.push_back(std::move(stream));
        }
    }
}

qzWorldRender::~qzWorldRender() = default;

void qzWorldRender::OnUpdate(float* elapsed) {
    timer += *elapsed;
}

void qzWorldRender::OnUserInput(float* elapsed) {
    qzInput* input = EngineInput();
    if (!g_Debug || input == nullptr) {
        return;
    }
    const float dt = *elapsed;
    bool changed = false;
    if (input->IsDown(kEqualsKey)) {
        // The step is proportional to both the value and the elapsed time: with 0.1 s and a value
        // of 100, this key gives 110 and the other gives 90. With both held, 100 goes to 110 and
        // then to 99.
        alphaNear_ = (dt + 1.0f) * alphaNear_;
        ConsolePrintf(&g_Console, "AlphaNear = %.2f", static_cast<double>(alphaNear_));
        changed = true;
    }
    if (input->IsDown(kMinusKey)) {
        alphaNear_ = alphaNear_ - dt * alphaNear_;
        ConsolePrintf(&g_Console, "AlphaNear = %.2f", static_cast<double>(alphaNear_));
        changed = true;
    }
    if (changed) {
        SetAlphaNear(alphaNear_);
    }
}

// Start and range are kept equal, so a value of 50 gives a fade start of 50 and a range of 50.
// Objects with a nonzero visFlag keep their own fade values.
void qzWorldRender::SetAlphaNear(float value) {
    alphaNear_ = value;
    alphaRange_ = value;
    for (qzWorldObject* object : placedObjects) {
        if (object != nullptr && object->visFlag == 0) {
            object->fadeStart = alphaNear_;
            object->fadeRange = alphaRange_;
        }
    }
}

// Bucket i stands for materials[i]. The buckets borrow the shader instances, so the materials must
// outlive their use in the table. Parts already collected in the table are dropped.
void qzWorldRender::PublishMaterials(qzMaterialTable& table) const {
    table.ResizeBuckets(static_cast<uint32_t>(materials.size()));
    for (size_t i = 0; i < materials.size(); ++i) {
        table.buckets[i].parts.clear();
        table.buckets[i].material = materials[i].plain.get();
        table.buckets[i].instancedMaterial = materials[i].instanced.get();
    }
}

void qzWorldRender::ResetMaterialTable() {
    if (qzMaterialTable* table = CurrentMaterialTable()) {
        table->Reset();
    }
}

void qzWorldRender::BeginCollect() {
    qzMaterialTable* table = CurrentMaterialTable();
    // Publishing clears the collected parts, so it is done only while the table has no buckets. A
    // table that already has some does not pick up later changes to the materials list here.
    if (table != nullptr && table->BucketCount() == 0 && !materials.empty()) {
        PublishMaterials(*table);
    }
}

// Camera position and direction are stored even when there are no scene variables to publish to. A
// value changed by SetAlphaNear reaches the scene variables here, a range of 50 as 0.02.
void qzWorldRender::BeginFrame(const qzCamera& camera) {
    cameraPosition = camera.GetPosition();
    // The third row of the orientation's rotation: the direction the camera looks along.
    const qzMatrix rotation = QuaternionToMatrix(camera.orientation);
    cameraDirection = {rotation.m[8], rotation.m[9], rotation.m[10]};
    if (sceneVariables_ == nullptr) {
        return;
    }
    sceneVariables_->SetValue(alphaNearId_, alphaNear_);
    // A zero range would divide by zero: the fade then is a hard edge.
    sceneVariables_->SetValue(invAlphaRangeId_, alphaRange_ != 0.0f ? 1.0f / alphaRange_ : 0.0f);
    sceneVariables_->SetValue(timerId_, timer);
    const float direction[3] = {cameraDirection.x, cameraDirection.y, cameraDirection.z};
    sceneVariables_->SetBytes(camDirId_, direction, sizeof(direction));
}

void qzWorldRender::PrepareInstances(qzRenderQueue& queue) {
    qzMaterialTable& table = queue.materialTable;
    // A table that already has a region shares it: each further call only adds a use, which one
    // ReleaseInstances call takes away again.
    if (table.instanceRegion != nullptr) {
        ++table.instanceUseCount;
        return;
    }
    if (freeStreams_.empty() || table.queuedItems <= 0 || !instancingEnabled_) {
        return;
    }
    InstanceStream* stream = freeStreams_.back();
    // One region holds at most the ring's capacity; the items past it are drawn one by one.
    const int32_t count = std::min(table.queuedItems, kInstanceCapacity);
    // A region is never split across the end of the buffer. If the capacity were 1000, a write
    // position of 900 and 200 items would restart at 0.
    if (stream->writePosition + count > kInstanceCapacity) {
        stream->writePosition = 0;
    }
    // Discard at the start lets the driver supply fresh memory while the GPU may still read the
    // old contents. Further on, no-overwrite promises that regions written earlier are left alone.
    const uint32_t flags = stream->writePosition == 0 ? kLockDiscard : kLockNoOverwrite;
    auto* locked =
        static_cast<uint8_t*>(stream->buffer->Lock({stream->writePosition, count}, flags));
    if (locked == nullptr) {
        return;
    }
    // The stream leaves the pool only after the lock has succeeded, so a failed lock loses
    // nothing.
    freeStreams_.pop_back();
    int32_t n = 0;
    for (const qzMaterialBucket& bucket : table.buckets) {
        for (const auto& [key, items] : bucket.parts) {
            for (const qzMaterialItem& item : items) {
                // This leaves only the innermost loop; the outer ones run on, but n stays at count
                // and nothing more is written past the locked range.
                if (n >= count) {
                    break;
                }
                std::memcpy(locked + static_cast<size_t>(n) * kInstanceBytes,
                            item.object->worldMatrix.m, kInstanceBytes);
                ++n;
            }
        }
    }
    stream->buffer->Unlock();
    stream->regionStart = stream->writePosition;
    // The region is as long as what was really written, which is less than count if the buckets
    // hold fewer items than queuedItems says.
    stream->regionCount = n;
    stream->writePosition += n;
    table.instanceRegion = stream;
    table.instanceUseCount = 1;
}

void qzWorldRender::ReleaseInstances(qzRenderQueue&) {
    qzMaterialTable* table = CurrentMaterialTable();
    if (table == nullptr || table->instanceRegion == nullptr) {
        return;
    }
    // The last user returns the stream. Its write position is kept, so the next region taken from
    // it follows the old one instead of overwriting it.
    if (--table->instanceUseCount <= 0) {
        freeStreams_.push_back(static_cast<InstanceStream*>(table->instanceRegion));
        table->instanceRegion = nullptr;
        table->instanceUseCount = 0;
    }
}

// A nonzero override in the message replaces the instance's own style. The cache, if there is one,
// is asked first; a miss is computed and not stored here.
uint32_t qzWorldRender::PassMask(qzShaderInstance* instance, const qzRender& message) {
    const uint32_t technique = message.techniqueOverride != 0
                                   ? static_cast<uint32_t>(message.techniqueOverride)
                                   : instance->GetStyleId();
    if (instance->passMaskCache != nullptr) {
        auto hit = instance->passMaskCache->find(technique);
        if (hit != instance->passMaskCache->end()) {
            return hit->second;
        }
    }
    return instance->GetPassMask(technique);
}

void qzWorldRender::RenderQueue(qzRender& message, qzRenderQueue& queue) {
    qzMaterialTable& table = queue.materialTable;
    if (message.camera != nullptr) {
        cameraPosition = message.camera->GetPosition();
    }
    auto* stream = static_cast<InstanceStream*>(table.instanceRegion);
    // The sorted path goes object by object, drawing each object's matching parts before the next
    // object, so the order by distance holds. It uses neither the buckets nor the instance region.
    if (g_Variables.Get(u"AlphaSorting").GetInt(0) != 0) {
        // Far to near: the list keeps the nearest first.
        for (auto entry = table.alphaList.rbegin(); entry != table.alphaList.rend(); ++entry) {
            qzWorldObject* object = entry->object;
            if (object == nullptr || object->meshGroup == nullptr) {
                continue;
            }
            for (const qzMeshGroupPart& part : object->meshGroup->parts) {
                if (part.material == nullptr ||
                    (PassMask(part.material, message) & message.passMask) == 0) {
                    continue;
                }
                RenderItem(object, part, message);
            }
        }
        return;
    }
    // The instance index runs over every item in the order PrepareInstances wrote them.
    int32_t instance = 0;
    for (const qzMaterialBucket& bucket : table.buckets) {
        if (bucket.parts.empty()) {
            continue;
        }
        const bool drawn = bucket.material != nullptr &&
                           (PassMask(bucket.material, message) & message.passMask) != 0;
        for (const auto& [key, items] : bucket.parts) {
            if (drawn) {
                // The key is the address of the mesh group part itself, so the parts must not move
                // in memory while the table holds items.
                DrawPart(bucket, *static_cast<const qzMeshGroupPart*>(key), items, message, stream,
                         instance);
            }
            // Advanced even when the bucket is not drawn in this pass, because its matrices were
            // written too. After a skipped part with 3 items, the next part starts at instance 3.
            instance += static_cast<int32_t>(items.size());
        }
    }
}

void qzWorldRender::DrawPart(const qzMaterialBucket& bucket, const qzMeshGroupPart& part,
                             const std::vector<qzMaterialItem>& items, qzRender& message,
                             InstanceStream* stream, int32_t firstInstance) {
    if (items.empty() || part.renderMesh >= renderMeshes.size() || video_ == nullptr) {
        return;
    }
    const qzRenderMesh& mesh = renderMeshes[part.renderMesh];
    if (!mesh.indexBuffer || !mesh.vertexFormat) {
        return;  // refused while loading: nothing to draw from
    }
    const int32_t count = static_cast<int32_t>(items.size());
    // The whole batch must lie inside the region: with 100 matrices written, 3 items starting at
    // 98 would need 101, so they are all drawn one by one. World matrices come from the instance
    // stream on this path, and no scene variable is set for them.
    const bool instanced = stream != nullptr && bucket.instancedMaterial != nullptr &&
                           items.front().object->customRender == 0 &&
                           firstInstance + count <= stream->regionCount && mesh.instancedFormat;
    if (!instanced) {
        for (const qzMaterialItem& item : items) {
            RenderItem(item.object, part, message);
        }
        return;
    }
    const int32_t streamCount = static_cast<int32_t>(mesh.vertexBuffers.size());
    for (int32_t j = 0; j < streamCount; ++j) {
        // The geometry streams are repeated once per item, while the instance stream, bound in the
        // slot after them, advances by one matrix per instance.
        mesh.vertexBuffers[j]->SetInstancing(kInstancingGeometry, static_cast<uint32_t>(count));
        video_->SetStreamSource(j, mesh.vertexBuffers[j].get());
    }
    stream->buffer->SetInstancing(kInstancingData, 1);
    // Points the stream at this part's first matrix: a region starting at 40 and a first instance
    // of 3 give 43.
    stream->buffer->SetBaseVertex(stream->regionStart + firstInstance);
    video_->SetStreamSource(streamCount, stream->buffer.get());
    video_->SetIndexBuffer(mesh.indexBuffer.get());
    video_->SetVertexFormat(mesh.instancedFormat.get());
    video_->SetShader(bucket.instancedMaterial, message.pass,
                      static_cast<uint32_t>(message.techniqueOverride));
    video_->DrawIndexed(
        {static_cast<int32_t>(part.firstIndex), static_cast<int32_t>(part.indexCount)},
        {static_cast<int32_t>(part.firstVertex), static_cast<int32_t>(part.vertexCount)},
        kTriangleList);
    ++drawCalls;
    ++instancedDrawCalls;
    // The instance stream's slot must not stay bound under the next plain draw.
    video_->SetStreamSource(streamCount, nullptr);
}

void qzWorldRender::RenderItem(qzWorldObject* object, const qzMeshGroupPart& part,
                               qzRender& message) {
    if (part.renderMesh >= renderMeshes.size() || part.material == nullptr || video_ == nullptr) {
        return;
    }
    // Objects with customRender set may veto each part; a vetoed part changes no variables or
    // bindings and gets no AfterRenderItem call.
    if (object->customRender != 0 && !object->ShouldRenderItem(part.material, message.camera)) {
        return;
    }
    if (sceneVariables_ != nullptr) {
        qzMatrix world;
        qzMatrix previous;
        uint32_t worldKey = 0;
        uint32_t previousKey = 0;
        // Both matrices are used whatever the result, so GetRenderMatrices has to fill them even
        // when it returns false. Only the keys depend on it: they serve as stamps when it returns
        // true and are ignored otherwise.
        if (object->GetRenderMatrices(world, worldKey, previous, previousKey)) {
            sceneVariables_->SetMatrixStamped(worldId_, world.m, static_cast<int32_t>(worldKey));
            sceneVariables_->SetMatrixStamped(previousWorldId_, previous.m,
                                              static_cast<int32_t>(previousKey));
        } else {
            sceneVariables_->SetMatrix(worldId_, world.m);
            sceneVariables_->SetMatrix(previousWorldId_, previous.m);
        }
    }
    const qzRenderMesh& mesh = renderMeshes[part.renderMesh];
    if (!mesh.indexBuffer || !mesh.vertexFormat) {
        return;  // refused while loading: nothing to draw from
    }
    const int32_t streamCount = static_cast<int32_t>(mesh.vertexBuffers.size());
    for (int32_t j = 0; j < streamCount; ++j) {
        // The same buffers may still carry the repeat count set by DrawPart, so instancing is
        // switched off before each plain draw.
        mesh.vertexBuffers[j]->SetInstancing(kInstancingNone, 0);
        video_->SetStreamSource(j, mesh.vertexBuffers[j].get());
    }
    video_->SetStreamSource(streamCount, nullptr);
    video_->SetIndexBuffer(mesh.indexBuffer.get());
    video_->SetVertexFormat(mesh.vertexFormat.get());
    video_->SetShader(part.material, message.pass,
                      static_cast<uint32_t>(message.techniqueOverride));
    video_->DrawIndexed(
        {static_cast<int32_t>(part.firstIndex), static_cast<int32_t>(part.indexCount)},
        {static_cast<int32_t>(part.firstVertex), static_cast<int32_t>(part.vertexCount)},
        kTriangleList);
    ++drawCalls;
    if (object->customRender != 0) {
        object->AfterRenderItem(part.material);
    }
}
