// A small writer of mesh files for the tests: a description with every section of the layout,
// laid out byte by byte, plus a ready-made description of a coloured box.
#pragma once

#include "video/vertex_format.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

// Describes a mesh file as plain values and turns the description into bytes. Bytes() walks the
// sections in a fixed order and writes what the fields say without checking that they agree, so a
// test can start from a good description, spoil one field and get a file that is wrong in just
// that place. ColouredGroup and Quad build small valid descriptions to start from. The defaults
// for the magic, version and subversion give the newest layout the writer knows.
struct MeshFileWriter {
    struct Stream {
        uint8_t dynamic = 0;
        // Written as it stands and not compared with the size of `bytes`, as is the vertex count
        // of the group.
        uint32_t stride = 0;
        std::vector<uint8_t> bytes;
    };
    struct Group {
        std::vector<qzVertexElement> elements;
        uint32_t vertexCount = 0;
        std::vector<Stream> streams;
        std::vector<uint32_t> indices;
    };
    struct Parameter {
        std::string name;
        uint32_t kind = 0;
        std::string bytes;
    };
    struct Material {
        std::string effect;
        std::vector<Parameter> parameters;
    };
    // {vertex group, material, first vertex, vertex count, first index, index count}
    using Batch = std::array<uint32_t, 6>;
    struct Part {
        std::array<float, 6> box{};
        std::string properties;
        std::vector<Batch> batches;
    };
    struct Node {
        std::string name;
        std::array<float, 3> position{};
        // The identity rotation in x, y, z, w order.
        std::array<float, 4> rotation{0, 0, 0, 1};
        std::array<float, 3> third{};
        std::string properties;
        uint32_t part = 0;
    };
    struct Helper {
        std::string name;
        std::array<float, 3> first{};
        std::array<float, 3> second{};
    };
    struct Light {
        std::string name;
        uint32_t kind = 0;
        std::array<float, 3> position{};
        std::array<float, 4> rotation{0, 0, 0, 1};
        std::array<float, 3> vector{};
        std::array<float, 4> colourA{}, colourB{};
        std::array<float, 4> values{};
        uint8_t flag = 0;
        std::array<uint32_t, 2> words{};
    };
    struct Marker {
        std::string name;
        uint8_t flag = 0;
        std::array<float, 3> position{};
        std::array<float, 4> rotation{0, 0, 0, 1};
        std::array<float, 3> vector{};
        std::array<float, 4> fileValues{};  // in file order: third, fourth, first, second
    };

    std::string magic = "QZ2";
    uint32_t version = 3;
    uint32_t subversion = 4;
    std::string properties;
    std::vector<Group> groups;
    std::vector<Material> materials;
    std::vector<Part> parts;
    std::vector<Node> nodes;
    std::vector<Helper> helpers;
    std::vector<std::vector<uint32_t>> helperGroups;
    // Unset means the section is absent and the file ends before it; an empty list still writes
    // the section with a count of zero.
    std::optional<std::vector<Light>> lights;
    std::optional<std::vector<Marker>> markers;  // written only after lights

