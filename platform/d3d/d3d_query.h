// Occlusion queries of the Direct3D-9-shaped device layer (platform/d3d/direct3d.h), held in GL
// query objects that count the samples passing the depth test.
//
// The video device makes a `Query` with `CreateQuery` while its GL context is current (as for
// textures, platform/d3d/d3d_texture.h), brackets a test drawing with `Issue (kIssueBegin)` and
// `Issue (kIssueEnd)`, and later asks `GetData` until the count is ready. Without
// multisampling a sample is a pixel.
#pragma once

#include "platform/d3d/direct3d.h"

#include <cstdint>
#include <memory>

namespace qz::platform::d3d {

enum QueryType : uint32_t {
    kQueryOcclusion = 9,
};

enum IssueFlags : uint32_t {
    kIssueEnd = 1,
    kIssueBegin = 2,
};

constexpr uint32_t kGetDataFlush = 1;
// What `GetData` answers while the result is not ready yet.
constexpr Result kNotReady = 1;

class Query {
public:
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // GL allows one counting query at a time: a begin while another query counts ends that
    // one first, and a begin on a counting query starts its count again. An end without a
    // begin leaves the last result (0 for a query never begun) standing.
    Result Issue(uint32_t flags);
    // kOk with the count, kNotReady while it is not ready (kGetDataFlush also sends the
    // pending commands so that it will be).
    Result GetData(uint32_t& pixels, uint32_t flags);
    uint32_t Name() const { return name_; }
    // For a query whose GL context is already gone: the destructor then leaves GL alone.
    void Abandon();

private:
    friend Result CreateQuery(QueryType, std::unique_ptr<Query>&);
    Query() = default;

    uint32_t name_ = 0;
    bool issued_ = false;  // ended at least once since its first begin
};

// kOk with the query; kNotAvailable for types other than kQueryOcclusion.
Result CreateQuery(QueryType type, std::unique_ptr<Query>& query);

}  // namespace qz::platform::d3d
