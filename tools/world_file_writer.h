// A writer of world files for the tests and the fuzz seeds: the program itself never writes
// them. Every section is described by plain lists; `EncodeWorld` lays them out as the reader
// expects, and the default description is an empty world of the current version.
#pragma once

#include "foundation/math/box.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "world/load/world_file.h"

#include <cstdint>
#include <string>
#include <vector>

struct TestRoadNode {
    qzVector3 position;
    std::vector<uint32_t> links;
    bool mapped = true;
    bool attachable = true;
    int32_t attribute = 0;
};

struct TestPathNode {
    qzVector3 position;
    std::vector<uint32_t> links;
};

struct TestNetNode {
    qzVector3 position;
    float speed = 0.0f;
    std::vector<uint32_t> links;
};

struct TestMaterialProperty {
    std::string name;
    uint32_t type = 1;
    std::string text;            // type 1
    std::vector<uint8_t> bytes;  // any other type
};

struct TestMaterial {
    std::string effect;
    std::string technique;
    std::vector<TestMaterialProperty> properties;
};

struct TestPlacedObject {
    std::string name;
    std::string properties;
    qzVector3 position;
    qzQuaternion orientation;
    uint32_t meshGroup = 0;
    uint32_t firstSlot = 0;
    uint32_t slotCount = 0;
};

struct TestMarker {
    std::string name;
    qzVector3 a;
    qzVector3 b;
};

struct TestLight {
    std::string name;
    uint32_t kind = 0;
    qzVector3 position;
    qzQuaternion orientation;
    float diffuse[4] = {1, 1, 1, 1};
    float specular[4] = {0, 0, 0, 0};
    float inner = 10.0f;
    float outer = 20.0f;
    float nearDistance = 1.0f;
    float farDistance = 100.0f;
    int8_t shadowMode = 0;
    int32_t shadowWidth = 256;
    int32_t shadowHeight = 256;
};

struct TestWorld {
    uint32_t version = qzWorldFileReader::kVersion;
    std::vector<qzVector3> vertices;
    std::vector<uint32_t> corners;  // three a triangle
    qzBox bounds;
    std::vector<TestRoadNode> firstNetwork;
    std::vector<TestRoadNode> secondNetwork;
    std::vector<TestPathNode> pathNodes;
    std::vector<TestNetNode> connectionNodes;
    std::vector<qzDecoRoute> routes;
    std::vector<qzWorldRenderMesh> meshes;
    std::vector<TestMaterial> materials;
    std::vector<qzWorldMeshGroup> groups;
    std::vector<TestPlacedObject> objects;
    std::vector<TestMarker> markers;
    std::vector<TestMarker> orientedMarkers;  // a is written as the vector; the turn is fixed
    std::vector<TestLight> lights;
};

std::vector<uint8_t> EncodeWorld(const TestWorld& world);

// A world with something in every section, the fixture of the section tests and the seed of
// the damaged-file runs.
TestWorld SampleWorld();
