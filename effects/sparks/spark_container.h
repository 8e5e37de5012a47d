// `qzSparkContainer`: a named spark pool of an effect, which spark emitters find by name while
// the pool is in the scene.
//
// It is a `qzFastSparks` renderer (effects/sparks/fast_sparks.h) that reads its capacity,
// texture and shader from its element of the effect description, and an entry of the
// process-wide `SparkContainerRegistry` from the moment it joins a scene (`qzSceneAdd`) until it
// leaves it (`qzSceneDel`) or goes:
//
//     <SparkContainer Name="Sparks" MaxSparks="1500" Texture="Textures\Particles\Spark.QZT"/>
//
//     auto* sparks = new qzSparkContainer;
//     stack.Push(sparks); ... sparks->OnDescriptionElement(stack, "SparkContainer", attributes);
//     manager->AddEntity(sparks);        // registered as "Sparks"
//
// The attributes apply in the order they stand. "MaxSparks" makes the ring and the pool's own
// shader ("qzFastSpark.QZS"), so a "Shader" that stands before it is replaced by that default;
// the texture belongs to the pool and reaches whichever shader it has (a "Texture" before
// "MaxSparks" is kept for the shader "MaxSparks" makes). Child elements are read and ignored.
//
// Its variable set's parent is the running level's scene variables (the world's "View", "Proj"
// and the rest), so the spark shader finds them through the pool.
//
// The registry compares names without regard to case; an insert under a name already present
// keeps the existing entry; an erase removes the entry of that name whichever pool put it there.
// The level's pools belong in its own effect ("Misc\GlobalFX.xml"), which is in the scene
// before any effect whose emitters look a pool up.
// Main thread only.
#pragma once

#include "effects/sparks/fast_sparks.h"
#include "effects/system/description.h"
#include "foundation/containers.h"
#include "foundation/entity_manager.h"

class qzSparkContainer : public qzFastSparks, public qzDescriptionHandler {
    QZ_CLASS(qzSparkContainer, qzFastSparks, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel))
public:
    qzSparkContainer();
    ~qzSparkContainer() override;

    // Pushes itself; a "SparkContainer" element applies "Name", "MaxSparks", "Texture" and
    // "Shader" in the order they stand; other elements are ignored.
    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;

    virtual void Register();
    virtual void Unregister();
    void OnSceneAdd(uint8_t*) { Register(); }
    void OnSceneDel(uint8_t*) { Unregister(); }

    const qzSharedString& Name() const { return name_; }

private:
    qzSharedString name_;
};

qzNameMap<qzSparkContainer>& SparkContainerRegistry();

// Enters "SparkContainer" (a container) in the effect system's element table and "SparkEmitter"
// (effects/sparks/spark_emitter.h) in the entity emitters' kinds; once at start-up.
void RegisterSparkElements();
