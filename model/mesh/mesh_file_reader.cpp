/*
 * Decodes the pieces that rigid and skinned mesh files share, taking fields strictly in stored
 * order, so even unused values must be read to reach the next one. The header comes first and
 * yields the subversion, which later decides what a part's head contains. Lists are sized only
 * after their count has been tested against the bytes left. The vector, rotation, part head and
 * node head readers report no failure themselves, so their callers must test the stream
 * afterwards.
 */
#include "model/mesh/mesh_file_reader.h"

#include "foundation/math/matrix.h"

bool ReadMeshFileHeader(qzInputStream& in, const qzSharedString& path, bool invalidLevel1,
                        uint32_t& subversion) {
    uint8_t magic[3] = {};
    if (in.Size() < 10 || in.ReadBytes(magic, 3) != 3 || magic[0] != 'Q' || magic[1] != 'Z' ||
        magic[2] != '2') {
        if (invalidLevel1) {
            ConsolePrintfLevel1(&g_Console, "%ls is not a valid mesh", path.CStr());
        } else {
            ConsolePrintf(&g_Console, "%ls is not a valid mesh", path.CStr());
        }
        return false;
    }
    in.ReadU32();
    const uint32_t version = in.ReadU32();
    // Stored before the version test, so the caller's variable changes even when the version is
    // refused; a bad magic leaves it untouched.
    subversion = in.ReadU32();
    if (version != 3) {
        ConsolePrintfLevel1(&g_Console, "%ls is not a mesh", path.CStr());
        return false;
    }
    in.ReadU32();
    return true;
}

// Always false, so callers can refuse with one return, and "!Failed() || Invalid()" logs only
// after a failure.
bool qzMeshFileReader::Invalid() {
    if (invalidLevel1_) {
        ConsolePrintfLevel1(&g_Console, "%ls is not a valid mesh", path_.CStr());
    } else {
        ConsolePrintf(&g_Console, "%ls is not a valid mesh", path_.CStr());
    }
    return false;
}

qzVector3 qzMeshFileReader::ReadVector() {
    qzVector3 v;
    v.x = in_.ReadFloat();
    v.y = in_.ReadFloat();
    v.z = in_.ReadFloat();
    return v;
}

qzQuaternion qzMeshFileReader::ReadRotation() {
    qzQuaternion q;
    q.x = in_.ReadFloat();
    q.y = in_.ReadFloat();
    q.z = in_.ReadFloat();
    q.w = in_.ReadFloat();
    return q;
}

bool qzMeshFileReader::ReadMaterialRecord(qzMeshMaterial& material, bool keepEveryValue) {
    constexpr uint32_t kParameterBytes = 12;  // name length, kind and byte count
    material.effectName = in_.ReadString();
    const uint32_t count = in_.ReadU32();
    // With 100 bytes left, 8 parameters pass (96 bytes) and 9 are refused (108).
    if (!Holds(count, kParameterBytes)) {
        return Invalid();
    }
    material.parameters.resize(count);
    for (qzNamedEntry& parameter : material.parameters) {
        parameter.name = in_.ReadString();
        parameter.kind = static_cast<int32_t>(in_.ReadU32());
        const uint32_t bytes = in_.ReadU32();
        if (!Holds(bytes, 1)) {
            return Invalid();
        }
        if (keepEveryValue || parameter.kind == kNamedEntryTexture) {
            parameter.data.ResizeFill(bytes, 0);
            in_.ReadBytes(parameter.data.data, static_cast<int32_t>(bytes));
        } else {
            // The entry keeps its name and kind; skipping the value puts the stream at the next
            // parameter's name.
            in_.Skip(static_cast<int32_t>(bytes));
        }
    }
    // Catches a failure in the last parameter, which no later Holds call would see.
    return !in_.Failed() || Invalid();
}

void qzMeshFileReader::ReadPartHead(qzMeshPart& part, uint32_t subversion) {
    if (subversion >= 4) {
        part.box.centre = ReadVector();
        part.box.halfExtents = ReadVector();
    }
    if (subversion >= 3) {
        in_.ReadString();
    } else {
        Reexport();
    }
}

void qzMeshFileReader::ReadNodeHead(qzMeshNode& node) {
    node.name = in_.ReadString();
    node.position = ReadVector();
    node.rotation = ReadRotation();
    node.third = ReadVector();
    in_.ReadU32();
    node.properties = in_.ReadString();
}

void qzMeshFileReader::PlaceNodeBox(qzMeshNode& node, const std::vector<qzMeshPart>& parts) {
    // Nothing checks the index here; MeshReader::ReadNode compares it with the part count before
    // calling.
    node.box = TransformBox(parts[static_cast<size_t>(node.part)].box,
                            MatrixFromQuaternionPosition(node.rotation, node.position));
}

bool qzMeshFileReader::ReadHelpers(std::vector<qzMeshHelper>& helpers, bool stripNames) {
    constexpr uint32_t kHelperBytes = 28;  // name length and two vectors
    const uint32_t count = in_.ReadU32();
    if (!Holds(count, kHelperBytes)) {
        return Invalid();
    }
    helpers.resize(count);
    for (qzMeshHelper& helper : helpers) {
        const qzSharedString name = in_.ReadString();
        helper.first = ReadVector();
        helper.second = ReadVector();
        // Stripped names can coincide: "HeadLight_01" and "HeadLight_02" both become "HeadLight".
        helper.name = stripNames ? StripHelperName(name) : name;
    }
    return true;
}