    std::vector<uint8_t> Bytes() const {
        // The magic goes out as bare characters with no length or terminator, so another magic of
        // three letters leaves every later offset unchanged.
        std::vector<uint8_t> out(magic.begin(), magic.end());
        auto u8 = [&](uint8_t v) { out.push_back(v); };
        // Low byte first whatever the host's order: 0x0102 becomes 02 01. The 32-bit numbers and
        // the floats are built on this.
        auto u16 = [&](uint16_t v) {
            u8(static_cast<uint8_t>(v));
            u8(static_cast<uint8_t>(v >> 8));
        };
        auto u32 = [&](uint32_t v) {
            u16(static_cast<uint16_t>(v));
            u16(static_cast<uint16_t>(v >> 16));
        };
        auto f32 = [&](float f) {
            uint32_t v;
            // Copies the bit pattern instead of converting the value: 1.0f is 0x3F800000 and is
            // written as 00 00 80 3F.
            std::memcpy(&v, &f, 4);
            u32(v);
        };
        auto floats = [&](const auto& list) {
            for (float f : list) {
                f32(f);
            }
        };
        // A 32-bit length and then the characters without a terminator, so "wood.tga" takes 4 + 8
        // bytes and an empty string is four zero bytes.
        auto str = [&](const std::string& s) {
            u32(static_cast<uint32_t>(s.size()));
            out.insert(out.end(), s.begin(), s.end());
        };
        // After the three bytes of the magic this word is at offset 3, the version at 7, the
        // subversion at 11, another zero word at 15 and the properties at 19.
        u32(0);
        u32(version);
        u32(subversion);
        u32(0);
        str(properties);
        u32(static_cast<uint32_t>(groups.size()));
        for (const Group& g : groups) {
            u32(static_cast<uint32_t>(g.elements.size()));
            for (const qzVertexElement& e : g.elements) {
                // An element takes 8 bytes: two 16-bit numbers and four single bytes.
                u16(e.stream);
                u16(e.offset);
                u8(e.type);
                u8(e.method);
                u8(e.usage);
                u8(e.usageIndex);
            }
            u32(g.vertexCount);
            u32(static_cast<uint32_t>(g.streams.size()));
            for (const Stream& s : g.streams) {
                u8(s.dynamic);
                u32(s.stride);
                // No byte count is written for a stream. A reader has to work it out as stride *
                // vertexCount, so when a test changes either number, what follows is read from the
                // wrong place or runs past the end.
                out.insert(out.end(), s.bytes.begin(), s.bytes.end());
            }
            u32(static_cast<uint32_t>(g.indices.size()));
            for (uint32_t i : g.indices) {
                u32(i);
            }
        }
        u32(static_cast<uint32_t>(materials.size()));
        for (const Material& m : materials) {
            str(m.effect);
            u32(static_cast<uint32_t>(m.parameters.size()));
            for (const Parameter& p : m.parameters) {
                str(p.name);
                u32(p.kind);
                str(p.bytes);
            }
        }
        u32(static_cast<uint32_t>(parts.size()));
        for (const Part& p : parts) {
            // The layout grew with the subversion: 2 has neither field, 3 has just the properties,
            // and 4 has the box followed by the properties.
            if (subversion >= 4) {
                floats(p.box);
            }
            if (subversion >= 3) {
                str(p.properties);
            }
            u32(static_cast<uint32_t>(p.batches.size()));
            for (const Batch& b : p.batches) {
                for (uint32_t v : b) {
                    u32(v);
                }
            }
        }
        u32(static_cast<uint32_t>(nodes.size()));
        for (const Node& n : nodes) {
            str(n.name);
            floats(n.position);
            floats(n.rotation);
            floats(n.third);
            // This word and the one after the part number are fixed places in a node's layout;
            // leaving one out would shift everything behind it.
            u32(0);
            str(n.properties);
            u32(n.part);
            u32(0);
        }
        u32(static_cast<uint32_t>(helpers.size()));
        for (const Helper& h : helpers) {
            str(h.name);
            floats(h.first);
            floats(h.second);
        }
        // Written even when there are no groups. A file without helpers, groups or lights
        // therefore ends in two zero counts, the 8 bytes that one of the loader tests cuts off.
        u32(static_cast<uint32_t>(helperGroups.size()));
        for (const auto& g : helperGroups) {
            u32(static_cast<uint32_t>(g.size()));
            for (uint32_t i : g) {
                u32(i);
            }
        }
        if (lights) {
            // The lights section opens with a zero word ahead of its count.
            u32(0);
            u32(static_cast<uint32_t>(lights->size()));
            for (const Light& l : *lights) {
                str(l.name);
                u32(l.kind);
                floats(l.position);
                floats(l.rotation);
                floats(l.vector);
                floats(l.colourA);
                floats(l.colourB);
                floats(l.values);
                u8(l.flag);
                u32(l.words[0]);
                u32(l.words[1]);
            }
            // Nested in the lights section because markers can't be told from lights by position
            // otherwise: with `lights` unset, any markers in the description are silently left
            // out.
            if (markers) {
                u32(static_cast<uint32_t>(markers->size()));
                for (const Marker& m : *markers) {
                    str(m.name);
                    u8(m.flag);
                    floats(m.position);
                    floats(m.rotation);
                    floats(m.vector);
                    floats(m.fileValues);
                }
            }
        }
        return out;
    }

    // One vertex group of `count` vertices of position (float3) and colour (D3DCOLOR) in one
    // stream, with the given triangle-list indices.
    struct ColouredVertex {
        // Four members of 4 bytes each make 16 bytes without padding. ColouredGroup copies these
        // vertices raw, so the order here has to match its elements and stride.
        float x, y, z;
        uint32_t colour;
    };
    static Group ColouredGroup(const std::vector<ColouredVertex>& vertices,
                               const std::vector<uint32_t>& indices) {
        Group g;
        // Position at offset 0 and colour at 12, both in stream 0.
        g.elements = {{0, 0, kDeclFloat3, 0, kDeclUsagePosition, 0},
                      {0, 12, kDeclColour, 0, kDeclUsageColour, 0}};
        g.vertexCount = static_cast<uint32_t>(vertices.size());
        Stream s;
        s.stride = 16;
        s.bytes.resize(vertices.size() * 16);
        std::memcpy(s.bytes.data(), vertices.data(), s.bytes.size());
        g.streams.push_back(std::move(s));
        g.indices = indices;
        return g;
    }

    // A square of side 1 in the XY plane around the origin in one colour: one group, one
    // material with `effect`, one part with one batch, one node named "Quad".
    static MeshFileWriter Quad(const std::string& effect, uint32_t colour) {
        MeshFileWriter w;
        // The corners run from bottom left through bottom right and top right to top left. The
        // triangles 0, 2, 1 and 0, 3, 2 share the diagonal from 0 to 2 and are wound clockwise
        // seen from +Z, the side the test camera looks from.
        w.groups.push_back(ColouredGroup({{-0.5f, -0.5f, 0, colour},
                                          {0.5f, -0.5f, 0, colour},
                                          {0.5f, 0.5f, 0, colour},
                                          {-0.5f, 0.5f, 0, colour}},
                                         {0, 2, 1, 0, 3, 2}));
        w.materials.push_back({effect, {}});
        // The box is a centre and half extents, flat in Z. The batch uses group 0 and material 0
        // with all 4 vertices and all 6 indices.
        w.parts.push_back({{0, 0, 0, 0.5f, 0.5f, 0}, "", {{0, 0, 0, 4, 0, 6}}});
        w.nodes.push_back({"Quad", {}, {0, 0, 0, 1}, {}, "", 0});
        return w;
    }
};
